#include "formats/SourceColumns.h"
#include "formats/SourceReader.h"
#include "harness/TestMain.h"

#include "HostileSources.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

// Small files that once crashed an import or took gigabytes: each goes through the reader as
// the import reads it (open, then every row), in a child process of its own, whose peak memory
// the kernel reports when it ends. Each must end with a clear message or a bounded table, never
// with a crash, and stay under the import's memory budget.
class TestHostileSources : public QObject
{
    Q_OBJECT

    // What the import may take, whatever the file under 10 MB it is given.
    static constexpr long BudgetKb = 300 * 1024;

    QTemporaryDir m_dir;

    static QString fixture(const QString &name)
    {
        return QDir(QStringLiteral(PELLWICK_TEST_DATA "/transfer/hostile")).filePath(name);
    }

    QString write(const QString &name, const QByteArray &bytes)
    {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            qFatal("cannot write the test file");
        return path;
    }

    struct Outcome
    {
        bool crashed = false;
        long peakKb = 0;
        QString report; // "refused <kind>: <message>" or "<rows> rows of <widest> columns"
    };

    // Reads the whole source in a child process: its report and its peak resident memory.
    static Outcome readInChild(TransferFormat format, const QString &path)
    {
        int ends[2];
        if (pipe(ends) != 0)
            qFatal("no pipe");
        const pid_t child = fork();
        if (child == 0) {
            close(ends[0]);
            SourceOptions options;
            options.fileName = path;
            const std::unique_ptr<SourceReader> reader = makeSourceReader(format, path);
            QByteArray report;
            if (!reader->open(options)) {
                report = "refused " + QByteArray::number(int(reader->error().kind)) + ": "
                    + reader->error().message.toUtf8();
            } else {
                qint64 rows = 0;
                qsizetype widest = reader->columnTitles().size();
                QStringList values;
                while (reader->readRow(values)) {
                    ++rows;
                    widest = qMax(widest, values.size());
                }
                report = reader->error()
                    ? "refused " + QByteArray::number(int(reader->error().kind)) + ": "
                        + reader->error().message.toUtf8()
                    : QByteArray::number(rows) + " rows of " + QByteArray::number(widest) + " columns";
            }
            const bool written = ::write(ends[1], report.constData(), size_t(report.size())) == report.size();
            _exit(written ? 0 : 1);
        }
        close(ends[1]);
        const HostileSources::ChildReport ended = HostileSources::collectChild(child, ends[0]);
        return {!WIFEXITED(ended.status) || WEXITSTATUS(ended.status) != 0, ended.peakKilobytes,
            QString::fromUtf8(ended.output)};
    }

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void readsWithinBudget_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected"); // the start of the report

        const QString tooLarge = QStringLiteral("refused %1: ").arg(int(FormatError::Kind::TooLarge));
        QTest::newRow("100,000 nested tables")
            << int(TransferFormat::HTML)
            << write(QStringLiteral("nested-tables.html"), HostileSources::nestedTables(100000)) << tooLarge;
        QTest::newRow("1,000,000 nested div")
            << int(TransferFormat::HTML)
            << write(QStringLiteral("nested-divs.html"), HostileSources::nestedDivs(1000000)) << tooLarge;
        QTest::newRow("1,400,000 empty elements")
            << int(TransferFormat::HTML) << write(QStringLiteral("dense.html"), HostileSources::denseElements(1400000))
            << tooLarge;
        QTest::newRow("colspan=1000") << int(TransferFormat::HTML) << fixture(QStringLiteral("colspan-1000.html"))
                                      << QStringLiteral("150 rows of 2 columns");
        QTest::newRow("MergeAcross=16383 repeated")
            << int(TransferFormat::XML) << fixture(QStringLiteral("merge-across-16383.xml"))
            << QStringLiteral("2 rows of %1 columns").arg(SourceColumns::MaxColumns);
        QTest::newRow("gridSpan 1000") << int(TransferFormat::Word) << fixture(QStringLiteral("grid-span-1000.docx"))
                                       << QStringLiteral("100 rows of %1 columns").arg(SourceColumns::MaxColumns);
        const QString workbook = m_dir.filePath(QStringLiteral("ten-million-rows.xlsx"));
        QVERIFY(HostileSources::writeRepeatedRowWorkbook(workbook, 10000000));
        QTest::newRow("one row repeated 10 M times") << int(TransferFormat::XLS) << workbook << tooLarge;
    }

    void readsWithinBudget()
    {
        QFETCH(int, format);
        QFETCH(QString, path);
        QFETCH(QString, expected);

        QVERIFY2(QFileInfo(path).size() < 10 * 1024 * 1024, "the file is not a small one");
        const Outcome outcome = readInChild(TransferFormat(format), path);
        QVERIFY2(!outcome.crashed, qPrintable(outcome.report));
        QVERIFY2(outcome.report.startsWith(expected), qPrintable(outcome.report));
        // A refusal says why and names the file.
        if (outcome.report.startsWith(QLatin1String("refused")))
            QVERIFY2(outcome.report.contains(QFileInfo(path).fileName()), qPrintable(outcome.report));
        QVERIFY2(outcome.peakKb < BudgetKb, qPrintable(QStringLiteral("peak %1 MB").arg(outcome.peakKb / 1024)));
    }

    // A page nested as deep as pages are (a few hundred levels, tables in cells, unclosed
    // paragraphs and cells by the thousand) is read, not refused.
    void readsDeepButSanePages_data()
    {
        QTest::addColumn<QByteArray>("page");
        QTest::addColumn<QString>("deepest");

        QTest::newRow("tables nested 200 deep") << HostileSources::nestedTables(200) << QStringLiteral("deep");
        QTest::newRow("divs nested 900 deep") << HostileSources::nestedDivs(900) << QStringLiteral("deep");
        QByteArray sloppy = "<table><tr><th>Name";
        for (int i = 0; i < 20000; ++i)
            sloppy
                += "<tr><td><p><font face=arial><a name=x" + QByteArray::number(i) + ">Site</a><li>x<td><b>y<option>z";
        QTest::newRow("20,000 unclosed rows") << sloppy << QStringLiteral("Site\nx");
        QTest::newRow("inline svg of 5,000 shapes") << "<table><tr><th>Name<tr><td><svg>"
                + QByteArray("<path d=\"M0 0\"/>").repeated(5000)
                + "</svg>drawn</table>" << QStringLiteral("drawn");
        QTest::newRow("tags inside scripts and comments") << "<table><tr><th>Name<tr><td><script>"
                + QByteArray("<div>").repeated(5000) + "</script><!--" + QByteArray("<div>").repeated(5000) + "-->"
                + "<textarea>" + QByteArray("<div>").repeated(5000)
                + "</textarea>t</table>" << QStringLiteral("t");
    }

    void readsDeepButSanePages()
    {
        QFETCH(QByteArray, page);
        QFETCH(QString, deepest);

        SourceOptions options;
        options.fileName = write(QStringLiteral("sane.html"), page);
        const std::unique_ptr<SourceReader> reader = makeSourceReader(TransferFormat::HTML, options.fileName);
        QVERIFY2(reader->open(options), qPrintable(reader->error().message));
        // The innermost text shows in the first column, of the titles or of the first row.
        QString first = reader->columnTitles().constFirst();
        QStringList values;
        if (reader->readRow(values))
            first = values.constFirst();
        QVERIFY2(first.endsWith(deepest), qPrintable(first.right(40)));
    }
};

PELLWICK_TEST_GUILESS_MAIN(TestHostileSources)
#include "tst_hostilesources.moc"

#include "harness/TestMain.h"

#include "SourceReader.h"
#include "WriterCases.h"

using namespace WriterCases;

// Every export format that Pellwick also imports comes back through Pellwick's own reader with
// the six fields an import takes (Name, URL, ContactName, Contactemail, ContactCompany and
// ShortCheck) exactly as they were written.
class TestWriterRoundTrip : public QObject
{
    Q_OBJECT

private:
    static constexpr int ImportFields[] = {0, 1, 4, 5, 6, 7};

private slots:
    void importReadsTheSixFieldsBack_data()
    {
        QTest::addColumn<TransferFormat>("format");
        QTest::addColumn<QString>("extension");
        QTest::addColumn<Rows>("rows");
        const QList<std::pair<TransferFormat, QString>> formats = {{TransferFormat::Paradox, QStringLiteral("db")},
            {TransferFormat::DBase, QStringLiteral("dbf")}, {TransferFormat::XLS, QStringLiteral("xls")},
            {TransferFormat::Excel, QStringLiteral("xlsx")}, {TransferFormat::Word, QStringLiteral("docx")},
            {TransferFormat::WKS, QStringLiteral("wk1")}, {TransferFormat::Quattro, QStringLiteral("wq1")}};
        for (const auto &[format, extension] : formats) {
            for (Case c : cases()) {
                // The DOS worksheets hold code page 850 (no en dash, no euro); readers decode them as
                // 850 or 437, so the letters are ones both share.
                if (extension.startsWith(QLatin1String("w")) && c.rows == nonAsciiRows()) {
                    c.rows[0][6] = QStringLiteral("Ærö & Sön - Ltd");
                    c.rows[0][10] = QStringLiteral("Ñandú, çà, £5, «quoted»");
                }
                QTest::newRow(qPrintable(extension + QStringLiteral(": ") + QString::fromLatin1(c.name)))
                    << format << extension << c.rows;
            }
        }
    }
    void importReadsTheSixFieldsBack()
    {
        QFETCH(TransferFormat, format);
        QFETCH(QString, extension);
        QFETCH(Rows, rows);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("sites.") + extension);
        bool ok = false;
        const auto writer = write(format, file, rows, {}, &ok);
        QVERIFY2(ok, qPrintable(writer->error().message));

        // The import takes both kinds of Excel file as one format.
        const TransferFormat importFormat = format == TransferFormat::Excel ? TransferFormat::XLS : format;
        const auto reader = makeSourceReader(importFormat, file);
        QVERIFY(reader);
        SourceOptions options;
        options.fileName = file;
        QVERIFY2(reader->open(options), qPrintable(reader->error().message));
        QCOMPARE(reader->columnTitles().size(), 11);
        QList<QStringList> read;
        QStringList values;
        while (reader->readRow(values))
            read.append(values);
        QVERIFY2(!reader->error(), qPrintable(reader->error().message));
        QCOMPARE(read.size(), rows.size());
        for (qsizetype r = 0; r < rows.size(); ++r) {
            for (const int c : ImportFields)
                QCOMPARE(read.at(r).value(c), rows.at(r).at(c).toString());
        }
    }

    // Where a format keeps a value exactly, spaces at its ends come back too; the formats that
    // fill a field with spaces (dBase) lose those at the end, as the help says.
    void spacesAtTheEnds_data()
    {
        QTest::addColumn<TransferFormat>("format");
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        QTest::newRow("Paradox, trailing") << TransferFormat::Paradox << QStringLiteral("db")
                                           << QStringLiteral("Alpha  ") << QStringLiteral("Alpha  ");
        QTest::newRow("Paradox, leading")
            << TransferFormat::Paradox << QStringLiteral("db") << QStringLiteral(" Alpha") << QStringLiteral(" Alpha");
        QTest::newRow("dBase, trailing") << TransferFormat::DBase << QStringLiteral("dbf") << QStringLiteral("Alpha  ")
                                         << QStringLiteral("Alpha");
        QTest::newRow("dBase, leading") << TransferFormat::DBase << QStringLiteral("dbf") << QStringLiteral(" Alpha")
                                        << QStringLiteral(" Alpha");
    }
    void spacesAtTheEnds()
    {
        QFETCH(TransferFormat, format);
        QFETCH(QString, extension);
        QFETCH(QString, name);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("sites.") + extension);
        Rows rows = plainRows();
        rows[0][0] = name;
        rows[0][6] = QStringLiteral(" Alpha Ltd ");
        bool ok = false;
        const auto writer = write(format, file, rows, {}, &ok);
        QVERIFY2(ok, qPrintable(writer->error().message));
        const auto reader = makeSourceReader(format, file);
        SourceOptions options;
        options.fileName = file;
        QVERIFY2(reader->open(options), qPrintable(reader->error().message));
        QStringList values;
        QVERIFY(reader->readRow(values));
        QCOMPARE(values.value(0), expected);
        QCOMPARE(values.value(6),
            format == TransferFormat::Paradox ? QStringLiteral(" Alpha Ltd ") : QStringLiteral(" Alpha Ltd"));
    }
};

PELLWICK_TEST_GUILESS_MAIN(TestWriterRoundTrip)
#include "tst_writerroundtrip.moc"

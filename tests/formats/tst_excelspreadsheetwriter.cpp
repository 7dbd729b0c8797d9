/*
 * Tests the .xls writer by reading its workbooks back as CSV through ssconvert and through
 * LibreOffice, then comparing them with the expected sheet. initTestCase writes every case's file
 * first and records each write's error by case index. Because of this, the per-case tests can fail
 * on a bad write before any skip for a missing tool, and the office suite converts all the files
 * in one run. Further tests push the shared string table across record boundaries, let rows
 * overflow one worksheet onto a second, and check what is left in the folder after refused and
 * successful exports.
 */
#include "harness/TestMain.h"

#include "WriterCases.h"

using namespace WriterCases;

// The BIFF8 .xls workbooks, read back by Gnumeric's ssconvert and by the office suite's
// spreadsheet (LibreOffice Calc run headless), each turning the workbook into CSV.
class TestExcelSpreadsheetWriter : public QObject
{
    Q_OBJECT

private:
    // Holds case0.xls, case1.xls and so on, plus the csv folder the office suite converts into.
    QTemporaryDir m_cases;
    // Holds one entry per case, by index: empty when the write succeeded, otherwise the writer's
    // message.
    QStringList m_failures;
    // Stays false when LibreOffice is absent or its conversion failed.
    bool m_converted = false;

    // Gives one text column titled Name with the given size, for tests that write one value per
    // row.
    static QList<ExportColumn> nameColumn(int size)
    {
        return {{QStringLiteral("Name"), QStringLiteral("Name"), ExportColumn::Kind::Text, size}};
    }

    // Returns an empty list when the file cannot be opened, so a missing CSV shows up as a
    // QCOMPARE mismatch. Short rows are padded with empty strings up to width so they compare
    // equal to full-width expected rows.
    static QList<QStringList> csvRows(const QString &fileName, qsizetype width)
    {
        QFile file(fileName);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QList<QStringList> rows = parseCsv(QString::fromUtf8(file.readAll()));
        for (QStringList &row : rows) {
            while (row.size() < width)
                row.append(QString());
        }
        return rows;
    }

private slots:
    // Every case's workbook is written first and converted in one start of the office suite.
    void initTestCase()
    {
        QStringList files;
        for (const Case &c : cases()) {
            // The name is taken from files.size() before the append, so the k-th case goes to
            // case<k>.xls, matching the index the tests fetch later.
            const QString file = m_cases.filePath(QStringLiteral("case%1.xls").arg(files.size()));
            bool ok = false;
            const auto writer = write(TransferFormat::XLS, file, c.rows, {}, &ok);
            // An entry is appended on success too, so that m_failures stays indexed by case.
            m_failures.append(ok ? QString() : writer->error().message);
            files.append(file);
        }
        // Comma, double quote, UTF-8, from line 1, cells as shown.
        if (haveOffice())
            m_converted
                = officeConvert(files, QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,true"),
                    m_cases.filePath(QStringLiteral("csv")));
    }

    void ssconvertReadsEveryValue_data() { addCases(); }
    void ssconvertReadsEveryValue()
    {
        QFETCH(Rows, rows);
        QFETCH(int, index);
        QVERIFY2(m_failures.at(index).isEmpty(), qPrintable(m_failures.at(index)));
        if (!haveSsconvert())
            QSKIP("Gnumeric's ssconvert is not installed (Debian: gnumeric)");
        QCOMPARE(ssconvertRows(m_cases.filePath(QStringLiteral("case%1.xls").arg(index)), 11),
            expectedSheet(columns(rows), rows));
    }

    void officeReadsEveryValue_data() { addCases(); }
    void officeReadsEveryValue()
    {
        QFETCH(Rows, rows);
        QFETCH(int, index);
        QVERIFY2(m_failures.at(index).isEmpty(), qPrintable(m_failures.at(index)));
        if (!haveOffice())
            QSKIP("LibreOffice (soffice) is not installed (Debian: libreoffice-calc-nogui)");
        // This is checked after the skip, so a missing suite skips the test; with the suite
        // present, a failed conversion fails every case.
        QVERIFY(m_converted);
        QCOMPARE(csvRows(m_cases.filePath(QStringLiteral("csv/case%1.csv").arg(index)), 11),
            expectedSheet(columns(rows), rows));
    }

    // Thousands of strings of every length, some in one byte per character and some in two, so
    // that strings start, end and break at every place in the string table's records.
    void sharedStringsSplitOverContinueRecords()
    {
        if (!haveSsconvert())
            QSKIP("Gnumeric's ssconvert is not installed (Debian: gnumeric)");
        Rows rows;
        int longest = 0;
        // For i = 4 the text is "4 " followed by four copies of "Grüße ". For i = 96 it is "96 "
        // followed by 96 copies of "Ωμέγα ". The i % 97 repeats give lengths from a few characters
        // to several hundred.
        for (int i = 0; i < 3000; ++i) {
            const QString piece = i % 3 == 0 ? QStringLiteral("Ωμέγα ") : QStringLiteral("Grüße ");
            const QString text = QStringLiteral("%1 ").arg(i) + piece.repeated(i % 97);
            // The column size comes from the longest text, so it is never smaller than any value
            // written.
            longest = qMax(longest, int(text.size()));
            rows.append({text});
        }
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("strings.xls"));
        bool ok = false;
        const auto writer = write(TransferFormat::XLS, file, rows, nameColumn(longest), &ok);
        QVERIFY2(ok, qPrintable(writer->error().message));
        const QList<QStringList> read = ssconvertRows(file, 1);
        // The read starts with the title row, so it has one more line than rows, and value i sits
        // on line i + 1.
        QCOMPARE(read.size(), rows.size() + 1);
        for (qsizetype i = 0; i < rows.size(); ++i)
            QCOMPARE(read.at(i + 1).at(0), rows.at(i).at(0).toString());
    }

    void rowsPastOneWorksheetContinueOnTheNext()
    {
        if (!haveSsconvert())
            QSKIP("Gnumeric's ssconvert is not installed (Debian: gnumeric)");
        Rows rows;
        for (int i = 0; i < 65536 + 10; ++i)
            rows.append({QStringLiteral("r%1").arg(i)});
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("long.xls"));
        bool ok = false;
        const auto writer = write(TransferFormat::XLS, file, rows, nameColumn(6), &ok);
        QVERIFY2(ok, qPrintable(writer->error().message));
        QVERIFY2(writer->notice().contains(QStringLiteral("2 worksheets")), qPrintable(writer->notice()));
        // With -S, ssconvert writes one CSV per sheet, and %n becomes the sheet number counted
        // from 0.
        QVERIFY(
            !run(QStringLiteral("ssconvert"), {QStringLiteral("-S"), file, dir.filePath(QStringLiteral("sheet%n.csv"))})
                 .isNull());
        const QList<QStringList> first = csvRows(dir.filePath(QStringLiteral("sheet0.csv")), 1);
        const QList<QStringList> second = csvRows(dir.filePath(QStringLiteral("sheet1.csv")), 1);
        // The first sheet has 65536 lines: the title plus r0 to r65534. The second repeats the
        // title and holds the remaining 11 values, r65535 to r65545.
        QCOMPARE(first.size(), 65536);
        QCOMPARE(first.at(0).at(0), QStringLiteral("Name"));
        QCOMPARE(first.last().at(0), QStringLiteral("r%1").arg(65536 - 2));
        QCOMPARE(second.size(), 1 + 11);
        QCOMPARE(second.at(0).at(0), QStringLiteral("Name"));
        QCOMPARE(second.at(1).at(0), QStringLiteral("r%1").arg(65536 - 1));
        QCOMPARE(second.last().at(0), QStringLiteral("r%1").arg(65536 + 9));
    }

    void readOnlyFolderIsNamedAndNothingIsLeft()
    {
        checkReadOnlyFolderRefused(TransferFormat::XLS, QStringLiteral("sites.xls"));
    }

    // A successful export leaves only the workbook in the folder and no other file.
    void nothingButTheWorkbookIsLeft()
    {
        QTemporaryDir dir;
        QVERIFY(write(TransferFormat::XLS, dir.filePath(QStringLiteral("sites.xls")), plainRows())->error().kind
            == FormatError::Kind::None);
        QCOMPARE(filesIn(dir.path()), QStringList({QStringLiteral("sites.xls")}));
    }
};

PELLWICK_TEST_GUILESS_MAIN(TestExcelSpreadsheetWriter)
#include "tst_excelspreadsheetwriter.moc"

/*
 * Tests the .xlsx writer. Each shared case is written and read back as CSV through ssconvert. One
 * workbook's sheet and style parts are then taken from the zip by a python3 one-liner and searched
 * for the frozen bold title row, the column widths and the date cells. Two further tests cover an
 * export refused by a read-only folder and a writer destroyed between begin and finish, which must
 * leave the folder empty.
 */
#include "harness/TestMain.h"

#include "WriterCases.h"

using namespace WriterCases;

// The .xlsx workbooks, read back by Gnumeric's ssconvert; their look (bold frozen title row,
// column widths, date cells) read from the workbook's own XML with python's zipfile.
class TestExcelWorkbookWriter : public QObject
{
    Q_OBJECT

private:
    // One part of the workbook's zip, as text; null when python3 is missing or fails.
    static QString part(const QString &fileName, const QString &name)
    {
        // The zip path and the part name are passed as argv rather than pasted into the script, so
        // paths with quotes or spaces need no escaping.
        const QString script = QStringLiteral(
            "import zipfile, sys\nsys.stdout.write(zipfile.ZipFile(sys.argv[1]).read(sys.argv[2]).decode())");
        const QByteArray out = run(QStringLiteral("python3"), {QStringLiteral("-c"), script, fileName, name});
        return out.isNull() ? QString() : QString::fromUtf8(out);
    }

private slots:
    void ssconvertReadsEveryValue_data() { addCases(); }
    void ssconvertReadsEveryValue()
    {
        QFETCH(Rows, rows);
        if (!haveSsconvert())
            QSKIP("Gnumeric's ssconvert is not installed (Debian: gnumeric)");
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("sites.xlsx"));
        bool ok = false;
        const auto writer = write(TransferFormat::Excel, file, rows, {}, &ok);
        QVERIFY2(ok, qPrintable(writer->error().message));
        QVERIFY(writer->notice().isEmpty());
        QCOMPARE(ssconvertRows(file, 11), expectedSheet(columns(rows), rows));
        // After finish, only the workbook remains in the folder.
        QCOMPARE(filesIn(dir.path()), QStringList({QStringLiteral("sites.xlsx")}));
    }

    void titleRowIsBoldAndFrozenAndColumnsFitTheValues()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("python3")).isEmpty())
            QSKIP("python3 is not installed");
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("sites.xlsx"));
        Rows rows = plainRows();
        // A 40-character value makes the Name column's width follow its widest value rather than
        // its title.
        rows[0][0] = QStringLiteral("A name of exactly forty characters long!");
        QVERIFY(write(TransferFormat::Excel, file, rows)->error().kind == FormatError::Kind::None);

        const QString sheet = part(file, QStringLiteral("xl/worksheets/sheet1.xml"));
        QVERIFY(!sheet.isEmpty());
        // ySplit="1" together with state="frozen" is the pane that keeps the first row in view.
        QVERIFY2(sheet.contains(QStringLiteral("ySplit=\"1\"")) && sheet.contains(QStringLiteral("state=\"frozen\"")),
            qPrintable(sheet.left(1500)));
        // Name: 40 characters and a margin; ImageIndex: its title.
        QVERIFY2(sheet.contains(QStringLiteral("<col min=\"1\" max=\"1\" width=\"42.7109375\"")),
            qPrintable(sheet.left(1500)));
        QVERIFY2(sheet.contains(QStringLiteral("<col min=\"10\" max=\"10\" width=\"12.7109375\"")),
            qPrintable(sheet.left(1500)));
        // The added date is a number in a date style, the image a number.
        QVERIFY(sheet.contains(QStringLiteral("<c r=\"C2\" s=\"2\"><v>46088</v></c>")));
        QVERIFY(sheet.contains(QStringLiteral("<c r=\"J2\"><v>2</v></c>")));
        // Bold and the date format are searched for anywhere in styles.xml and are not tied to a
        // particular style index.
        const QString styles = part(file, QStringLiteral("xl/styles.xml"));
        QVERIFY(styles.contains(QStringLiteral("<b/>")));
        QVERIFY(styles.contains(QStringLiteral("formatCode=\"m/d/yyyy\"")));
    }

    void readOnlyFolderIsNamedAndNothingIsLeft()
    {
        checkReadOnlyFolderRefused(TransferFormat::Excel, QStringLiteral("sites.xlsx"));
    }

    void abandonedExportLeavesNothing()
    {
        QTemporaryDir dir;
        {
            // The writer is destroyed when this block ends, after one row and without finish being
            // called.
            auto writer = makeTargetWriter(TransferFormat::Excel);
            TargetOptions options;
            options.fileName = dir.filePath(QStringLiteral("sites.xlsx"));
            options.columns = columns(plainRows());
            QVERIFY(writer->begin(options));
            QVERIFY(writer->writeRow(plainRows().at(0)));
        }
        // Abandoning the export removes whatever begin and writeRow had put on disk.
        QVERIFY(filesIn(dir.path()).isEmpty());
    }
};

PELLWICK_TEST_GUILESS_MAIN(TestExcelWorkbookWriter)
#include "tst_excelworkbookwriter.moc"

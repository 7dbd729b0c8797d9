/*
 * Tests the SPSS writer by writing .sav files and reading them back with GNU PSPP when it is
 * installed. pspp-convert turns each file into CSV, and its cells are compared with the rows
 * written; a SYSFILE INFO run lists the dictionary. The check that the write leaves exactly one
 * file comes before the skip, so it still runs without PSPP. A last test hands a read-only folder
 * to the shared refusal check.
 */
#include "harness/TestMain.h"

#include "WriterCases.h"

#include <QProcess>

using namespace WriterCases;

// The SPSS data files, read back by GNU PSPP: its pspp-convert for the values, its
// pspp-dump-sav for the dictionary (variable names, labels, formats, the file label).
class TestSpssWriter : public QObject
{
    Q_OBJECT

private:
    // Looks only for pspp-convert on the PATH. The dictionary test looks for pspp itself.
    static bool havePspp() { return !QStandardPaths::findExecutable(QStringLiteral("pspp-convert")).isEmpty(); }

    // The values as pspp-convert writes them: dates as MM/DD/YYYY, numbers as they are.
    static QList<QStringList> expectedData(const Rows &rows)
    {
        QList<QStringList> data;
        // The CSV header: the 11 titles with spaces turned to underscores and trailing dots
        // dropped, one per written column.
        QStringList names = {QStringLiteral("Name"), QStringLiteral("Your_Link_Found_At"), QStringLiteral("Added"),
            QStringLiteral("LastFound"), QStringLiteral("Contact_Name"), QStringLiteral("Contact_Email"),
            QStringLiteral("Company"), QStringLiteral("Required_String"), QStringLiteral("LongCheck"),
            QStringLiteral("ImageIndex"), QStringLiteral("Notes")};
        data.append(names);
        for (const QVariantList &row : rows) {
            QStringList texts;
            for (const QVariant &value : row) {
                // A date that is not valid is expected as an empty cell.
                if (value.typeId() == QMetaType::QDate)
                    texts.append(
                        value.toDate().isValid() ? value.toDate().toString(QStringLiteral("MM/dd/yyyy")) : QString());
                else
                    texts.append(ExportValues::text(value));
            }
            data.append(texts);
        }
        return data;
    }

private slots:
    void psppReadsEveryValue_data() { addCases(); }
    void psppReadsEveryValue()
    {
        QFETCH(Rows, rows);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("sites.sav"));
        bool ok = false;
        const auto writer = write(TransferFormat::SPSS, file, rows, {}, &ok);
        QVERIFY2(ok, qPrintable(writer->error().message));
        // Only the .sav file is left in the folder, with no working files beside it.
        QCOMPARE(filesIn(dir.path()), QStringList({QStringLiteral("sites.sav")}));
        if (!havePspp())
            QSKIP("GNU PSPP's pspp-convert is not installed (Debian: pspp)");
        const QString csv = dir.filePath(QStringLiteral("sites.csv"));
        // The test takes a null result from run as a failed conversion.
        QVERIFY(!run(QStringLiteral("pspp-convert"), {file, csv}).isNull());
        QFile read(csv);
        QVERIFY(read.open(QIODevice::ReadOnly));
        QList<QStringList> data = parseCsv(QString::fromUtf8(read.readAll()));
        // PSPP gives a string variable's trailing padding back as spaces.
        for (QStringList &row : data) {
            for (QString &cell : row) {
                // Both sides are trimmed in the same way, so a value that really ends in spaces
                // still compares equal.
                while (cell.endsWith(QLatin1Char(' ')))
                    cell.chop(1);
            }
        }
        QList<QStringList> expected = expectedData(rows);
        for (QStringList &row : expected) {
            for (QString &cell : row) {
                while (cell.endsWith(QLatin1Char(' ')))
                    cell.chop(1);
            }
        }
        QCOMPARE(data, expected);
    }

    void dictionaryCarriesLabelsFormatsAndTheGenerator()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("pspp")).isEmpty())
            QSKIP("GNU PSPP is not installed (Debian: pspp)");
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("sites.sav"));
        QVERIFY(write(TransferFormat::SPSS, file, nonAsciiRows())->error().kind == FormatError::Kind::None);
        const QString syntax = dir.filePath(QStringLiteral("info.sps"));
        QFile script(syntax);
        QVERIFY(script.open(QIODevice::WriteOnly));
        // The script names the file relatively, so PSPP must run in the folder set just below.
        script.write("SYSFILE INFO FILE='sites.sav'.\n");
        script.close();
        const QString listing = dir.filePath(QStringLiteral("info.txt"));
        QProcess pspp;
        pspp.setWorkingDirectory(dir.path());
        pspp.start(QStringLiteral("pspp"),
            {QStringLiteral("-o"), listing, QStringLiteral("-O"), QStringLiteral("width=400"), syntax});
        // PSPP gets up to 60 seconds; the listing is read only after it finishes.
        QVERIFY(pspp.waitForFinished(60000));
        QFile read(listing);
        QVERIFY(read.open(QIODevice::ReadOnly));
        const QString info = QString::fromUtf8(read.readAll());
        QVERIFY2(info.contains(QStringLiteral("SMExport 4.40")), qPrintable(info.left(4000)));
        QVERIFY2(info.contains(QStringLiteral("Your Link Found At...")), qPrintable(info.left(6000)));
        QVERIFY(info.contains(QStringLiteral("Required String")));
        // DATE11 is the print format the date variables must carry.
        QVERIFY2(info.contains(QStringLiteral("DATE11")), qPrintable(info.left(4000)));
        // The variable name is listed as well as its label.
        QVERIFY(info.contains(QStringLiteral("Your_Link_Found_At")));
    }

    void readOnlyFolderIsNamedAndNothingIsLeft()
    {
        checkReadOnlyFolderRefused(TransferFormat::SPSS, QStringLiteral("sites.sav"));
    }
};

PELLWICK_TEST_GUILESS_MAIN(TestSpssWriter)
#include "tst_spsswriter.moc"

/*
 * Checks the .wk1 and .wq1 worksheet writers against two outside readers: Gnumeric's ssconvert
 * reads each file written for a case, and the office suite converts every case's file to CSV once
 * in initTestCase. Each data row carries a format, an extension, the case's rows and the case's
 * index. The index picks the file name, the non-ASCII swap in dosRows and the memo case that must
 * raise a notice. expectedWorksheet turns the rows into the grid either reader should give back.
 * Write-side failures (a value outside the code page, too many rows, a read-only folder) are
 * checked without outside readers.
 */
#include "harness/TestMain.h"

#include "WriterCases.h"

using namespace WriterCases;

// The Lotus 1-2-3 (.wk1) and Quattro Pro (.wq1) worksheets, read back by Gnumeric's ssconvert
// and by the office suite's spreadsheet (LibreOffice Calc run headless).
class TestWorksheetWriter : public QObject
{
    Q_OBJECT

private:
    // Holds the worksheets written in initTestCase and the office suite's CSV output under its
    // "csv" subfolder, for as long as the test object lives.
    QTemporaryDir m_cases;

    // What a worksheet shows: a label is one line, at most 239 characters; a date shows in the
    // formats' month/day/two-digit-year form.
    static QList<QStringList> expectedWorksheet(const Rows &rows)
    {
        // Row 0 of the grid is the title row, so grid row r holds the values of rows[r - 1].
        QList<QStringList> sheet = expectedSheet(columns(rows), rows);
        for (qsizetype r = 0; r < sheet.size(); ++r) {
            for (qsizetype c = 0; c < sheet[r].size(); ++c) {
                QString &cell = sheet[r][c];
                // A date is rewritten from the original value, without leading zeros and with a
                // two-digit year, in place of expectedSheet's text.
                if (r > 0 && rows.at(r - 1).at(c).typeId() == QMetaType::QDate)
                    cell = rows.at(r - 1).at(c).toDate().toString(QStringLiteral("M/d/yy"));
                // A label keeps only its first 239 characters, and each newline becomes a space:
                // "a\nb" becomes "a b", and a 2,000-character memo becomes its first 239
                // characters.
                cell = cell.replace(QLatin1Char('\n'), QLatin1Char(' ')).left(239);
            }
        }
        return sheet;
    }

    // The non-ASCII case in letters that the DOS code pages 437 and 850 share, which is what the
    // outside readers decode these files with (Gnumeric 850, LibreOffice 437).
    static Rows dosRows(int index, const Rows &rows)
    {
        // Only case 1 gets the swap. initTestCase and both reading tests call this with the same
        // index, so the written file and the expected grid agree.
        if (index != 1)
            return rows;
        Rows dos = rows;
        // The ø of the shared non-ASCII case is replaced with ö, giving "Ærå & Sön Ltd".
        dos[0][6] = QStringLiteral("Ærå & Søn Ltd").replace(QStringLiteral("ø"), QStringLiteral("ö"));
        dos[0][10] = QStringLiteral("Ñandú, çà, £5, «quoted»\nsecond line");
        return dos;
    }

    // Returns no rows when the converted file is missing. The comparison then fails rather than
    // passing on an empty grid.
    static QList<QStringList> csvRows(const QString &fileName, qsizetype width)
    {
        QFile file(fileName);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        // The CSV is decoded as UTF-8 before it is parsed.
        QList<QStringList> rows = parseCsv(QString::fromUtf8(file.readAll()));
        for (QStringList &row : rows) {
            // Pads a short line with empty strings up to width. A parsed line of 9 fields gets two
            // more, so it compares equal to an 11-column expected row.
            while (row.size() < width)
                row.append(QString());
        }
        return rows;
    }

    // The data rows for both reading tests. For each format the index restarts at 0, in the same
    // order that initTestCase names its files.
    static void addFormatCases()
    {
        QTest::addColumn<TransferFormat>("format");
        QTest::addColumn<QString>("extension");
        QTest::addColumn<Rows>("rows");
        QTest::addColumn<int>("index");
        const QList<std::pair<TransferFormat, QString>> formats
            = {{TransferFormat::WKS, QStringLiteral("wk1")}, {TransferFormat::Quattro, QStringLiteral("wq1")}};
        for (const auto &[format, extension] : formats) {
            int index = 0;
            for (const Case &c : cases()) {
                QTest::newRow(qPrintable(extension + QStringLiteral(": ") + QString::fromLatin1(c.name)))
                    << format << extension << c.rows << index;
                ++index;
            }
        }
    }

    // Stays false when the office suite is missing or the conversion failed. officeReadsEveryValue
    // checks it only after skipping for a missing office suite.
    bool m_converted = false;

private slots:
    // Every case of both formats is written first and converted in one start of the office suite.
    void initTestCase()
    {
        if (!haveOffice())
            return;
        QStringList files;
        for (const QString &extension : {QStringLiteral("wk1"), QStringLiteral("wq1")}) {
            int index = 0;
            for (const Case &c : cases()) {
                // For wk1 and case 0 the name is "wk1-case0.wk1". officeReadsEveryValue rebuilds
                // it as "csv/wk1-case0.csv", so the two patterns must change together.
                const QString file = m_cases.filePath(QStringLiteral("%1-case%2.%1").arg(extension).arg(index));
                write(extension == QLatin1String("wk1") ? TransferFormat::WKS : TransferFormat::Quattro, file,
                    dosRows(index, c.rows));
                files.append(file);
                ++index;
            }
        }
        m_converted
            = officeConvert(files, QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,true"),
                m_cases.filePath(QStringLiteral("csv")));
    }

    void ssconvertReadsEveryValue_data() { addFormatCases(); }
    void ssconvertReadsEveryValue()
    {
        QFETCH(TransferFormat, format);
        QFETCH(QString, extension);
        QFETCH(Rows, rows);
        QFETCH(int, index);
        rows = dosRows(index, rows);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("case%1.%2").arg(index).arg(extension));
        bool ok = false;
        // The file is written into a directory of its own, so this part runs even when the office
        // conversion or ssconvert is missing.
        const auto writer = write(format, file, rows, {}, &ok);
        QVERIFY2(ok, qPrintable(writer->error().message));
        const bool cut = index == 3; // the 2,000-character memo
        // Only the memo case may leave a notice. Any other case that truncates or alters a value
        // fails here.
        QCOMPARE(writer->notice().isEmpty(), !cut);
        if (cut)
            QVERIFY2(writer->notice().startsWith(QStringLiteral("2 values were longer than a label holds")),
                qPrintable(writer->notice()));
        // The skips come after the writer checks, so the written file and its notice are tested
        // even without ssconvert.
        if (!haveSsconvert())
            QSKIP("Gnumeric's ssconvert is not installed (Debian: gnumeric)");
        if (format == TransferFormat::Quattro)
            QSKIP("Gnumeric reads no DOS Quattro Pro worksheets (its Quattro Pro importer takes .wb1 to .wb3 only)");
        // 11 is the number of columns read back, the same width that csvRows pads to.
        QCOMPARE(ssconvertRows(file, 11, QStringLiteral("Gnumeric_lotus:lotus")), expectedWorksheet(rows));
    }

    void officeReadsEveryValue_data() { addFormatCases(); }
    void officeReadsEveryValue()
    {
        QFETCH(QString, extension);
        QFETCH(Rows, rows);
        QFETCH(int, index);
        rows = dosRows(index, rows);
        if (!haveOffice())
            QSKIP("LibreOffice (soffice) is not installed (Debian: libreoffice-calc-nogui)");
        // A failed conversion fails every office case here, rather than each case failing on a
        // missing CSV.
        QVERIFY(m_converted);
        QCOMPARE(csvRows(m_cases.filePath(QStringLiteral("csv/%1-case%2.csv").arg(extension).arg(index)), 11),
            expectedWorksheet(rows));
    }

    void valueOutsideTheCodePageIsNamedAndNothingIsLeft()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("sites.wk1"));
        bool ok = true;
        // Here nonAsciiRows goes in without dosRows, so it still holds letters outside the code
        // page.
        const auto writer = write(TransferFormat::WKS, file, nonAsciiRows(), {}, &ok);
        QVERIFY(!ok);
        QCOMPARE(writer->error().kind, FormatError::Kind::WriteFailed);
        QVERIFY2(
            writer->error().message.contains(QStringLiteral("Ærø & Søn – Ltd")), qPrintable(writer->error().message));
        // The message starts with the native form of the target path, then names the offending
        // value. The empty folder afterwards shows that nothing staged is left behind.
        QVERIFY(writer->error().message.startsWith(QDir::toNativeSeparators(file)));
        QVERIFY(filesIn(dir.path()).isEmpty());
    }

    void rowsPastTheLimitStopTheExport()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("long.wk1"));
        Rows rows;
        for (int i = 0; i < 8192; ++i)
            rows.append({QStringLiteral("r%1").arg(i)});
        bool ok = true;
        // One text column 5 wide, so the failure comes from the 8192-row count and not from the
        // width of the data.
        const auto writer = write(TransferFormat::WKS, file, rows,
            {{QStringLiteral("Name"), QStringLiteral("Name"), ExportColumn::Kind::Text, 5}}, &ok);
        QVERIFY(!ok);
        QCOMPARE(writer->error().kind, FormatError::Kind::TooLarge);
        QVERIFY2(writer->error().message.contains(QStringLiteral("8192 rows")), qPrintable(writer->error().message));
        QVERIFY(filesIn(dir.path()).isEmpty());
    }

    void readOnlyFolderIsNamedAndNothingIsLeft()
    {
        checkReadOnlyFolderRefused(TransferFormat::Quattro, QStringLiteral("sites.wq1"));
    }
};

PELLWICK_TEST_GUILESS_MAIN(TestWorksheetWriter)
#include "tst_worksheetwriter.moc"

/*
 * Tests the XLSX reader on workbooks built in memory: OfficeFiles::workbook packs sheet XML,
 * shared strings, styles and workbook properties into a ZipWriter, write saves it under the test's
 * temporary directory, and an XlsxReader opens it. Data-driven cases cover how each kind of cell
 * becomes text, the static helpers that turn date serials into text and sort number formats into
 * kinds, sheet choice, the row window and refusals. The last two tests check that ZipArchive
 * enforces its size cap both on the size an entry states and on the bytes it actually inflates.
 */
#include "formats/XlsxReader.h"
#include "formats/ZipArchive.h"
#include "harness/TestMain.h"

#include "OfficeFiles.h"
#include "ReadAll.h"

#include <QTemporaryDir>
#include <QTest>

using Rows = QList<QStringList>;

class TestXlsxReader : public QObject
{
    Q_OBJECT

private:
    // Holds every workbook written by write for the life of the test object; m_files numbers them
    // so each data row gets a file of its own.
    QTemporaryDir m_dir;
    int m_files = 0;

    QString write(const ZipWriter &zip)
    {
        const QString path = m_dir.filePath(QStringLiteral("book%1.xlsx").arg(++m_files));
        // A failed write ends the whole run through qFatal, since no test can go on without its
        // file.
        if (!zip.write(path))
            qFatal("cannot write the test workbook");
        return path;
    }

    // Styles: 0 general, 1 built-in date 14, 2 custom day/month/year, 3 built-in time 20,
    // 4 built-in date and time 22, 5 custom "0.00", 6 a locale-tagged long date, 7 elapsed hours,
    // 8 text in quotes holding a "d".
    static QByteArray styles()
    {
        // cellXfs are indexed from 0 in the order listed, so a cell's s attribute picks the xf at
        // that position; ids below 164 are built-in formats and 164 to 168 are the custom ones
        // declared first.
        return "<numFmts count=\"5\">"
               "<numFmt numFmtId=\"164\" formatCode=\"dd/mm/yyyy\"/>"
               "<numFmt numFmtId=\"165\" formatCode=\"0.00\"/>"
               "<numFmt numFmtId=\"166\" formatCode=\"[$-409]mmmm d, yyyy;@\"/>"
               "<numFmt numFmtId=\"167\" formatCode=\"[h]:mm:ss\"/>"
               "<numFmt numFmtId=\"168\" formatCode=\"0&quot; days&quot;\"/>"
               "</numFmts><cellXfs count=\"9\">"
               "<xf numFmtId=\"0\"/><xf numFmtId=\"14\"/><xf numFmtId=\"164\"/><xf numFmtId=\"20\"/><xf "
               "numFmtId=\"22\"/>"
               "<xf numFmtId=\"165\"/><xf numFmtId=\"166\"/><xf numFmtId=\"167\"/><xf numFmtId=\"168\"/></cellXfs>";
    }

private slots:
    void cells_data()
    {
        QTest::addColumn<QByteArray>("sheet");
        QTest::addColumn<QByteArray>("strings");
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<Rows>("rows");

        // A first row of inline strings A and B, reused by most rows as the title row.
        const QByteArray ab = "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>A</t></is></c><c r=\"B1\" "
                              "t=\"inlineStr\"><is><t>B</t></is></c></row>";
        const QStringList AB{"A", "B"};

        // A t="s" value is an index into the <si> list, so 2 picks the third entry and 0 can be
        // used twice; xml:space="preserve" keeps the spaces around the text.
        QTest::newRow("shared strings")
            << QByteArray("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c></row>"
                          "<row r=\"2\"><c r=\"A2\" t=\"s\"><v>2</v></c><c r=\"B2\" t=\"s\"><v>0</v></c></row>")
            << QByteArray("<si><t>A</t></si><si><t>B</t></si><si><t xml:space=\"preserve\"> é ü </t></si>") << AB
            << Rows{{QStringLiteral(" é ü "), "A"}};
        // Text from all <r> runs is joined and the <rPh> phonetic text is dropped; the missing B2
        // cell comes back empty.
        QTest::newRow("rich text runs, phonetic left out")
            << (ab + "<row r=\"2\"><c r=\"A2\" t=\"s\"><v>0</v></c></row>")
            << QByteArray("<si><r><rPr><b/></rPr><t>“bold</t></r><r><t xml:space=\"preserve\"> and plain”</t></r>"
                          "<rPh sb=\"0\" eb=\"1\"><t>ignored</t></rPh></si>")
            << AB << Rows{{QStringLiteral("“bold and plain”"), ""}};
        QTest::newRow("inline string with runs")
            << (ab + "<row r=\"2\"><c r=\"B2\" t=\"inlineStr\"><is><r><t>x</t></r><r><t>y</t></r></is></c></row>")
            << QByteArray() << AB << Rows{{"", "xy"}};
        // A gap among the titles gets a made-up name by column number, here "Column 2" for the
        // missing B1, and a row holding only C2 is padded to three cells.
        QTest::newRow("column gaps") << QByteArray("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>A</t></is></c>"
                                                   "<c r=\"C1\" t=\"inlineStr\"><is><t>C</t></is></c></row>"
                                                   "<row r=\"2\"><c r=\"C2\"><v>3</v></c></row>")
                                     << QByteArray() << QStringList{"A", "Column 2", "C"} << Rows{{"", "", "3"}};
        // Row 5 has no cells and rows 3 and 6 to 8 are absent; none of them yields a data row, so
        // only rows 4 and 9 come back.
        QTest::newRow("row gaps and empty rows skipped") << (ab
            + "<row r=\"4\"><c r=\"A4\"><v>1</v></c></row><row r=\"5\"/>"
              "<row r=\"9\"><c r=\"B9\"><v>2</v></c></row>")
                                                         << QByteArray() << AB << Rows{{"1", ""}, {"", "2"}};
        // Cells without an r attribute are placed one after another from column A.
        QTest::newRow("cells without references")
            << QByteArray("<row><c t=\"inlineStr\"><is><t>A</t></is></c><c t=\"inlineStr\"><is><t>B</t></is></c></row>"
                          "<row><c><v>1</v></c><c><v>2</v></c></row>")
            << QByteArray() << AB << Rows{{"1", "2"}};
        // Numbers are printed with fewer digits than the stored double, so 0.30000000000000004
        // becomes 0.3 and 1E-3 becomes 0.001, while -12.5 and 123456789 keep their digits.
        QTest::newRow("numbers as shown") << (ab
            + "<row r=\"2\"><c r=\"A2\"><v>0.30000000000000004</v></c><c r=\"B2\"><v>-12.5</v></c></row>"
              "<row r=\"3\"><c r=\"A3\"><v>1E-3</v></c><c r=\"B3\"><v>123456789</v></c></row>")
                                          << QByteArray() << AB << Rows{{"0.3", "-12.5"}, {"0.001", "123456789"}};
        // t="b" gives True or False, t="e" passes the error text through, and a t="str" formula
        // cell gives its cached <v> value, not the <f> text.
        QTest::newRow("booleans, errors, formula text")
            << (ab
                   + "<row r=\"2\"><c r=\"A2\" t=\"b\"><v>1</v></c><c r=\"B2\" t=\"b\"><v>0</v></c></row>"
                     "<row r=\"3\"><c r=\"A3\" t=\"e\"><v>#N/A</v></c><c r=\"B3\" "
                     "t=\"str\"><f>A1&amp;B1</f><v>AB</v></c></row>")
            << QByteArray() << AB << Rows{{"True", "False"}, {"#N/A", "AB"}};
        // Dates by style: 45356 under built-in 14 is 2024-03-05, 36525 under dd/mm/yyyy is
        // 1999-12-31, and serial 1 is 1900-01-01 even under a long-date format, since output is
        // ISO text whatever the format. 45356.75 adds 18:00:00, and time styles, elapsed hours
        // included, give the time alone.
        QTest::newRow("date styles") << (ab
            + "<row r=\"2\"><c r=\"A2\" s=\"1\"><v>45356</v></c><c r=\"B2\" s=\"2\"><v>36525</v></c></row>"
              "<row r=\"3\"><c r=\"A3\" s=\"6\"><v>1</v></c><c r=\"B3\" s=\"4\"><v>45356.75</v></c></row>"
              "<row r=\"4\"><c r=\"A4\" s=\"3\"><v>0.5</v></c><c r=\"B4\" s=\"7\"><v>0.25</v></c></row>")
                                     << QByteArray() << AB
                                     << Rows{{"2024-03-05", "1999-12-31"}, {"1900-01-01", "2024-03-05 18:00:00"},
                                            {"12:00:00", "06:00:00"}};
        // Style 5 (0.00), style 8 (quoted " days") and General are number formats, and s=99 lies
        // past the nine cellXfs, so all four serials stay plain numbers.
        QTest::newRow("number styles stay numbers") << (ab
            + "<row r=\"2\"><c r=\"A2\" s=\"5\"><v>45356</v></c><c r=\"B2\" s=\"8\"><v>7</v></c></row>"
              "<row r=\"3\"><c r=\"A3\" s=\"0\"><v>45356</v></c><c r=\"B3\" s=\"99\"><v>5</v></c></row>")
                                                    << QByteArray() << AB << Rows{{"45356", "7"}, {"45356", "5"}};
        // A t="d" cell holds ISO text; a midnight time is shown as a bare date.
        QTest::newRow("iso date cell") << (ab + "<row r=\"2\"><c r=\"A2\" t=\"d\"><v>2024-03-05T00:00:00</v></c></row>")
                                       << QByteArray() << AB << Rows{{"2024-03-05", ""}};
        // An index past the only shared string, or a negative one, gives an empty cell rather than
        // a failure; B3 has no type, so its 1 is a number, not an index.
        QTest::newRow("shared string index out of range")
            << (ab
                   + "<row r=\"2\"><c r=\"A2\" t=\"s\"><v>7</v></c><c r=\"B2\" t=\"s\"><v>0</v></c></row>"
                     "<row r=\"3\"><c r=\"A3\" t=\"s\"><v>-1</v></c><c r=\"B3\"><v>1</v></c></row>")
            << QByteArray("<si><t>only</t></si>") << AB << Rows{{"", "only"}, {"", "1"}};
        // Titles come from the first row with a value: row 1 has no cells and row 2 only an empty
        // one, so row 3 supplies A and B.
        QTest::newRow("titles below empty rows")
            << (QByteArray("<row r=\"1\"/><row r=\"2\"><c r=\"A2\"><v></v></c></row>")
                   + QByteArray(ab).replace("r=\"1\"", "r=\"3\"") + "<row r=\"4\"><c r=\"A4\"><v>1</v></c></row>")
            << QByteArray() << AB << Rows{{"1", ""}};
    }

    void cells()
    {
        QFETCH(QByteArray, sheet);
        QFETCH(QByteArray, strings);
        QFETCH(QStringList, titles);
        QFETCH(Rows, rows);

        SourceOptions options;
        options.fileName = write(OfficeFiles::workbook({{"Data", sheet}}, strings, styles()));
        XlsxReader reader;
        QVERIFY2(reader.open(options), qPrintable(reader.error().message));
        // With a single sheet tableNames is empty, unlike the two-sheet workbook in sheets, where
        // both names are listed.
        QCOMPARE(reader.tableNames(), QStringList());
        QCOMPARE(reader.columnTitles(), titles);
        QCOMPARE(readAllRows(reader), rows);
    }

    void system1904()
    {
        // In the 1904 date system serial 0 falls on 1904-01-01.
        const QByteArray sheet = "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>When</t></is></c></row><row "
                                 "r=\"2\"><c r=\"A2\" s=\"1\"><v>0</v></c></row>";
        SourceOptions options;
        options.fileName
            = write(OfficeFiles::workbook({{"Data", sheet}}, {}, styles(), "<workbookPr date1904=\"1\"/>"));
        XlsxReader reader;
        QVERIFY2(reader.open(options), qPrintable(reader.error().message));
        QCOMPARE(readAllRows(reader), Rows{{"1904-01-01"}});
    }

    void serialDates_data()
    {
        QTest::addColumn<double>("serial");
        QTest::addColumn<bool>("timeOnly");
        QTest::addColumn<QString>("text");

        // Serials count days in the 1900 system, with serial 60 kept as the nonexistent
        // 1900-02-29, so 61 is 1900-03-01; 36526 is 2000-01-01, and a .5 fraction adds 12:00:00.
        QTest::newRow("first day") << 1.0 << false << "1900-01-01";
        QTest::newRow("before the false leap day") << 59.0 << false << "1900-02-28";
        QTest::newRow("the false leap day") << 60.0 << false << "1900-02-29";
        QTest::newRow("after it") << 61.0 << false << "1900-03-01";
        QTest::newRow("millennium") << 36526.0 << false << "2000-01-01";
        QTest::newRow("with time") << 36526.5 << false << "2000-01-01 12:00:00";
        // A fraction within rounding of a whole day carries into the next day instead of printing
        // a time just before midnight; with timeOnly only the time of day is given, and serials
        // before the first day or past year 9999 are printed as numbers.
        QTest::newRow("rounds to the next day") << 36526.9999999999 << false << "2000-01-02";
        QTest::newRow("time only") << 0.75 << true << "18:00:00";
        QTest::newRow("negative stays a number") << -1.0 << false << "-1";
        QTest::newRow("past year 9999 stays a number") << 3e6 << false << "3000000";
    }

    void serialDates()
    {
        QFETCH(double, serial);
        QFETCH(bool, timeOnly);
        QFETCH(QString, text);
        QCOMPARE(XlsxReader::serialDateText(serial, false, timeOnly), text);
    }

    void formatKinds_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("kind");

        // Kinds: 0 for a number, 1 for a date with or without a time, 2 for a time alone.
        QTest::newRow("general") << "General" << 0;
        QTest::newRow("number") << "#,##0.00" << 0;
        QTest::newRow("iso date") << "yyyy-mm-dd" << 1;
        QTest::newRow("month and year") << "mmm yy" << 1;
        QTest::newRow("locale tag") << "[$-409]d mmmm yyyy" << 1;
        // Bracketed colour names and locale tags are not date letters, but a bracketed elapsed [h]
        // is; text in quotes and letters escaped with a backslash are skipped, so the "d" inside
        // them does not make a date.
        QTest::newRow("colour") << "[Red]0.00" << 0;
        QTest::newRow("time") << "h:mm AM/PM" << 2;
        QTest::newRow("minutes and seconds") << "mm:ss" << 2;
        QTest::newRow("elapsed hours") << "[h]:mm" << 2;
        QTest::newRow("quoted text") << "0\" days\"" << 0;
        QTest::newRow("escaped letter") << "0\\d" << 0;
        QTest::newRow("date and time") << "dd/mm/yyyy hh:mm" << 1;
        // Only the first section counts; the yyyy after ';' is also quoted, so either rule keeps
        // this a number.
        QTest::newRow("only the first section") << "0;\"yyyy\"" << 0;
    }

    void formatKinds()
    {
        QFETCH(QString, code);
        QFETCH(int, kind);
        QCOMPARE(XlsxReader::formatKind(code), kind);
    }

    void sheets()
    {
        const QByteArray first = "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>One</t></is></c></row><row "
                                 "r=\"2\"><c r=\"A2\"><v>1</v></c></row>";
        const QByteArray second = "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>Two</t></is></c></row><row "
                                  "r=\"2\"><c r=\"A2\"><v>2</v></c></row>";
        // Two sheets, one with a non-ASCII name; a reader with no table chosen reads the first,
        // and a second reader chosen by name reads the other.
        const QString path = write(OfficeFiles::workbook({{QStringLiteral("Première"), first}, {"Second", second}}));
        SourceOptions options;
        options.fileName = path;
        XlsxReader reader;
        QVERIFY(reader.open(options));
        QCOMPARE(reader.tableNames(), (QStringList{QStringLiteral("Première"), "Second"}));
        QCOMPARE(reader.columnTitles(), QStringList{"One"});
        options.table = QStringLiteral("Second");
        XlsxReader second_;
        QVERIFY(second_.open(options));
        QCOMPARE(second_.columnTitles(), QStringList{"Two"});
        QCOMPARE(readAllRows(second_), Rows{{"2"}});
        // A sheet name that does not exist fails as Malformed, and the message names it.
        options.table = QStringLiteral("Missing");
        XlsxReader missing;
        QVERIFY(!missing.open(options));
        QCOMPARE(missing.error().kind, FormatError::Kind::Malformed);
        QVERIFY(missing.error().message.contains(QStringLiteral("Missing")));
    }

    void rowWindow()
    {
        QByteArray sheet = "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>N</t></is></c></row>";
        // Data rows under the title N hold the values 1 to 5; firstRow 2 and lastRow 4 count data
        // rows, so the values 2, 3 and 4 are read.
        for (int i = 1; i <= 5; ++i)
            sheet += "<row r=\"" + QByteArray::number(i + 1) + "\"><c r=\"A" + QByteArray::number(i + 1) + "\"><v>"
                + QByteArray::number(i) + "</v></c></row>";
        SourceOptions options;
        options.fileName = write(OfficeFiles::workbook({{"Data", sheet}}));
        options.firstRow = 2;
        options.lastRow = 4;
        XlsxReader reader;
        QVERIFY(reader.open(options));
        QCOMPARE(readAllRows(reader), (Rows{{"2"}, {"3"}, {"4"}}));
    }

    void failures_data()
    {
        QTest::addColumn<QByteArray>("sheet");
        QTest::addColumn<bool>("withWorkbook");
        QTest::addColumn<int>("kind");

        // An empty sheet is Empty, a <c> never closed is Malformed, and a zip holding a
        // word-processing part but no workbook is Malformed; every message names the file.
        QTest::newRow("empty sheet") << QByteArray() << true << int(FormatError::Kind::Empty);
        QTest::newRow("damaged sheet xml")
            << QByteArray("<row r=\"1\"><c r=\"A1\"><v>1</v></row>") << true << int(FormatError::Kind::Malformed);
        QTest::newRow("zip without a workbook") << QByteArray() << false << int(FormatError::Kind::Malformed);
    }

    void failures()
    {
        QFETCH(QByteArray, sheet);
        QFETCH(bool, withWorkbook);
        QFETCH(int, kind);

        ZipWriter zip = OfficeFiles::workbook({{"Data", sheet}});
        // For the last row the built workbook is replaced by an archive with no spreadsheet parts
        // at all.
        if (!withWorkbook) {
            zip = ZipWriter();
            zip.add("word/document.xml", "<w:document/>");
        }
        SourceOptions options;
        options.fileName = write(zip);
        XlsxReader reader;
        QVERIFY(!reader.open(options));
        QCOMPARE(int(reader.error().kind), kind);
        QVERIFY2(reader.error().message.contains(QFileInfo(options.fileName).fileName()),
            qPrintable(reader.error().message));
    }

    // A part that says it unpacks to more than the cap is refused before anything is unpacked.
    void statedSizeOverCap()
    {
        ZipWriter zip = OfficeFiles::workbook({{"Data", "<row/>"}});
        // Only the stated size of the sheet part is raised, one byte past
        // ZipArchive::MaxEntryBytes; the data is a tiny sheet, so TooLarge can come only from the
        // stated figure.
        zip.setStatedSize(QStringLiteral("xl/worksheets/sheet1.xml"), ZipArchive::MaxEntryBytes + 1);
        SourceOptions options;
        options.fileName = write(zip);
        XlsxReader reader;
        QVERIFY(!reader.open(options));
        QVERIFY2(reader.error().kind == FormatError::Kind::TooLarge, qPrintable(reader.error().message));
    }

    // A part that unpacks to more than it says stops at the cap, whatever the directory claims.
    void inflatesPastCap_data()
    {
        QTest::addColumn<qint64>("stated");
        // -1 leaves the stated size matching the data, while 100 makes the entry claim far less
        // than it holds; both must fail the same way.
        QTest::newRow("stated honestly") << qint64(-1);
        QTest::newRow("stated small") << qint64(100);
    }

    void inflatesPastCap()
    {
        QFETCH(qint64, stated);
        ZipWriter zip;
        // 4 MiB of spaces against an archive capped at 1 MiB, so reading the entry must stop with
        // TooLarge.
        zip.add("big.xml", QByteArray(4 * 1024 * 1024, ' '), true, stated);
        const QString path = write(zip);
        ZipArchive archive(1024 * 1024);
        QVERIFY(archive.open(path, QStringLiteral("test file")));
        QVERIFY(!archive.read(QStringLiteral("big.xml")));
        QCOMPARE(archive.error().kind, FormatError::Kind::TooLarge);
    }
};

PELLWICK_TEST_GUILESS_MAIN(TestXlsxReader)
#include "tst_xlsxreader.moc"

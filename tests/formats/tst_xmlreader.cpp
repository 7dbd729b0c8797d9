/*
 * Tests the XML reader on files written to a temporary directory, covering three layouts: its own
 * table with a columns header, a SpreadsheetML workbook wrapped by spreadsheet, and plain records
 * found as repeated elements. layouts checks, for each input, which layout open picks, the column
 * titles and names and the rows read. The other tests cover worksheet choice, the row window, the
 * failure kind open reports, and a document whose declared entities would grow exponentially if
 * expanded.
 */
#include "formats/XmlReader.h"
#include "harness/TestMain.h"

#include "ReadAll.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using Rows = QList<QStringList>;

class TestXmlReader : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    int m_files = 0;

    QString writeFile(const QByteArray &bytes)
    {
        // Each call writes a fresh numbered file in m_dir; a failed or short write ends the run.
        const QString path = m_dir.filePath(QStringLiteral("file%1.xml").arg(++m_files));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            qFatal("cannot write the test file");
        return path;
    }

    static QByteArray spreadsheet(const QByteArray &worksheets)
    {
        // Wraps worksheet markup in a SpreadsheetML root, with the namespace bound both as default
        // and to the ss prefix so ss: attributes resolve.
        return "<?xml version=\"1.0\"?>\n<?mso-application progid=\"Excel.Sheet\"?>\n"
               "<Workbook xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\" "
               "xmlns:ss=\"urn:schemas-microsoft-com:office:spreadsheet\">"
            + worksheets + "</Workbook>";
    }

private slots:
    void layouts_data()
    {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<int>("layout");
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<Rows>("rows");

        const int own = int(XmlReader::Layout::Pellwick);
        const int sheet = int(XmlReader::Layout::Spreadsheet);
        const int records = int(XmlReader::Layout::Records);

        // Own layout: titles come from the title attribute and names from name; &#13; followed by
        // a newline keeps a carriage return and line feed, outer spaces survive, and a row with
        // fewer values is padded with empty strings.
        QTest::newRow("own layout") << QByteArray(
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- label -->\n<table name=\"LinkCheck\"><columns>"
            "<column name=\"Name\" title=\"Name\" type=\"text\" size=\"32\"/>"
            "<column name=\"URL\" title=\"Your Link Found At...\" type=\"text\" size=\"128\"/>"
            "<column name=\"Notes\" title=\"Notes\" type=\"memo\"/></columns>"
            "<row><value>Caf\xC3\xA9</value><value/><value>line&#13;\nnext</value></row>"
            "<row><value>  spaced  </value><value>u.example</value></row></table>")
                                    << own << QStringList{"Name", "Your Link Found At...", "Notes"}
                                    << QStringList{"Name", "URL", "Notes"}
                                    << Rows{{QStringLiteral("Café"), "", "line\r\nnext"},
                                           {"  spaced  ", "u.example", ""}};
        // A column with no title attribute uses its name as the title.
        QTest::newRow("own layout, title missing")
            << QByteArray("<table><columns><column name=\"Name\"/></columns><row><value>x</value></row></table>") << own
            << QStringList{"Name"} << QStringList{"Name"} << Rows{{"x"}};
        // The first row gives titles. DateTime at midnight is shown as a date and otherwise with
        // its time, and Boolean 1 and 0 become True and False. A row's ss:Index makes no blank
        // rows, but a cell's ss:Index moves it to that column; a row of one empty cell is dropped;
        // MergeAcross="1" fills two columns so the next cell lands in the third, and HTML markup
        // inside Data is flattened to its text.
        QTest::newRow("spreadsheet") << spreadsheet(
            "<Worksheet ss:Name=\"Sites\"><Table>"
            "<Row><Cell><Data ss:Type=\"String\">Name</Data></Cell><Cell><Data ss:Type=\"String\">When</Data></Cell>"
            "<Cell><Data ss:Type=\"String\">N</Data></Cell><Cell><Data ss:Type=\"String\">OK</Data></Cell></Row>"
            "<Row><Cell><Data ss:Type=\"String\">\xC3\xA9</Data></Cell><Cell><Data "
            "ss:Type=\"DateTime\">2024-03-05T00:00:00.000</Data></Cell>"
            "<Cell><Data ss:Type=\"Number\">3.5</Data></Cell><Cell><Data ss:Type=\"Boolean\">1</Data></Cell></Row>"
            "<Row ss:Index=\"5\"><Cell ss:Index=\"2\"><Data ss:Type=\"DateTime\">2024-03-05T13:30:00.000</Data></Cell>"
            "<Cell ss:Index=\"4\"><Data ss:Type=\"Boolean\">0</Data></Cell></Row>"
            "<Row><Cell/></Row>"
            "<Row><Cell ss:MergeAcross=\"1\"><ss:Data ss:Type=\"String\" "
            "xmlns=\"http://www.w3.org/TR/REC-html40\"><B>rich</B> text</ss:Data></Cell>"
            "<Cell><Data ss:Type=\"Number\">1</Data></Cell></Row>"
            "</Table></Worksheet>") << sheet
                                     << QStringList{"Name", "When", "N", "OK"} << QStringList{"Name", "When", "N", "OK"}
                                     << Rows{{QStringLiteral("é"), "2024-03-05", "3.5", "True"},
                                            {"", "2024-03-05 13:30:00", "", "False"}, {"rich text", "", "1", ""}};
        // Columns are child element names in order of first appearance, so extra becomes a third
        // column, and each record fills the fields it has whatever their order.
        QTest::newRow("records of child elements")
            << QByteArray("<sites><site><name>A</name><url>a.example</url></site><site><url>b.example</url><name>B</"
                          "name><extra>e</extra></site></sites>")
            << records << QStringList{"name", "url", "extra"} << QStringList{"name", "url", "extra"}
            << Rows{{"A", "a.example", ""}, {"B", "b.example", "e"}};
        // Attributes serve as fields like child elements, and character references in them are
        // resolved.
        QTest::newRow("records of attributes")
            << QByteArray(
                   "<list><item name=\"A\" url=\"a\"/><item name=\"B\" url=\"b\" note=\"&#8220;n&#8221;\"/></list>")
            << records << QStringList{"name", "url", "note"} << QStringList{"name", "url", "note"}
            << Rows{{"A", "a", ""}, {"B", "b", QStringLiteral("“n”")}};
        // Attribute and child fields share one column list, here id then name.
        QTest::newRow("attributes and children mixed")
            << QByteArray("<list><item id=\"1\"><name>A</name></item><item id=\"2\"><name>B</name></item></list>")
            << records << QStringList{"id", "name"} << QStringList{"id", "name"} << Rows{{"1", "A"}, {"2", "B"}};
        // Elements that occur once around the records are passed through to reach the repeated
        // rec.
        QTest::newRow("wrappers passed through")
            << QByteArray("<export><data><rec><n>1</n></rec><rec><n>2</n></rec></data></export>") << records
            << QStringList{"n"} << QStringList{"n"} << Rows{{"1"}, {"2"}};
        // A sibling that occurs only once, like header, is not taken for a record; the element
        // that repeats is.
        QTest::newRow("the repeated element wins")
            << QByteArray("<root><header><made>today</made></header><rec><n>1</n></rec><rec><n>2</n></rec></root>")
            << records << QStringList{"n"} << QStringList{"n"} << Rows{{"1"}, {"2"}};
        // CDATA text is taken literally, and text split by nested markup is joined, giving cd.
        QTest::newRow("cdata and nested markup")
            << QByteArray("<r><x><v><![CDATA[a<b]]></v></x><x><v>c<i>d</i></v></x></r>") << records << QStringList{"v"}
            << QStringList{"v"} << Rows{{"a<b"}, {"cd"}};
        // The declared encoding decides how bytes above 0x7F are read, so this row expects curly
        // quotes where the Latin-1 row below reads its byte as ü.
        QTest::newRow("windows-1252 declared")
            << QByteArray("<?xml version=\"1.0\" encoding=\"windows-1252\"?><r><x><v>\x93\xE9\x94</v></x></r>")
            << records << QStringList{"v"} << QStringList{"v"} << Rows{{QStringLiteral("“é”")}};
        QTest::newRow("latin-1 declared")
            << QByteArray("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r><x><v>\xFC</v></x></r>") << records
            << QStringList{"v"} << QStringList{"v"} << Rows{{QStringLiteral("ü")}};
        // UTF-16 with a byte-order mark and no declaration; literalBytes is used because a
        // QByteArray built from a plain char pointer would stop at the first zero byte.
        QTest::newRow("utf-16") << literalBytes(
            "\xFF\xFE<\0r\0>\0<\0x\0>\0<\0v\0>\0\xE9\0<\0/\0v\0>\0<\0/\0x\0>\0<\0/\0r\0>\0")
                                << records << QStringList{"v"} << QStringList{"v"} << Rows{{QStringLiteral("é")}};
    }

    void layouts()
    {
        QFETCH(QByteArray, xml);
        QFETCH(int, layout);
        QFETCH(QStringList, titles);
        QFETCH(QStringList, names);
        QFETCH(Rows, rows);

        SourceOptions options;
        options.fileName = writeFile(xml);
        XmlReader reader;
        QVERIFY2(reader.open(options), qPrintable(reader.error().message));
        // layout is compared as an int because the data column stores the enum that way.
        QCOMPARE(int(reader.layout()), layout);
        QCOMPARE(reader.columnTitles(), titles);
        QCOMPARE(reader.columnNames(), names);
        QCOMPARE(readAllRows(reader), rows);
    }

    void worksheets()
    {
        const QByteArray xml
            = spreadsheet("<Worksheet ss:Name=\"One\"><Table><Row><Cell><Data "
                          "ss:Type=\"String\">A</Data></Cell></Row></Table></Worksheet>"
                          "<Worksheet ss:Name=\"Two\"><Table><Row><Cell><Data ss:Type=\"String\">B</Data></Cell></Row>"
                          "<Row><Cell><Data ss:Type=\"Number\">2</Data></Cell></Row></Table></Worksheet>"
                          "<Worksheet ss:Name=\"Blank\"><Table/></Worksheet>");
        SourceOptions options;
        options.fileName = writeFile(xml);
        XmlReader reader;
        QVERIFY(reader.open(options));
        // With no table chosen the first worksheet is read; One holds only its title row, so no
        // data rows come back.
        QCOMPARE(reader.tableNames(), (QStringList{"One", "Two", "Blank"}));
        QCOMPARE(readAllRows(reader), Rows{});
        options.table = QStringLiteral("Two");
        XmlReader two;
        QVERIFY(two.open(options));
        QCOMPARE(two.columnTitles(), QStringList{"B"});
        QCOMPARE(readAllRows(two), Rows{{"2"}});
        // A worksheet whose Table is empty fails as Empty rather than opening with no rows.
        options.table = QStringLiteral("Blank");
        XmlReader blank;
        QVERIFY(!blank.open(options));
        QCOMPARE(blank.error().kind, FormatError::Kind::Empty);
    }

    void rowWindow()
    {
        SourceOptions options;
        // Records have no title row, so firstRow 2 starts at the second record.
        options.fileName = writeFile("<r><x><n>1</n></x><x><n>2</n></x><x><n>3</n></x></r>");
        options.firstRow = 2;
        XmlReader reader;
        QVERIFY(reader.open(options));
        QCOMPARE(readAllRows(reader), (Rows{{"2"}, {"3"}}));
    }

    void failures_data()
    {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<int>("kind");

        // Nothing to read is Empty: no bytes, a bare declaration, no records, a columns header
        // without a column, or a workbook without a worksheet. Input that stops mid-tag is
        // Truncated; broken nesting, binary bytes and records with no fields are Malformed.
        QTest::newRow("empty") << QByteArray() << int(FormatError::Kind::Empty);
        QTest::newRow("only a declaration") << QByteArray("<?xml version=\"1.0\"?>\n") << int(FormatError::Kind::Empty);
        QTest::newRow("cut off") << QByteArray("<r><x><n>1</n></x><x><n>2</n") << int(FormatError::Kind::Truncated);
        QTest::newRow("mismatched tags") << QByteArray("<r><x><n>1</m></x><x><n>2</n></x><x><n>3</n></x></r>")
                                         << int(FormatError::Kind::Malformed);
        QTest::newRow("binary") << literalBytes("\x7F"
                                                "ELF\x02\x01\x01\0\0\0\0\0\0\0\0\0\x03\0>\0\x01\0\0\0")
                                << int(FormatError::Kind::Malformed);
        QTest::newRow("no records") << QByteArray("<r/>") << int(FormatError::Kind::Empty);
        QTest::newRow("records without fields") << QByteArray("<r><x/><x/></r>") << int(FormatError::Kind::Malformed);
        QTest::newRow("own layout without columns")
            << QByteArray("<table><columns/></table>") << int(FormatError::Kind::Empty);
        QTest::newRow("workbook without sheets") << spreadsheet("") << int(FormatError::Kind::Empty);
    }

    void failures()
    {
        QFETCH(QByteArray, xml);
        QFETCH(int, kind);

        SourceOptions options;
        options.fileName = writeFile(xml);
        XmlReader reader;
        QVERIFY(!reader.open(options));
        QCOMPARE(int(reader.error().kind), kind);
        // Every failure message names the file that was opened.
        QVERIFY2(reader.error().message.contains(QFileInfo(options.fileName).fileName()),
            qPrintable(reader.error().message));
    }

    // Entities declared in a document type are not expanded, so a file of nested entity
    // definitions cannot blow up into gigabytes.
    void entityExpansionRefused()
    {
        // Each entity from b to j is ten references to the one before, and a is ten characters, so
        // &j; would grow to 10^10 characters if expanded. The test needs only that open succeeds,
        // one row comes back and its first value stays under 1000 characters.
        QByteArray xml = "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY a \"aaaaaaaaaa\">";
        for (char c = 'b'; c <= 'j'; ++c)
            xml += QByteArray("<!ENTITY ") + c + " \""
                + QByteArray(10, '&').replace("&", QByteArray("&") + char(c - 1) + ";") + "\">";
        xml += "]><r><x><v>&j;</v></x></r>";
        SourceOptions options;
        options.fileName = writeFile(xml);
        XmlReader reader;
        QVERIFY2(reader.open(options), qPrintable(reader.error().message));
        const Rows rows = readAllRows(reader);
        QCOMPARE(rows.size(), 1);
        QVERIFY(rows.first().first().size() < 1000);
    }
};

PELLWICK_TEST_GUILESS_MAIN(TestXmlReader)
#include "tst_xmlreader.moc"

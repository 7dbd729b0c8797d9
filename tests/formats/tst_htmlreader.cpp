/*
 * Checks that HtmlReader turns the HTML tables in files on disk into column titles and data rows.
 * Each test uses writeFile to put its page bytes in a temporary directory. It then opens a reader
 * with SourceOptions naming that file and compares columnTitles() and the rows that readAllRows
 * collects. The data-driven cases cover title detection, entities, dropped markup, white space,
 * colspan, nested tables and charset detection. The other slots cover choosing a table by its
 * listed name, the firstRow/lastRow window, the nesting limit and the error kinds for unusable
 * input.
 */
#include "formats/HtmlReader.h"
#include "harness/TestMain.h"

#include "ReadAll.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using Rows = QList<QStringList>;

class TestHtmlReader : public QObject
{
    Q_OBJECT

private:
    // Lives as long as the test object, so every written page stays on disk until the whole run
    // ends and QTemporaryDir removes the directory.
    QTemporaryDir m_dir;
    // Counts pages written so far, so that each call gets a new name and no data row overwrites a
    // page that another reader may still have open.
    int m_files = 0;

    QString writeFile(const QByteArray &bytes)
    {
        // The pre-increment starts names at 1: the first call writes page1.html and the second
        // writes page2.html.
        const QString path = m_dir.filePath(QStringLiteral("page%1.html").arg(++m_files));
        QFile file(path);
        // A short write counts as failure too, and qFatal stops the whole binary, since a missing
        // or truncated page would make every later comparison meaningless.
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            qFatal("cannot write the test page");
        return path;
    }

private slots:
    // Each row gives raw page bytes, the expected titles and the expected data rows. Titles come
    // from the first row whether it uses th or td cells, and that row never appears again among
    // the data rows.
    void tables_data()
    {
        QTest::addColumn<QByteArray>("page");
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<Rows>("rows");

        const QStringList ab{"A", "B"};
        QTest::newRow("th titles") << QByteArray(
            "<table><tr><th>A</th><th>B</th></tr><tr><td>1</td><td>2</td></tr></table>")
                                   << ab << Rows{{"1", "2"}};
        QTest::newRow("first row titles")
            << QByteArray("<table><tr><td>A</td><td>B</td></tr><tr><td>1</td><td>2</td></tr></table>") << ab
            << Rows{{"1", "2"}};
        // Unclosed th and td cells end at the next cell or section, and tfoot rows follow the body
        // rows as ordinary data.
        QTest::newRow("thead tbody tfoot")
            << QByteArray("<table><thead><tr><th>A<th>B</thead><tbody><tr><td>1<td>2</tbody>"
                          "<tfoot><tr><td>f<td>g</tfoot></table>")
            << ab << Rows{{"1", "2"}, {"f", "g"}};
        // Named, decimal numeric and nbsp references all decode, and the nbsp must come out as a
        // plain space in the expected text.
        QTest::newRow("entities") << QByteArray(
            "<table><tr><td>A<td>B<tr><td>Caf&eacute; &amp; &#8220;bar&#8221;<td>&lt;b&gt;&nbsp;x</table>")
                                  << ab << Rows{{QStringLiteral("Café & “bar”"), QStringLiteral("<b> x")}};
        // Markup inside a cell is dropped but its text is kept, while everything inside script and
        // style disappears.
        QTest::newRow("tags dropped") << QByteArray(
            "<table><tr><td>A<td>B<tr><td><b>bold</b> <a href=x>link</a><td><span style=x>s</span>"
            "<script>no()</script><style>p{}</style></table>")
                                      << ab << Rows{{"bold link", "s"}};
        // Runs of spaces, tabs and newlines collapse to one space and are trimmed at the ends, so
        // a cell holding only blanks reads as an empty string.
        QTest::newRow("white space collapsed")
            << QByteArray("<table><tr><td>A<td>B<tr><td>\n  one \t two  \n<td>   </table>") << ab
            << Rows{{"one two", ""}};
        // A br and a paragraph boundary each become a single newline between the pieces of text,
        // with none at the start or end.
        QTest::newRow("br and paragraphs as lines")
            << QByteArray("<table><tr><td>A<td>B<tr><td>one<br>two<td><p>x</p><p>y</p></table>") << ab
            << Rows{{"one\ntwo", "x\ny"}};
        // colspan=2 fills the spanned column with an empty string. A colspan of 999999 is cut at
        // the three titled columns, giving one text cell and two empty ones.
        QTest::newRow("colspan") << QByteArray(
            "<table><tr><td>A<td>B<td>C<tr><td colspan=2>wide<td>c<tr><td colspan=999999>huge</table>")
                                 << QStringList{"A", "B", "C"} << Rows{{"wide", "", "c"}, {"huge", "", ""}};
        // Rows of the inner table are not emitted as outer rows; instead the inner text joins the
        // enclosing cell after a newline.
        QTest::newRow("nested table is not rows")
            << QByteArray("<table><tr><td>A<td>B<tr><td>out<table><tr><td>in</table><td>b</table>") << ab
            << Rows{{"out\nin", "b"}};
        // A tr with no cells produces no row at all.
        QTest::newRow("empty rows skipped")
            << QByteArray("<table><tr><td>A<td>B<tr></tr><tr><td>1<td>2</table>") << ab << Rows{{"1", "2"}};
        // A page that ends mid-cell, with no closing tags, still yields its last row.
        QTest::newRow("unclosed page") << QByteArray("<html><body><table><tr><td>A<td>B<tr><td>1<td>2") << ab
                                       << Rows{{"1", "2"}};
        // Undeclared bytes that form valid UTF-8 are read as UTF-8. The next row holds bytes that
        // are not valid UTF-8, and those must fall back to windows-1252.
        QTest::newRow("utf-8 undeclared")
            << QByteArray("<table><tr><td>A<td>B<tr><td>\xC3\xA9<td>\xE2\x80\x9Cq\xE2\x80\x9D</table>") << ab
            << Rows{{QStringLiteral("é"), QStringLiteral("“q”")}};
        QTest::newRow("windows-1252 undeclared") << QByteArray("<table><tr><td>A<td>B<tr><td>\xE9<td>\x93q\x94</table>")
                                                 << ab << Rows{{QStringLiteral("é"), QStringLiteral("“q”")}};
        // A declared ISO-8859-1 is widened to windows-1252, so a byte in the C1 range comes out as
        // a windows-1252 character and not as a control code.
        QTest::newRow("latin-1 declared read as windows-1252")
            << QByteArray("<meta http-equiv=\"Content-Type\" content=\"text/html; "
                          "charset=ISO-8859-1\"><table><tr><td>A<td>B<tr><td>\xFC<td>\x93</table>")
            << ab << Rows{{QStringLiteral("ü"), QStringLiteral("“")}};
        QTest::newRow("ibm850 declared") << QByteArray(
            "<meta charset=\"ibm850\"><table><tr><td>A<td>B<tr><td>\x81<td>\x82</table>")
                                         << ab << Rows{{QStringLiteral("ü"), QStringLiteral("é")}};
        // An explicit utf-8 declaration wins over bytes that could pass for a single-byte
        // encoding.
        QTest::newRow("utf-8 declared over bytes that look single-byte")
            << QByteArray("<meta charset=utf-8><table><tr><td>A<td>B<tr><td>\xC3\xBC<td>x</table>") << ab
            << Rows{{QStringLiteral("ü"), "x"}};
        // An unrecognised charset name is ignored, and detection falls back to the content, which
        // here is valid UTF-8.
        QTest::newRow("unknown charset ignored")
            << QByteArray("<meta charset=\"x-no-such\"><table><tr><td>A<td>B<tr><td>\xC3\xBC<td>x</table>") << ab
            << Rows{{QStringLiteral("ü"), "x"}};
        // This page holds NUL bytes, which a QByteArray built from a plain C string would stop at.
        // It starts with a byte order mark, closes no tags and has one column titled A.
        QTest::newRow("utf-16 with bom") << literalBytes(
            "\xFF\xFE<\0t\0a\0b\0l\0e\0>\0<\0t\0r\0>\0<\0t\0d\0>\0A\0<\0t\0r\0>\0<\0t\0d\0>\0\xE9\0")
                                         << QStringList{"A"} << Rows{{QStringLiteral("é")}};
    }

    void tables()
    {
        QFETCH(QByteArray, page);
        QFETCH(QStringList, titles);
        QFETCH(Rows, rows);

        SourceOptions options;
        options.fileName = writeFile(page);
        HtmlReader reader;
        // When open fails, the reader's own message is printed, so the case shows why it failed.
        QVERIFY2(reader.open(options), qPrintable(reader.error().message));
        QCOMPARE(reader.columnTitles(), titles);
        QCOMPARE(readAllRows(reader), rows);
    }

    // Table names pair each 1-based position with the table's id, caption or summary in
    // parentheses. Opening without options.table reads the first table, and the caption text never
    // becomes a row.
    void severalTables()
    {
        const QByteArray page = "<h1>Page</h1><table id=\"first\"><tr><td>One</table><p>text</p>"
                                "<table><caption>Our partners</caption><tr><th>Two</th></tr><tr><td>x</td></tr></table>"
                                "<table summary=\"layout\"><tr><td>Three</table>";
        SourceOptions options;
        options.fileName = writeFile(page);
        HtmlReader reader;
        QVERIFY(reader.open(options));
        const QStringList names{"Table 1 (first)", "Table 2 (Our partners)", "Table 3 (layout)"};
        QCOMPARE(reader.tableNames(), names);
        QCOMPARE(reader.columnTitles(), QStringList{"One"});
        // A table is chosen by the exact string that tableNames listed, and each choice needs a
        // fresh reader.
        options.table = names.at(1);
        HtmlReader second;
        QVERIFY(second.open(options));
        QCOMPARE(second.columnTitles(), QStringList{"Two"});
        QCOMPARE(readAllRows(second), Rows{{"x"}});
        // A name that was not listed makes open fail with the Malformed kind, not a silent fall
        // back to the first table.
        options.table = QStringLiteral("Table 9");
        HtmlReader missing;
        QVERIFY(!missing.open(options));
        QCOMPARE(missing.error().kind, FormatError::Kind::Malformed);
    }

    // firstRow and lastRow count data rows from 1, after the title row N, and both ends are
    // inclusive: out of rows 1 to 4, the window 2..3 keeps "2" and "3".
    void rowWindow()
    {
        SourceOptions options;
        options.fileName = writeFile("<table><tr><td>N<tr><td>1<tr><td>2<tr><td>3<tr><td>4</table>");
        options.firstRow = 2;
        options.lastRow = 3;
        HtmlReader reader;
        QVERIFY(reader.open(options));
        QCOMPARE(readAllRows(reader), (Rows{{"2"}, {"3"}}));
    }

    // Elements nested as deep as the parser is let go are walked without recursion; a page
    // nested deeper is refused before it is parsed, with a message that says why.
    void deepNesting_data()
    {
        // The first row must stay within HtmlReader::MaxNesting even with the table's own elements
        // counted. The second row goes far beyond that limit.
        QTest::addColumn<int>("depth");
        QTest::addColumn<bool>("read");

        QTest::newRow("990 deep") << 990 << true;
        QTest::newRow("100,000 deep") << 100000 << false;
    }

    void deepNesting()
    {
        QFETCH(int, depth);
        QFETCH(bool, read);

        // The spans are never closed, so each one adds a level; the single title is A and the
        // single data cell must read "deep".
        QByteArray page = "<table><tr><td>A<tr><td>";
        for (int i = 0; i < depth; ++i)
            page += "<span>";
        page += "deep</table>";
        SourceOptions options;
        options.fileName = writeFile(page);
        HtmlReader reader;
        QCOMPARE(reader.open(options), read);
        if (read) {
            QCOMPARE(readAllRows(reader), Rows{{"deep"}});
        } else {
            // Refusal is reported as TooLarge, and the message must name the limit that was
            // passed.
            QCOMPARE(reader.error().kind, FormatError::Kind::TooLarge);
            QVERIFY2(reader.error().message.contains(
                         QStringLiteral("nests its elements more than %1 deep").arg(HtmlReader::MaxNesting)),
                qPrintable(reader.error().message));
        }
    }

    void failures_data()
    {
        QTest::addColumn<QByteArray>("page");
        QTest::addColumn<int>("kind");

        // An empty file, a page with no table and a table with no rows all report Empty. The
        // binary case puts bytes with NULs ahead of a table tag and must report Malformed, so a
        // stray tag inside binary data does not count as a table.
        QTest::newRow("empty") << QByteArray() << int(FormatError::Kind::Empty);
        QTest::newRow("no table") << QByteArray("<html><body><p>Nothing tabular</p></body></html>")
                                  << int(FormatError::Kind::Empty);
        QTest::newRow("table without rows") << QByteArray("<table></table>") << int(FormatError::Kind::Empty);
        QTest::newRow("binary") << literalBytes("\x89PNG\r\n\x1A\n\0\0\0\rIHDR<table>")
                                << int(FormatError::Kind::Malformed);
    }

    void failures()
    {
        QFETCH(QByteArray, page);
        QFETCH(int, kind);

        SourceOptions options;
        options.fileName = writeFile(page);
        HtmlReader reader;
        QVERIFY(!reader.open(options));
        QCOMPARE(int(reader.error().kind), kind);
        // Every failure message must name the file, so the user can tell which input was refused.
        QVERIFY2(reader.error().message.contains(QFileInfo(options.fileName).fileName()),
            qPrintable(reader.error().message));
    }
};

PELLWICK_TEST_GUILESS_MAIN(TestHtmlReader)
#include "tst_htmlreader.moc"

/*
 * Tests the .docx table reader. Small helpers (cell, para, run, row, table) build WordprocessingML
 * bodies, and each body is packed by OfficeFiles::document into a zip under one temporary folder.
 * DocxReader then opens the zip, and the test compares its column titles and every row it reads.
 * The first row of the chosen table gives the titles and later rows give the values, so most cases
 * begin with titles(). Data-driven cases cover how text is joined, spans, content controls and
 * nested tables. Other tests cover picking one of several tables, refusals and their error kind, a
 * zip without the document part, and a .doc with no converter on PATH.
 */
#include "formats/DocxReader.h"
#include "harness/TestMain.h"

#include "OfficeFiles.h"
#include "ReadAll.h"

#include <QTemporaryDir>
#include <QTest>

using Rows = QList<QStringList>;

class TestDocxReader : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    // Counts the files written so far. write pre-increments it, so files are named doc1.docx,
    // doc2.docx and so on, and no case overwrites another case's file.
    int m_files = 0;

    // Writes the zip into m_dir and returns its path. A failed write stops the whole run with
    // qFatal, because no case can go on without its file.
    QString write(const ZipWriter &zip, const QString &suffix = QStringLiteral("docx"))
    {
        const QString path = m_dir.filePath(QStringLiteral("doc%1.%2").arg(++m_files).arg(suffix));
        if (!zip.write(path))
            qFatal("cannot write the test document");
        return path;
    }

    // Adds a w:tcPr block only when properties are given, so cell(x, gridSpan) yields
    // <w:tc><w:tcPr>gridSpan</w:tcPr>x</w:tc> and cell(x) yields <w:tc>x</w:tc>.
    static QByteArray cell(const QByteArray &inside, const QByteArray &properties = {})
    {
        return "<w:tc>" + (properties.isEmpty() ? QByteArray() : "<w:tcPr>" + properties + "</w:tcPr>") + inside
            + "</w:tc>";
    }
    // Every paragraph carries a pPr block that no expected value contains, so each case also
    // checks that paragraph properties add no text.
    static QByteArray para(const QByteArray &runs)
    {
        return "<w:p><w:pPr><w:pStyle w:val=\"Normal\"/></w:pPr>" + runs + "</w:p>";
    }
    // Runs are bold and use xml:space="preserve"; the " ü " case relies on this to show that
    // leading and trailing spaces survive.
    static QByteArray run(const QByteArray &text)
    {
        return "<w:r><w:rPr><w:b/></w:rPr><w:t xml:space=\"preserve\">" + text + "</w:t></w:r>";
    }
    // Every row starts with a trPr block, and the expected rows show that it adds no cell.
    static QByteArray row(const QList<QByteArray> &cells)
    {
        QByteArray r = "<w:tr><w:trPr><w:cantSplit/></w:trPr>";
        for (const QByteArray &c : cells)
            r += c;
        return r + "</w:tr>";
    }
    // The grid always declares one column, whatever the table's width, so the column counts in the
    // results come from the cells and not from tblGrid.
    static QByteArray table(const QList<QByteArray> &rows)
    {
        QByteArray t = "<w:tbl><w:tblPr/><w:tblGrid><w:gridCol/></w:tblGrid>";
        for (const QByteArray &r : rows)
            t += r;
        return t + "</w:tbl>";
    }
    static QByteArray titles() { return row({cell(para(run("A"))), cell(para(run("B")))}); }

private slots:
    void cells_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<Rows>("rows");

        const QStringList ab{"A", "B"};
        // Runs in one paragraph join with nothing between them: "Caf" followed by "é “x”" reads as
        // "Café “x”".
        QTest::newRow("runs joined") << table(
            {titles(), row({cell(para(run("Caf") + run("é “x”"))), cell(para(run(" ü ")))})})
                                     << ab << Rows{{QStringLiteral("Café “x”"), QStringLiteral(" ü ")}};
        // The paragraphs of a cell join with a newline, and a cell holding only an empty paragraph
        // reads as an empty value.
        QTest::newRow("paragraphs as lines")
            << table({titles(), row({cell(para(run("one")) + para(run("two"))), cell(para(""))})}) << ab
            << Rows{{"one\ntwo", ""}};
        // Within one run, w:tab reads as a tab, w:br as a newline and w:noBreakHyphen as a plain
        // hyphen.
        QTest::newRow("tabs and breaks") << table({titles(),
            row({cell(para(run("a") + "<w:r><w:tab/><w:t>b</w:t><w:br/><w:t>c</w:t></w:r>")),
                cell(para("<w:r><w:t>x</w:t><w:noBreakHyphen/><w:t>y</w:t></w:r>"))})})
                                         << ab << Rows{{"a\tb\nc", "x-y"}};
        // Text under w:del and field instructions in instrText are dropped, and inserted runs are
        // kept, giving "kept+new" and "link".
        QTest::newRow("deleted text and field codes left out") << table({titles(),
            row({cell(para(run("kept")
                     + "<w:del><w:r><w:delText>gone</w:delText></w:r></w:del>"
                       "<w:ins><w:r><w:t>+new</w:t></w:r></w:ins>")),
                cell(para("<w:r><w:instrText>HYPERLINK \"x\"</w:instrText></w:r>" + run("link")))})})
                                                               << ab << Rows{{"kept+new", "link"}};
        // A cell spanning two grid columns puts its text in the first and leaves the second empty,
        // so "c" still lands in the third column: wide, "", c.
        QTest::newRow("grid span keeps columns in line")
            << table({row({cell(para(run("A"))), cell(para(run("B"))), cell(para(run("C")))}),
                   row({cell(para(run("wide")), "<w:gridSpan w:val=\"2\"/>"), cell(para(run("c")))})})
            << QStringList{"A", "B", "C"} << Rows{{"wide", "", "c"}};
        // gridBefore of 1 leaves one empty column before the row's first cell, so "b" reads under
        // title B.
        QTest::newRow("grid before") << table(
            {titles(), "<w:tr><w:trPr><w:gridBefore w:val=\"1\"/></w:trPr>" + cell(para(run("b"))) + "</w:tr>"})
                                     << ab << Rows{{"", "b"}};
        // A cell wrapped in sdt/sdtContent still counts as a cell of the row, in its own place.
        QTest::newRow("cells in content controls") << table({titles(),
            "<w:tr><w:sdt><w:sdtContent>" + cell(para(run("in"))) + "</w:sdtContent></w:sdt>" + cell(para(run("out")))
                + "</w:tr>"}) << ab << Rows{{"in", "out"}};
        // A table inside a cell adds no rows and no text to the outer table, so that cell reads
        // "outer" only.
        QTest::newRow("nested table read apart") << table({titles(),
            row({cell(para(run("outer")) + table({row({cell(para(run("inner")))})})), cell(para(run("b")))})})
                                                 << ab << Rows{{"outer", "b"}};
        QTest::newRow("text around the table ignored") << (para(run("Intro"))
            + table({titles(), row({cell(para(run("1"))), cell(para(run("2")))})}) + para(run("After")))
                                                       << ab << Rows{{"1", "2"}};
        // A row with fewer cells than titles is padded with empty values up to the number of
        // titles.
        QTest::newRow("short row padded") << table({titles(), row({cell(para(run("1")))})}) << ab << Rows{{"1", ""}};
    }

    void cells()
    {
        QFETCH(QByteArray, body);
        QFETCH(QStringList, titles);
        QFETCH(Rows, rows);

        SourceOptions options;
        options.fileName = write(OfficeFiles::document(body));
        DocxReader reader;
        QVERIFY2(reader.open(options), qPrintable(reader.error().message));
        QCOMPARE(reader.columnTitles(), titles);
        QCOMPARE(readAllRows(reader), rows);
    }

    // Tables are named "Table n (titles)" in document order. Without options.table the first table
    // is read; setting it to one of those names selects that table, whose own first row then gives
    // the titles.
    void severalTables()
    {
        const QByteArray body = table({titles(), row({cell(para(run("1"))), cell(para(run("2")))})})
            + para(run("between")) + table({row({cell(para(run("Other")))}), row({cell(para(run("x")))})});
        SourceOptions options;
        options.fileName = write(OfficeFiles::document(body));
        DocxReader first;
        QVERIFY(first.open(options));
        QCOMPARE(first.tableNames(), (QStringList{"Table 1 (A, B)", "Table 2 (Other)"}));
        QCOMPARE(readAllRows(first), (Rows{{"1", "2"}}));
        options.table = QStringLiteral("Table 2 (Other)");
        DocxReader second;
        QVERIFY(second.open(options));
        QCOMPARE(second.columnTitles(), QStringList{"Other"});
        QCOMPARE(readAllRows(second), Rows{{"x"}});
    }

    void failures_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("kind");

        // A body with no table, or a table with no rows, is Empty; XML that is cut short is
        // Malformed.
        QTest::newRow("no table") << para(run("just text")) << int(FormatError::Kind::Empty);
        QTest::newRow("table without rows") << table({}) << int(FormatError::Kind::Empty);
        QTest::newRow("damaged xml") << QByteArray("<w:tbl><w:tr>") << int(FormatError::Kind::Malformed);
    }

    void failures()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, kind);

        SourceOptions options;
        options.fileName = write(OfficeFiles::document(body));
        DocxReader reader;
        QVERIFY(!reader.open(options));
        QCOMPARE(int(reader.error().kind), kind);
        // Every refusal message names the file by its file name.
        QVERIFY2(reader.error().message.contains(QFileInfo(options.fileName).fileName()),
            qPrintable(reader.error().message));
    }

    // A zip holding only a spreadsheet part is Malformed, and the message names the missing
    // word/document.xml.
    void zipWithoutDocumentPart()
    {
        ZipWriter zip;
        zip.add("xl/workbook.xml", "<workbook/>");
        SourceOptions options;
        options.fileName = write(zip);
        DocxReader reader;
        QVERIFY(!reader.open(options));
        QCOMPARE(reader.error().kind, FormatError::Kind::Malformed);
        QVERIFY(reader.error().message.contains(QStringLiteral("word/document.xml")));
    }

    // Without LibreOffice on the path a .doc file gives the message that says what to do.
    void docWithoutConverter()
    {
        // PATH points at a folder that does not exist, so no converter can be found. It is
        // restored right after open and before any check, because a failed QVERIFY returns early
        // and would otherwise leave PATH changed.
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", m_dir.filePath(QStringLiteral("no-programs-here")).toLocal8Bit());
        SourceOptions options;
        options.fileName = QStringLiteral(PELLWICK_TEST_DATA "/transfer/partners-libreoffice.doc");
        DocxReader reader;
        const bool opened = reader.open(options);
        qputenv("PATH", path);
        QVERIFY(!opened);
        QCOMPARE(reader.error().kind, FormatError::Kind::MissingTool);
        QVERIFY(reader.error().message.contains(QStringLiteral("LibreOffice")));
        QVERIFY(reader.error().message.contains(QStringLiteral(".docx")));
        QVERIFY(reader.error().message.contains(QStringLiteral("partners-libreoffice.doc")));
    }
};

PELLWICK_TEST_GUILESS_MAIN(TestDocxReader)
#include "tst_docxreader.moc"

/*
 * Reads fixture files saved by office programs through makeSourceReader and checks that every
 * format gives the same titles and rows. reads runs one data row per file: it sets a delimiter
 * only for text files and compares table names, titles, all rows and the final error state.
 * readsChosenTable reopens each file that holds two tables with the second listed name and expects
 * a one-column table. Fixtures live in the transfer folder under PELLWICK_TEST_DATA.
 */
#include "formats/DocConverter.h"
#include "harness/TestMain.h"

#include "ReadAll.h"

#include <QDir>
#include <QTest>

using Rows = QList<QStringList>;

// Files written by office programs, read through the registry as the import wizard reads them.
class TestImportFixtures : public QObject
{
    Q_OBJECT

private:
    static QString fixture(const QString &name)
    {
        // PELLWICK_TEST_DATA must expand to a string literal, because it is joined to "/transfer"
        // by literal concatenation at compile time.
        return QDir(QStringLiteral(PELLWICK_TEST_DATA "/transfer")).filePath(name);
    }

    static QString memo()
    {
        // Twelve copies of a 54-character sentence plus a 16-character tail make 664 characters,
        // so a reader that cut long cells or lost non-ASCII text would fail.
        return QStringLiteral("This partner has linked to us since the first season. ").repeated(12)
            + QStringLiteral("End of memo é ü.");
    }

    static QStringList titles() { return {"Name", "URL", "Contact Name", "Notes", "Count", "Added"}; }

    // Values are compared as strings, so numbers and dates must come back exactly as written. The
    // second row covers quotes, a comma, an empty cell, an embedded newline and a decimal.
    static Rows rows()
    {
        return {{QStringLiteral("Café “Zürich”"), "cafe.example/links", QStringLiteral("Jürgen Müller"), memo(), "42",
                    "2024-03-05"},
            {"Quotes, \"and\" commas", "q.example", "", "first line\nsecond line", "3.5", "1999-12-31"}};
    }

private slots:
    void reads_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("delimiter");
        QTest::addColumn<QStringList>("tables");
        QTest::addColumn<Rows>("rows");

        const QStringList sheets{"Sites", "Second"};
        // Text files list no table names. The UTF-8 file is comma-separated and the windows-1252
        // file uses semicolons, so the delimiter column differs between them.
        QTest::newRow("csv utf-8") << int(TransferFormat::Text) << "sites-libreoffice-utf8.csv"
                                   << "," << QStringList() << rows();
        QTest::newRow("csv windows-1252") << int(TransferFormat::Text) << "sites-libreoffice-windows1252.csv"
                                          << ";" << QStringList() << rows();
        // The HTML fixture's tables are named by position only, with nothing in parentheses.
        QTest::newRow("html") << int(TransferFormat::HTML) << "sites-libreoffice.html"
                              << "" << QStringList{"Table 1", "Table 2"} << rows();
        QTest::newRow("spreadsheet xml") << int(TransferFormat::XML) << "sites-libreoffice-2003.xml"
                                         << "" << sheets << rows();
        QTest::newRow("xlsx libreoffice") << int(TransferFormat::XLS) << "sites-libreoffice.xlsx"
                                          << "" << sheets << rows();
        QTest::newRow("xlsx gnumeric") << int(TransferFormat::XLS) << "sites-gnumeric.xlsx"
                                       << "" << sheets << rows();
        // The word-processor fixtures add a row with a merged cell; the cell beside "Spanning two"
        // reads as empty.
        Rows wordRows = rows();
        wordRows.append({"Spanning two", "", "x", "y", "1", "2000-01-01"});
        // Word-processor tables are named by position followed by their first row's titles in
        // parentheses.
        const QStringList wordTables{"Table 1 (Name, URL, Contact Name, Notes, Count, Added)", "Table 2 (Other)"};
        QTest::newRow("docx") << int(TransferFormat::Word) << "partners-libreoffice.docx"
                              << "" << wordTables << wordRows;
        QTest::newRow("doc") << int(TransferFormat::Word) << "partners-libreoffice.doc"
                             << "" << wordTables << wordRows;
    }

    void reads()
    {
        QFETCH(int, format);
        QFETCH(QString, file);
        QFETCH(QString, delimiter);
        QFETCH(QStringList, tables);
        QFETCH(Rows, rows);

        // A .doc file is read through an outside converter, so the case is skipped when
        // converterProgram finds none.
        if (file.endsWith(QLatin1String(".doc")) && DocConverter::converterProgram().isEmpty())
            QSKIP("Reading a .doc file needs LibreOffice, which is not installed here.");
        SourceOptions options;
        options.fileName = fixture(file);
        if (!delimiter.isEmpty())
            options.text.delimiter = delimiter.at(0);
        options.text.recordSeparator = TextLayout::RecordSeparator::Any;
        const std::unique_ptr<SourceReader> reader = makeSourceReader(TransferFormat(format), options.fileName);
        QVERIFY(reader);
        QVERIFY2(reader->open(options), qPrintable(reader->error().message));
        QCOMPARE(reader->tableNames(), tables);
        QCOMPARE(reader->columnTitles(), titles());
        QCOMPARE(readAllRows(*reader), rows);
        // Error must still be clear after every row has been read, so the reader did not record a
        // problem partway through.
        QVERIFY2(!reader->error(), qPrintable(reader->error().message));
    }

    // The second table or sheet of each multi-table file, chosen by the name the reader listed.
    void readsChosenTable_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("file");

        QTest::newRow("html") << int(TransferFormat::HTML) << "sites-libreoffice.html";
        QTest::newRow("spreadsheet xml") << int(TransferFormat::XML) << "sites-libreoffice-2003.xml";
        QTest::newRow("xlsx libreoffice") << int(TransferFormat::XLS) << "sites-libreoffice.xlsx";
        QTest::newRow("xlsx gnumeric") << int(TransferFormat::XLS) << "sites-gnumeric.xlsx";
        QTest::newRow("docx") << int(TransferFormat::Word) << "partners-libreoffice.docx";
    }

    // The first open only lists the names. A fresh reader then opens with options.table set to the
    // second name, whose title is "Other" and whose single data row is "élan".
    void readsChosenTable()
    {
        QFETCH(int, format);
        QFETCH(QString, file);

        SourceOptions options;
        options.fileName = fixture(file);
        std::unique_ptr<SourceReader> reader = makeSourceReader(TransferFormat(format), options.fileName);
        QVERIFY(reader->open(options));
        const QStringList names = reader->tableNames();
        QCOMPARE(names.size(), 2);
        options.table = names.at(1);
        reader = makeSourceReader(TransferFormat(format), options.fileName);
        QVERIFY2(reader->open(options), qPrintable(reader->error().message));
        QCOMPARE(reader->columnTitles(), QStringList{"Other"});
        QCOMPARE(readAllRows(*reader), Rows{{QStringLiteral("élan")}});
    }
};

PELLWICK_TEST_GUILESS_MAIN(TestImportFixtures)
#include "tst_importfixtures.moc"

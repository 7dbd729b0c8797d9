/*
 * Checks the Word target through files that the office suite or Python can read. initTestCase
 * writes every shared case to a numbered .docx and converts them all to text in one run;
 * officeReadsEveryValue then compares each case's lines with the expected cells. Other tests look
 * inside document.xml for the bold, repeating title row and for landscape pages. They also check
 * that a .doc target becomes an OLE2 file when the suite is present and a .docx with a notice when
 * it is not, and that no other file is left.
 */
#include "harness/TestMain.h"

#include "WriterCases.h"

using namespace WriterCases;

// The Word documents, read back by the office suite (LibreOffice Writer run headless), which
// turns the table into text: one line per cell, line breaks inside a cell as further lines.
class TestWordDocumentWriter : public QObject
{
    Q_OBJECT

private:
    // LibreOffice's export filter for plain text written as UTF-8, used for both the single and
    // the batch conversion.
    static QString textFilter() { return QStringLiteral("txt:Text (encoded):UTF8"); }

    // Converts one document into a temporary folder. officeConvert gives the path of the text
    // file, or an empty string when conversion failed, which yields an empty list and a failed
    // comparison.
    static QStringList officeText(const QString &fileName)
    {
        QTemporaryDir out;
        const QString text = officeConvert(fileName, textFilter(), QStringLiteral("txt"), out.path());
        return text.isEmpty() ? QStringList() : textLines(text);
    }

    // The argument is the path of a converted text file; a file that will not open gives an empty
    // list.
    static QStringList textLines(const QString &text)
    {
        QFile file(text);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QString all = QString::fromUtf8(file.readAll());
        // A leading byte order mark is removed so that the first cell compares equal.
        if (all.startsWith(QChar(0xFEFF)))
            all.remove(0, 1);
        // CRLF is folded to LF before splitting, so a line ending never leaves a stray CR on a
        // cell.
        all.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        QStringList lines = all.split(QLatin1Char('\n'));
        // The text ends with the line break after the last cell and the empty paragraph that
        // closes the document.
        for (int i = 0; i < 2 && !lines.isEmpty() && lines.last().isEmpty(); ++i)
            lines.removeLast();
        return lines;
    }

    // The expected lines are the expected sheet's cells in row order, each cell split at its line
    // breaks, as the converted text shows them.
    static QStringList expectedText(const Rows &rows)
    {
        QStringList lines;
        for (const QStringList &row : expectedSheet(columns(rows), rows)) {
            for (const QString &cell : row)
                lines += cell.split(QLatin1Char('\n'));
        }
        return lines;
    }

    // Reads one member of the .docx zip archive with Python's zipfile module. A null result
    // becomes a null string, so the later contains checks fail.
    static QString part(const QString &fileName, const QString &name)
    {
        const QString script = QStringLiteral(
            "import zipfile, sys\nsys.stdout.write(zipfile.ZipFile(sys.argv[1]).read(sys.argv[2]).decode())");
        const QByteArray out = run(QStringLiteral("python3"), {QStringLiteral("-c"), script, fileName, name});
        return out.isNull() ? QString() : QString::fromUtf8(out);
    }

    // Holds every case's document and the text folder from initTestCase until the test object is
    // destroyed, so later slots can read them.
    QTemporaryDir m_cases;
    QStringList m_failures; // per case: the writer's message, empty when it wrote the file
    // Each writer's notice, by case index, like m_failures.
    QStringList m_notices;
    // Stays false when the office suite is missing or the batch conversion failed.
    bool m_converted = false;

private slots:
    // Every case's document is written first and converted in one start of the office suite.
    void initTestCase()
    {
        QStringList files;
        for (const Case &c : cases()) {
            // The index in the name is the number of files already written, so case N is
            // caseN.docx and its text is text/caseN.txt.
            const QString file = m_cases.filePath(QStringLiteral("case%1.docx").arg(files.size()));
            bool ok = false;
            // A failed write is recorded rather than checked, so every case still takes its slot
            // and the indexes stay aligned.
            const auto writer = write(TransferFormat::Word, file, c.rows, {}, &ok);
            m_failures.append(ok ? QString() : writer->error().message);
            m_notices.append(writer->notice());
            files.append(file);
        }
        if (haveOffice())
            m_converted = officeConvert(files, textFilter(), m_cases.filePath(QStringLiteral("text")));
    }

    void officeReadsEveryValue_data() { addCases(); }
    void officeReadsEveryValue()
    {
        QFETCH(Rows, rows);
        QFETCH(int, index);
        // Write failures and notices are checked before the test may skip, so they are caught even
        // without the office suite.
        QVERIFY2(m_failures.at(index).isEmpty(), qPrintable(m_failures.at(index)));
        QVERIFY(m_notices.at(index).isEmpty());
        if (!haveOffice())
            QSKIP("LibreOffice (soffice) is not installed (Debian: libreoffice-writer-nogui)");
        QVERIFY(m_converted);
        QCOMPARE(textLines(m_cases.filePath(QStringLiteral("text/case%1.txt").arg(index))), expectedText(rows));
    }

    void nothingButTheDocumentIsLeft()
    {
        QTemporaryDir dir;
        QVERIFY(write(TransferFormat::Word, dir.filePath(QStringLiteral("sites.docx")), plainRows())->error().kind
            == FormatError::Kind::None);
        QCOMPARE(filesIn(dir.path()), QStringList({QStringLiteral("sites.docx")}));
    }

    void titleRowIsBoldAndRepeatsAndWideTablesTurnThePage_data()
    {
        QTest::addColumn<int>("columnCount");
        QTest::addColumn<bool>("landscape");
        QTest::newRow("three columns fit upright") << 3 << false;
        QTest::newRow("eleven columns need landscape") << 11 << true;
    }
    void titleRowIsBoldAndRepeatsAndWideTablesTurnThePage()
    {
        QFETCH(int, columnCount);
        QFETCH(bool, landscape);
        if (QStandardPaths::findExecutable(QStringLiteral("python3")).isEmpty())
            QSKIP("python3 is not installed");
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("sites.docx"));
        Rows rows = plainRows();
        // Each row and the column list are cut to the same first columnCount columns.
        for (QVariantList &row : rows)
            row = row.mid(0, columnCount);
        QVERIFY(write(TransferFormat::Word, file, rows, columns(plainRows()).mid(0, columnCount))->error().kind
            == FormatError::Kind::None);
        const QString document = part(file, QStringLiteral("word/document.xml"));
        // The title row is marked as a repeating header and its Name run is bold; the count of 1
        // shows that no data row is marked as well.
        QVERIFY(document.contains(QStringLiteral("<w:trPr><w:tblHeader/>")));
        QVERIFY(document.contains(QStringLiteral("<w:rPr><w:b/></w:rPr><w:t xml:space=\"preserve\">Name</w:t>")));
        QCOMPARE(document.count(QStringLiteral("<w:tblHeader/>")), 1);
        // Landscape appears for the eleven-column table and never for the three-column one.
        QCOMPARE(document.contains(QStringLiteral("w:orient=\"landscape\"")), landscape);
    }

    void docTargetIsConvertedByTheOfficeSuite()
    {
        if (!haveOffice())
            QSKIP("LibreOffice (soffice) is not installed (Debian: libreoffice-writer-nogui)");
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("sites.doc"));
        bool ok = false;
        const auto writer = write(TransferFormat::Word, file, nonAsciiRows(), {}, &ok);
        QVERIFY2(ok, qPrintable(writer->error().message));
        QVERIFY(writer->notice().isEmpty());
        // Only sites.doc remains, so no intermediate .docx is left behind.
        QCOMPARE(filesIn(dir.path()), QStringList({QStringLiteral("sites.doc")}));
        QFile doc(file);
        QVERIFY(doc.open(QIODevice::ReadOnly));
        QCOMPARE(doc.read(4), QByteArray("\xD0\xCF\x11\xE0")); // an OLE2 compound file, Word 97's container
        doc.close();
        QCOMPARE(officeText(file), expectedText(nonAsciiRows()));
    }

    void docTargetWithoutOfficeSuiteBecomesDocxAndSaysSo()
    {
        QTemporaryDir dir;
        QTemporaryDir emptyPath;
        const QByteArray path = qgetenv("PATH");
        // With PATH pointing at an empty folder, no office executable can be found. PATH is
        // restored straight after the write, before any QVERIFY can return early and leave it
        // empty for later tests.
        qputenv("PATH", QFile::encodeName(emptyPath.path()));
        bool ok = false;
        const auto writer
            = write(TransferFormat::Word, dir.filePath(QStringLiteral("sites.doc")), plainRows(), {}, &ok);
        qputenv("PATH", path);
        QVERIFY2(ok, qPrintable(writer->error().message));
        // The target becomes sites.docx instead of sites.doc, the notice names it, and the "PK" at
        // its start marks a zip archive.
        QCOMPARE(filesIn(dir.path()), QStringList({QStringLiteral("sites.docx")}));
        QVERIFY2(writer->notice().contains(QStringLiteral("sites.docx")), qPrintable(writer->notice()));
        QFile docx(dir.filePath(QStringLiteral("sites.docx")));
        QVERIFY(docx.open(QIODevice::ReadOnly));
        QCOMPARE(docx.read(2), QByteArray("PK"));
    }

    void readOnlyFolderIsNamedAndNothingIsLeft()
    {
        checkReadOnlyFolderRefused(TransferFormat::Word, QStringLiteral("sites.docx"));
    }
};

PELLWICK_TEST_GUILESS_MAIN(TestWordDocumentWriter)
#include "tst_worddocumentwriter.moc"

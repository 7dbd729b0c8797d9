/*
 * Checks that withIndefiniteArticle picks "a" or "an" by how the noun's first word sounds. It also
 * checks that XlsxReader and DocxReader use that wording in the error they give for a file that is
 * not a zip archive.
 */
#include "formats/DocxReader.h"
#include "formats/IndefiniteArticle.h"
#include "formats/XlsxReader.h"
#include "harness/TestMain.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// Messages that name a kind of file put the right article before it: "not an Excel workbook".
class TestIndefiniteArticle : public QObject
{
    Q_OBJECT

private slots:
    void articleFollowsTheSound_data();
    void articleFollowsTheSound();
    void readersNameTheKindOfFile_data();
    void readersNameTheKindOfFile();
};

// Lower-case words go by their first letter. A word in capitals is spelt out letter by letter, so
// X, S and H take "an" and D takes "a". One capital followed by small letters is read as a word,
// and an empty noun returns an empty string with no article.
void TestIndefiniteArticle::articleFollowsTheSound_data()
{
    QTest::addColumn<QString>("noun");
    QTest::addColumn<QString>("expected");
    QTest::newRow("vowel") << "Excel workbook"
                           << "an Excel workbook";
    QTest::newRow("consonant") << "Word document"
                               << "a Word document";
    QTest::newRow("small letters") << "open document"
                                   << "an open document";
    QTest::newRow("spelt, vowel sound") << "XML file"
                                        << "an XML file";
    QTest::newRow("spelt, S") << "SQL script"
                              << "an SQL script";
    QTest::newRow("spelt, consonant sound") << "DIF file"
                                            << "a DIF file";
    QTest::newRow("spelt, H") << "HTML page"
                              << "an HTML page";
    QTest::newRow("one capital letter is a word") << "Paradox table"
                                                  << "a Paradox table";
    QTest::newRow("empty") << ""
                           << "";
}

void TestIndefiniteArticle::articleFollowsTheSound()
{
    QFETCH(QString, noun);
    QFETCH(QString, expected);
    QCOMPARE(withIndefiniteArticle(noun), expected);
}

void TestIndefiniteArticle::readersNameTheKindOfFile_data()
{
    QTest::addColumn<bool>("workbook");
    QTest::addColumn<QString>("wording");
    QTest::newRow("xlsx") << true << "The file is not an Excel workbook (it is not a zip file).";
    QTest::newRow("docx") << false << "The file is not a Word document (it is not a zip file).";
}

// CSV text is saved under an .xlsx or .docx name, so the reader meets a file whose extension fits
// but whose content is not a zip archive.
void TestIndefiniteArticle::readersNameTheKindOfFile()
{
    QFETCH(bool, workbook);
    QFETCH(QString, wording);
    QTemporaryDir dir;
    const QString path = dir.filePath(workbook ? QStringLiteral("partners.xlsx") : QStringLiteral("partners.docx"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("Name,URL\r\nalpha,alpha.example\r\n");
    file.close();
    std::unique_ptr<SourceReader> reader;
    if (workbook)
        reader = std::make_unique<XlsxReader>();
    else
        reader = std::make_unique<DocxReader>();
    SourceOptions options;
    options.fileName = path;
    QVERIFY(!reader->open(options));
    // Only the end of the message is fixed; whatever text comes before it is not checked.
    QVERIFY2(reader->error().message.endsWith(wording), qPrintable(reader->error().message));
}

PELLWICK_TEST_MAIN(TestIndefiniteArticle)
#include "tst_indefinitearticle.moc"

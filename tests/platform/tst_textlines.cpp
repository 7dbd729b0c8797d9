/*
 * Tests TextLines. split breaks text at CR LF, lone LF or lone CR and drops a final break, and
 * join ends every line with CR LF. readFile and writeFile carry the same rules through files: a
 * write replaces an older file whole, reading skips a byte order mark, and a file that cannot be
 * read or written is named in the PlatformError thrown. The two helpers in the anonymous namespace
 * work on raw bytes, so the tests see exactly what is on disk.
 */
#include "harness/TestMain.h"
#include "platform/Errors.h"
#include "platform/TextLines.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Returns a marker instead of failing, so a comparison against it shows that the file could not be
// opened.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return "<unreadable>";
    return file.readAll();
}

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // QVERIFY and QCOMPARE return only from this helper, not from the calling test: a failed write
    // is recorded, but the caller goes on running.
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

} // namespace

class TestTextLines : public QObject
{
    Q_OBJECT

private slots:
    void split_data();
    void split();
    void join_data();
    void join();
    void writeThenReadKeepsTheLines_data();
    void writeThenReadKeepsTheLines();
    void readAcceptsEveryLineEnding();
    void readSkipsAByteOrderMark();
    void readingAMissingFileNamesIt();
    void writingWhereNoFileCanBeMadeNamesItAndKeepsTheOldFile();
    void writingIntoAMissingFolderNamesTheFile();
};

void TestTextLines::split_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("lines");

    // An empty text gives no lines at all, while a lone CR LF gives one empty line; join mirrors
    // this so that the two round-trip.
    QTest::newRow("empty") << QString() << QStringList();
    QTest::newRow("one line without break") << "abc" << QStringList{"abc"};
    QTest::newRow("one line with CR LF") << "abc\r\n" << QStringList{"abc"};
    QTest::newRow("only CR LF") << "\r\n" << QStringList{""};
    QTest::newRow("two breaks") << "\r\n\r\n" << QStringList{"", ""};
    QTest::newRow("CR LF between") << "a\r\nb" << QStringList{"a", "b"};
    QTest::newRow("lone LF") << "a\nb\n" << QStringList{"a", "b"};
    QTest::newRow("lone CR") << "a\rb\r" << QStringList{"a", "b"};
    // Only CR followed by LF is one break. LF then CR counts as two, hence the empty line between
    // a and b; CR CR LF is likewise a lone CR and then a CR LF.
    QTest::newRow("LF CR is two breaks") << "a\n\rb" << QStringList{"a", "", "b"};
    QTest::newRow("CR CR LF") << "a\r\r\nb" << QStringList{"a", "", "b"};
    QTest::newRow("mixed") << "a\r\nb\nc\rd" << QStringList{"a", "b", "c", "d"};
    QTest::newRow("blank line kept inside") << "a\r\n\r\nb\r\n" << QStringList{"a", "", "b"};
    QTest::newRow("trailing blank line") << "a\r\n\r\n" << QStringList{"a", ""};
    QTest::newRow("spaces kept") << "  a  \r\n\tb" << QStringList{"  a  ", "\tb"};
    QTest::newRow("unicode") << QString::fromUtf8("r\xC3\xA9sum\xC3\xA9\n\xE2\x82\xAC")
                             << QStringList{
                                    QString::fromUtf8("r\xC3\xA9sum\xC3\xA9"), QString::fromUtf8("\xE2\x82\xAC")};
}

void TestTextLines::split()
{
    QFETCH(QString, text);
    QFETCH(QStringList, lines);
    QCOMPARE(TextLines::split(text), lines);
}

void TestTextLines::join_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("text");

    QTest::newRow("none") << QStringList() << QString();
    QTest::newRow("one empty line") << QStringList{""} << "\r\n";
    QTest::newRow("one line") << QStringList{"abc"} << "abc\r\n";
    QTest::newRow("three lines") << QStringList{"a", "", "c"} << "a\r\n\r\nc\r\n";
}

void TestTextLines::join()
{
    QFETCH(QStringList, lines);
    QFETCH(QString, text);
    QCOMPARE(TextLines::join(lines), text);
    // Splitting the joined text must give the lines back, including a single empty line, which
    // join writes as a bare CR LF.
    QCOMPARE(TextLines::split(TextLines::join(lines)), lines);
}

void TestTextLines::writeThenReadKeepsTheLines_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QByteArray>("bytes");

    // No lines write an empty file, not a lone break, and UTF-8 text is written without a byte
    // order mark in front of it.
    QTest::newRow("none: empty file") << QStringList() << QByteArray();
    QTest::newRow("one empty line: CR LF only") << QStringList{""} << QByteArray("\r\n");
    QTest::newRow("html") << QStringList{"<a href=\"http://www.mysite.com/\">", "My site</a>"}
                          << QByteArray("<a href=\"http://www.mysite.com/\">\r\nMy site</a>\r\n");
    QTest::newRow("utf-8 without mark") << QStringList{QString::fromUtf8("caf\xC3\xA9 \xE2\x82\xAC")}
                                        << QByteArray("caf\xC3\xA9 \xE2\x82\xAC\r\n");
}

void TestTextLines::writeThenReadKeepsTheLines()
{
    QFETCH(QStringList, lines);
    QFETCH(QByteArray, bytes);

    QTemporaryDir dir;
    const QString path = dir.filePath("lines.txt");
    // Starts from a longer file, so a write that only overwrote the start and left the old tail
    // behind would show in the byte comparison.
    writeBytes(path, "an older, longer file that must be replaced whole\r\n\r\n\r\n");
    TextLines::writeFile(path, lines);
    QCOMPARE(fileBytes(path), bytes);
    QCOMPARE(TextLines::readFile(path), lines);
}

void TestTextLines::readAcceptsEveryLineEnding()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("hand-made.txt");
    writeBytes(path, "first\nsecond\rthird\r\nfourth");
    QCOMPARE(TextLines::readFile(path), (QStringList{"first", "second", "third", "fourth"}));
}

void TestTextLines::readSkipsAByteOrderMark()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("marked.txt");
    // The three bytes before the text are the UTF-8 byte order mark, which must not stay in the
    // first line as a character.
    writeBytes(path, "\xEF\xBB\xBFmysite.com\r\n");
    QCOMPARE(TextLines::readFile(path), QStringList{"mysite.com"});
}

void TestTextLines::readingAMissingFileNamesIt()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("short.txt");
    try {
        TextLines::readFile(path);
        QFAIL("a missing file was read");
    } catch (const PlatformError &error) {
        // The path is looked for in native separators, so on Windows the message must carry
        // backslashes.
        QVERIFY2(error.message().contains(QDir::toNativeSeparators(path)), qPrintable(error.message()));
    }
}

void TestTextLines::writingWhereNoFileCanBeMadeNamesItAndKeepsTheOldFile()
{
    // A folder in the file's place cannot be replaced by a file.
    QTemporaryDir dir;
    const QString path = dir.filePath("long.txt");
    QVERIFY(QDir(dir.path()).mkdir("long.txt"));
    try {
        TextLines::writeFile(path, {"line"});
        QFAIL("a folder was overwritten");
    } catch (const PlatformError &error) {
        QVERIFY2(error.message().contains(QDir::toNativeSeparators(path)), qPrintable(error.message()));
    }
    // The folder still stands, so the failed write left what was there in place.
    QVERIFY(QFileInfo(path).isDir());
    // No scratch copy is left behind.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList());
}

void TestTextLines::writingIntoAMissingFolderNamesTheFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("no such folder/short.txt");
    try {
        TextLines::writeFile(path, {"line"});
        QFAIL("a file was written into a missing folder");
    } catch (const PlatformError &error) {
        QVERIFY2(error.message().contains(QDir::toNativeSeparators(path)), qPrintable(error.message()));
    }
    // No file appears at the path after the failed write.
    QVERIFY(!QFileInfo::exists(path));
}

PELLWICK_TEST_GUILESS_MAIN(TestTextLines)
#include "tst_textlines.moc"

/*
 * Puts every reader listed in Fixtures against damaged input: a missing file, an empty one, random
 * bytes of several sizes, prefixes of a real file, and copies with a few bytes changed. Each data
 * function adds one row per fixture index. Each test looks that fixture up, writes its damaged
 * copy into a temporary directory and reads it with readAll. The random input comes from
 * generators seeded by the fixture index, so every run repeats the same bytes.
 */
#include "harness/TestMain.h"

#include "BinaryReaderSupport.h"

#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

using namespace BinaryReaderSupport;

// Every binary reader against missing, empty, cut and scrambled copies of real files: each
// either reads or refuses with a message naming the file, and never crashes or hangs (the
// sanitizer build runs these too).
class TestBinaryReaderDamage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void missingAndEmpty_data();
    void missingAndEmpty();
    void randomJunk_data();
    void randomJunk();
    void everyCut_data();
    void everyCut();
    void scrambledBytes_data();
    void scrambledBytes();

private:
    void addFixtures();
    QTemporaryDir m_dir;
};

namespace {

// One real file per reader to damage, found through dataPath; name becomes the test row's name.
struct Fixture
{
    const char *name;
    TransferFormat format;
    const char *file;
    const char *companion; // a memo file that travels with the table, or null
};

const Fixture Fixtures[] = {
    {"dBase", TransferFormat::DBase, "partners-libreoffice.dbf", "partners-libreoffice.dbt"},
    {"Paradox", TransferFormat::Paradox, "partners-pxlib.db", "partners-pxlib.mb"},
    {"Paradox without memos", TransferFormat::Paradox, "partners-gnumeric.db", nullptr},
    {"xls BIFF8", TransferFormat::XLS, "partners-gnumeric-biff8.xls", nullptr},
    {"xls BIFF5", TransferFormat::XLS, "partners-gnumeric-biff5.xls", nullptr},
    {"Lotus", TransferFormat::WKS, "partners-lotus.wk1", nullptr},
    {"Quattro", TransferFormat::Quattro, "partners-quattro.wq1", nullptr},
};

// Gives the extension, e.g. "dbf" for partners-libreoffice.dbf, so that each damaged copy keeps
// its fixture's suffix.
QString suffixOf(const char *file)
{
    return QFileInfo(QString::fromLatin1(file)).suffix();
}

// The message must also run past "path: ", so an error that gives nothing after the file name
// fails.
void expectNamedError(const Table &table, const QString &path)
{
    QVERIFY(table.error.kind != FormatError::Kind::None);
    QVERIFY2(table.error.message.startsWith(QDir::toNativeSeparators(path) + QStringLiteral(": ")),
        qPrintable(table.error.message));
    QVERIFY(table.error.message.size() > QDir::toNativeSeparators(path).size() + 2);
}

// A damaged copy may still read (a cut in the last record's padding, a changed letter), but
// whatever it gives must hold together; a failure must name the file.
void expectReadOrNamedError(const Table &table, const QString &path)
{
    // A table carrying an error is judged only by its message; opened and the row widths are
    // checked only when no error came back.
    if (table.error) {
        expectNamedError(table, path);
        return;
    }
    QVERIFY(table.opened);
    for (const QStringList &row : table.rows)
        QCOMPARE(row.size(), table.titles.size());
}

} // namespace

void TestBinaryReaderDamage::initTestCase()
{
    QVERIFY(m_dir.isValid());
}

void TestBinaryReaderDamage::addFixtures()
{
    QTest::addColumn<int>("fixture");
    for (int i = 0; i < int(std::size(Fixtures)); ++i)
        QTest::newRow(Fixtures[i].name) << i;
}

void TestBinaryReaderDamage::missingAndEmpty_data()
{
    addFixtures();
}

void TestBinaryReaderDamage::missingAndEmpty()
{
    QFETCH(int, fixture);
    const Fixture &f = Fixtures[fixture];

    // Nothing in the test case creates a file named missing.*, so opening must fail with
    // CannotOpen.
    const QString missing = m_dir.filePath(QStringLiteral("missing.") + suffixOf(f.file));
    Table table = readAll(f.format, missing);
    QCOMPARE(table.error.kind, FormatError::Kind::CannotOpen);
    expectNamedError(table, missing);

    const QString empty = m_dir.filePath(QStringLiteral("empty.") + suffixOf(f.file));
    QVERIFY(writeFile(empty, {}));
    table = readAll(f.format, empty);
    QCOMPARE(table.error.kind, FormatError::Kind::Empty);
    expectNamedError(table, empty);
}

void TestBinaryReaderDamage::randomJunk_data()
{
    addFixtures();
}

void TestBinaryReaderDamage::randomJunk()
{
    QFETCH(int, fixture);
    const Fixture &f = Fixtures[fixture];

    // The seed is the index plus one, so each fixture gets its own bytes and a failure repeats on
    // the next run.
    QRandomGenerator random(quint32(fixture) + 1);
    for (const int size : {1, 7, 100, 600, 5000, 70000}) {
        QByteArray junk(size, '\0');
        for (char &byte : junk)
            byte = char(random.bounded(256));
        const QString path = m_dir.filePath(QStringLiteral("junk.") + suffixOf(f.file));
        QVERIFY(writeFile(path, junk));
        const Table table = readAll(f.format, path);
        QVERIFY(!table.opened);
        expectNamedError(table, path);
    }
}

void TestBinaryReaderDamage::everyCut_data()
{
    addFixtures();
}

void TestBinaryReaderDamage::everyCut()
{
    QFETCH(int, fixture);
    const Fixture &f = Fixtures[fixture];

    const QByteArray whole = fileBytes(dataPath(QString::fromLatin1(f.file)));
    QVERIFY(!whole.isEmpty());
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("cut.") + suffixOf(f.file));
    // The memo file is copied once, whole, under the same base name as the cut table, so only the
    // table is damaged here.
    if (f.companion)
        QVERIFY(QFile::copy(
            dataPath(QString::fromLatin1(f.companion)), dir.filePath(QStringLiteral("cut.") + suffixOf(f.companion))));
    // This gives about 97 cut lengths per file. For example, a 9700-byte file gives step 100 and
    // lengths 1, 101, …, 9601. Files under 97 bytes step by one, and the whole length is never
    // tried.
    const int step = qMax(1, int(whole.size() / 97));
    int refused = 0;
    for (int length = 1; length < whole.size(); length += step) {
        QVERIFY(writeFile(path, whole.left(length)));
        const Table table = readAll(f.format, path);
        expectReadOrNamedError(table, path);
        // Cuts that still read are allowed; only the count of refusals is kept, for the check
        // after the loop.
        refused += table.error ? 1 : 0;
    }
    // Most cuts lose records or structure the reader must notice.
    QVERIFY2(refused > 0, "no cut was refused");
}

void TestBinaryReaderDamage::scrambledBytes_data()
{
    addFixtures();
}

void TestBinaryReaderDamage::scrambledBytes()
{
    QFETCH(int, fixture);
    const Fixture &f = Fixtures[fixture];

    const QByteArray whole = fileBytes(dataPath(QString::fromLatin1(f.file)));
    const QByteArray companion = f.companion ? fileBytes(dataPath(QString::fromLatin1(f.companion))) : QByteArray();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("scrambled.") + suffixOf(f.file));
    const QString companionPath
        = f.companion ? dir.filePath(QStringLiteral("scrambled.") + suffixOf(f.companion)) : QString();
    QRandomGenerator random(1000 + quint32(fixture));
    for (int round = 0; round < 150; ++round) {
        // Scramble either the table or its memo file, a few bytes at a time, mostly near the
        // front where the headers and pointers live.
        QByteArray table = whole;
        // Both copies start from the originals each round, so damage never piles up across rounds.
        QByteArray memos = companion;
        // With a memo file, rounds 2, 5, 8, … damage the memos and the others damage the table;
        // without one, the table is damaged every round.
        QByteArray &target = (!memos.isEmpty() && round % 3 == 2) ? memos : table;
        const int changes = 1 + int(random.bounded(8));
        for (int i = 0; i < changes; ++i) {
            // Half the changes land in the first 4096 bytes (or anywhere, in a shorter file); the
            // rest land anywhere. With bounded(8) above, 1 to 8 bytes change.
            const int span = random.bounded(2) ? qMin<int>(int(target.size()), 4096) : int(target.size());
            target[random.bounded(span)] = char(random.bounded(256));
        }
        QVERIFY(writeFile(path, table));
        if (!companionPath.isEmpty())
            QVERIFY(writeFile(companionPath, memos));
        expectReadOrNamedError(readAll(f.format, path), path);
    }
}

PELLWICK_TEST_GUILESS_MAIN(TestBinaryReaderDamage)
#include "tst_binaryreaderdamage.moc"

/*
 * Checks the Access reader in two ways: against a real database named by PELLWICK_TEST_MDB, and
 * against byte strings that are not a whole database. Each of those byte strings must be refused
 * with a given error kind. The refusal cases are built in the data function from one four-page
 * buffer, which is then cut or altered. Each case is written to a temporary file and read through
 * readAll.
 */
#include "harness/TestMain.h"

#include "BinaryReaderSupport.h"

#include <QTemporaryDir>
#include <QTest>

using namespace BinaryReaderSupport;

// No program on the build machines writes an Access database, so the reading of a real one
// runs when a database is named in PELLWICK_TEST_MDB; the checks of damaged files always run.
class TestAccessReader : public QObject
{
    Q_OBJECT

private slots:
    void readsTheDatabaseNamedInTheEnvironment();
    void refusesOtherFiles_data();
    void refusesOtherFiles();
};

void TestAccessReader::readsTheDatabaseNamedInTheEnvironment()
{
    // An unset or empty variable skips the test instead of failing it, so builds without a
    // database still pass.
    const QString path = qEnvironmentVariable("PELLWICK_TEST_MDB");
    if (path.isEmpty())
        QSKIP("PELLWICK_TEST_MDB names no Access database (no program here writes one)");
    auto reader = makeSourceReader(TransferFormat::Access, path);
    SourceOptions options;
    options.fileName = path;
    QVERIFY2(reader->open(options), qPrintable(reader->error().message));
    const QStringList tables = reader->tableNames();
    QVERIFY(!tables.isEmpty());
    for (const QString &table : tables) {
        QVERIFY(!table.startsWith(QLatin1String("MSys"))); // user tables only
        options.table = table;
        const Table read = readAll(*reader, options);
        QVERIFY2(read.opened, qPrintable(read.error.message));
        QVERIFY(!read.titles.isEmpty());
        for (const QStringList &row : read.rows)
            QCOMPARE(row.size(), read.titles.size());
        QCOMPARE(read.error.kind, FormatError::Kind::None);
    }
}

void TestAccessReader::refusesOtherFiles_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<FormatError::Kind>("kind");

    // Four zeroed pages of 4096 bytes, with the header string at the front and the byte at offset
    // 0x14 set to 1; the rows below cut or alter this buffer.
    QByteArray jet4(4096 * 4, '\0');
    jet4.replace(0, 19, QByteArray("\x00\x01\x00\x00Standard Jet DB", 19));
    jet4[0x14] = 1;
    QByteArray catalogueMissing = jet4;
    QByteArray unknownVersion = jet4;
    unknownVersion[0x14] = 9;
    QTest::newRow("text") << QByteArray("Name,URL\r\n") << FormatError::Kind::Malformed;
    QTest::newRow("other database") << QByteArray("SQLite format 3\0 and more bytes", 32)
                                    << FormatError::Kind::Malformed;
    // Both lengths must come back as Truncated: one page alone, and three pages plus 100 bytes
    // (12388 bytes, not a multiple of 4096).
    QTest::newRow("cut to the first page") << jet4.left(4096) << FormatError::Kind::Truncated;
    QTest::newRow("not whole pages") << jet4.left(4096 * 3 + 100) << FormatError::Kind::Truncated;
    // This is an unaltered copy whose pages after the header are all zero, and the test expects
    // Malformed for it.
    QTest::newRow("no catalogue page") << catalogueMissing << FormatError::Kind::Malformed;
    QTest::newRow("unknown engine version") << unknownVersion << FormatError::Kind::Unsupported;
}

void TestAccessReader::refusesOtherFiles()
{
    QFETCH(QByteArray, bytes);
    QFETCH(FormatError::Kind, kind);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("other.mdb"));
    QVERIFY(writeFile(path, bytes));
    const Table table = readAll(TransferFormat::Access, path);
    QVERIFY(!table.opened);
    QCOMPARE(table.error.kind, kind);
    // The expected prefix is built from the native form of the path, so on Windows it holds
    // backslashes.
    QVERIFY2(table.error.message.startsWith(QDir::toNativeSeparators(path) + QStringLiteral(": ")),
        qPrintable(table.error.message));
}

PELLWICK_TEST_GUILESS_MAIN(TestAccessReader)
#include "tst_accessreader.moc"

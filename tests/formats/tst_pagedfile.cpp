/*
 * Tests PagedFile, a file reached through a fixed number of in-memory pages of a given size,
 * against a QByteArray model. Random seeks, writes and reads must agree with the model, and the
 * closed file must equal it. A second test checks that only the held pages stay in memory while
 * earlier ones reach the disk. A third lowers the process's file-size limit and expects a refused
 * write to be reported, with later writes refused too.
 */
#include "formats/PagedFile.h"
#include "harness/TestMain.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/resource.h>

// The page cache behind the Paradox writer's files: whatever is written, read and sought, in any
// order, the file ends up as a plain array of bytes would.
class TestPagedFile : public QObject
{
    Q_OBJECT

private:
    // Returns an empty path when the file cannot be created or fully written, which each caller
    // checks before opening it.
    static QString emptyFile(const QTemporaryDir &dir, const QByteArray &content = {})
    {
        const QString path = dir.filePath(QStringLiteral("paged.bin"));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
            return {};
        return path;
    }

    static QByteArray contentOf(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private slots:
    void behavesAsAnArrayOfBytes_data()
    {
        QTest::addColumn<int>("pageSize");
        QTest::addColumn<int>("pages");
        QTest::addColumn<QByteArray>("start"); // what the file holds before
        QTest::newRow("one small page") << 16 << 1 << QByteArray();
        QTest::newRow("three pages of 64 bytes") << 64 << 3 << QByteArray();
        QTest::newRow("over an existing file") << 64 << 3 << QByteArray(1000, 'e');
        QTest::newRow("the writer's pages") << 4096 << 16 << QByteArray(300, 'h');
    }
    void behavesAsAnArrayOfBytes()
    {
        QFETCH(int, pageSize);
        QFETCH(int, pages);
        QFETCH(QByteArray, start);
        QTemporaryDir dir;
        const QString path = emptyFile(dir, start);
        QVERIFY(!path.isEmpty());
        PagedFile file(pageSize, pages);
        QVERIFY2(file.open(path), qPrintable(file.errorString()));
        QByteArray model = start;
        // The existing bytes count from the start: with 1000 bytes already in the file, its size
        // reads 1000 before anything is written.
        QCOMPARE(file.size(), model.size());

        // A fixed seed gives the same 3000 steps on every run, so a failing sequence can be
        // repeated.
        QRandomGenerator random(20260307);
        for (int step = 0; step < 3000; ++step) {
            // Of ten outcomes, 0 to 2 seek, 3 to 7 write and 8 and 9 read.
            const int action = random.bounded(10);
            if (action < 3) {
                // Anywhere, past the end too: the gap reads as zeros once something follows it.
                const qint64 to = random.bounded(int(model.size()) + 3 * pageSize + 1);
                QVERIFY(file.seek(to));
            } else if (action < 8) {
                // Action 7 writes anything from no bytes up to one byte short of three pages, so
                // writes cross page boundaries; the other writes are one to seven bytes.
                const int length = action == 7 ? random.bounded(3 * pageSize) : random.bounded(1, 8);
                QByteArray bytes(length, '\0');
                for (char &byte : bytes)
                    byte = char(random.bounded(256));
                const qint64 at = file.pos();
                QCOMPARE(file.write(bytes.constData(), bytes.size()), qint64(bytes.size()));
                // Writing past the model's end first pads it with zeros, as the file must read.
                // For example, writing 4 bytes at 70 into a 64-byte model grows it to 74 bytes,
                // with bytes 64 to 69 zero.
                if (model.size() < at + length)
                    model.resize(at + length, '\0');
                model.replace(at, length, bytes);
                QCOMPARE(file.pos(), at + length);
                QCOMPARE(file.size(), model.size());
            } else {
                const qint64 at = file.pos();
                QByteArray bytes(random.bounded(1, 2 * pageSize), '\0');
                // A read gives what lies between the position and the end, at most the buffer's
                // size. At 100 in a 90-byte model, qBound turns -10 into 0 bytes.
                const qint64 expected = qBound<qint64>(0, model.size() - at, bytes.size());
                QCOMPARE(file.read(bytes.data(), bytes.size()), expected);
                QCOMPARE(bytes.left(expected), model.mid(at, expected));
            }
        }
        QVERIFY2(file.close(), qPrintable(file.errorString()));
        QCOMPARE(contentOf(path), model);
    }

    void holdsOnlyItsPagesAndWritesTheRestAsItGoes()
    {
        QTemporaryDir dir;
        const QString path = emptyFile(dir);
        PagedFile file(1024, 4);
        QVERIFY(file.open(path));
        const QByteArray block(1024, 'b');
        for (int i = 0; i < 64; ++i)
            QCOMPARE(file.write(block.constData(), block.size()), qint64(block.size()));
        // All but the pages still held are on the disk already.
        QCOMPARE(QFileInfo(path).size(), qint64(60 * 1024));
        QVERIFY(file.close());
        QCOMPARE(QFileInfo(path).size(), qint64(64 * 1024));
    }

    // A disk that refuses more (here the largest file this process may write) shows as a failure
    // with the system's reason, at the latest when the file is closed, and nothing is taken after.
    void refusedWritesAreReported()
    {
        QTemporaryDir dir;
        const QString path = emptyFile(dir);
        PagedFile file(1024, 2);
        QVERIFY(file.open(path));
        rlimit saved{};
        getrlimit(RLIMIT_FSIZE, &saved);
        // Passing the limit would otherwise raise SIGXFSZ and end the process. Ignored, the write
        // fails with EFBIG instead, whose system message reads "File too large".
        const auto previous = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lowered = saved;
        // An 8192-byte limit against forty 1000-byte writes, 40000 bytes through 1024-byte pages,
        // must make some write refuse.
        lowered.rlim_cur = 8 * 1024;
        QVERIFY(setrlimit(RLIMIT_FSIZE, &lowered) == 0);
        const QByteArray block(1000, 'x');
        bool refused = false;
        for (int i = 0; i < 40 && !refused; ++i)
            refused = file.write(block.constData(), block.size()) != block.size();
        const bool closed = file.close();
        // The limit and the signal are restored before any check, since a failing QVERIFY returns
        // from the test and would leave them lowered.
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previous);
        QVERIFY(refused);
        QVERIFY(!closed);
        QVERIFY(file.failed());
        QVERIFY2(file.errorString().contains(QStringLiteral("too large"), Qt::CaseInsensitive),
            qPrintable(file.errorString()));
        QCOMPARE(file.write("y", 1), qint64(-1));
    }
};

PELLWICK_TEST_GUILESS_MAIN(TestPagedFile)
#include "tst_pagedfile.moc"

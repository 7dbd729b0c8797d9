/*
 * Tests openWithDesktop and setDesktopOpenerForTesting. openWithDesktop passes a target string to
 * the installed opener; setDesktopOpenerForTesting installs a replacement, or restores the
 * desktop's own opener when given an empty function. Replacements are Recorder lambdas that
 * collect targets under a mutex, so tests can compare exactly what arrived, even with calls from
 * many threads while the opener is being swapped. On Linux, further tests put a script named
 * xdg-open on PATH. They check that the target reaches it as one unchanged argument, and that the
 * returned string explains a failure. cleanup restores the desktop opener after each test.
 */
#include "harness/TestMain.h"
#include "platform/DesktopOpener.h"

#include <QFile>
#include <QMutex>
#include <QScopeGuard>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>
#include <memory>
#include <vector>

namespace {

// Collects targets from any thread.
struct Recorder
{
    // Guards targets, since openers run on whichever thread called openWithDesktop.
    QMutex mutex;
    QStringList targets;

    // The returned lambda captures this, so the Recorder must outlive every call made through it,
    // including calls still running on other threads.
    std::function<void(const QString &)> opener()
    {
        return [this](const QString &target) {
            QMutexLocker lock(&mutex);
            targets << target;
        };
    }
    // Returns a copy taken under the lock, so it can be read while other threads are still
    // appending.
    QStringList taken()
    {
        QMutexLocker lock(&mutex);
        return targets;
    }
};

} // namespace

class TestDesktopOpener : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();

    void replacementReceivesTargetsUnchanged_data();
    void replacementReceivesTargetsUnchanged();
    void callsFromManyThreadsAllArrive();
    void emptyFunctionRestoresTheDesktopOpener_data();
    void emptyFunctionRestoresTheDesktopOpener();
    void desktopOpenerSaysWhyItFailed_data();
    void desktopOpenerSaysWhyItFailed();
};

void TestDesktopOpener::cleanup()
{
    // An empty function restores the desktop opener, so no test leaves its destroyed Recorder
    // installed.
    setDesktopOpenerForTesting({});
}

void TestDesktopOpener::replacementReceivesTargetsUnchanged_data()
{
    QTest::addColumn<QString>("target");

    QTest::newRow("web page") << QStringLiteral("http://example.com/links.htm");
    QTest::newRow("bare scheme") << QStringLiteral("http://");
    QTest::newRow("mail address") << QStringLiteral("mailto:someone@example.com");
    QTest::newRow("mailto alone") << QStringLiteral("mailto:");
    QTest::newRow("spaces and quotes") << QStringLiteral("http://example.com/a page \"quoted\" 'too'");
    // Shell characters must arrive as plain text; the replacement sees exactly the string it was
    // given.
    QTest::newRow("shell characters") << QStringLiteral("http://example.com/;rm -rf ~;$(id)`id`|cat&");
    QTest::newRow("non-ASCII") << QStringLiteral("http://example.com/s\u00E9ite/\u65E5\u672C");
}

void TestDesktopOpener::replacementReceivesTargetsUnchanged()
{
    QFETCH(QString, target);

    Recorder recorder;
    setDesktopOpenerForTesting(recorder.opener());
    openWithDesktop(target);
    // A second call checks that targets arrive in call order, with none merged or lost.
    openWithDesktop(QStringLiteral("mailto:second@example.com"));

    QCOMPARE(recorder.taken(), (QStringList{target, QStringLiteral("mailto:second@example.com")}));
}

void TestDesktopOpener::callsFromManyThreadsAllArrive()
{
    // Openers are called from short-lived threads while the opener may be swapped.
    Recorder first;
    Recorder second;
    // first is installed at the start; the swapper then alternates between second and first while
    // the callers run.
    setDesktopOpenerForTesting(first.opener());

    constexpr int threadCount = 8;
    constexpr int callsPerThread = 200;
    std::atomic<bool> stop{false};
    // Swaps as often as it can, yielding each time, so calls overlap with replacements.
    std::unique_ptr<QThread> swapper(QThread::create([&] {
        bool toSecond = true;
        while (!stop) {
            setDesktopOpenerForTesting(toSecond ? second.opener() : first.opener());
            toSecond = !toSecond;
            QThread::yieldCurrentThread();
        }
    }));
    swapper->start();

    std::vector<std::unique_ptr<QThread>> callers;
    for (int t = 0; t < threadCount; ++t) {
        // Each target carries its thread and call number, so a lost or duplicated call shows up in
        // the counts.
        callers.emplace_back(QThread::create([t] {
            for (int i = 0; i < callsPerThread; ++i)
                openWithDesktop(QStringLiteral("http://example.com/%1/%2").arg(t).arg(i));
        }));
        callers.back()->start();
    }
    // stop is set only after every caller is done, so all calls overlap with the swapping.
    for (auto &caller : callers)
        QVERIFY(caller->wait(60000));
    stop = true;
    QVERIFY(swapper->wait(60000));

    // Each call must reach exactly one of the two recorders: 8 × 200 = 1600 entries, with no
    // duplicates.
    QStringList all = first.taken() + second.taken();
    QCOMPARE(all.size(), threadCount * callsPerThread);
    all.removeDuplicates();
    QCOMPARE(all.size(), threadCount * callsPerThread);
    // The last call of the last thread must have arrived.
    QVERIFY(all.contains(QStringLiteral("http://example.com/7/199")));
}

void TestDesktopOpener::emptyFunctionRestoresTheDesktopOpener_data()
{
    QTest::addColumn<QString>("target");

    QTest::newRow("web page") << QStringLiteral("http://example.com/links.htm");
    QTest::newRow("spaces and shell characters") << QStringLiteral("http://example.com/a b;echo hi $(id) > x");
    QTest::newRow("mailto alone") << QStringLiteral("mailto:");
}

void TestDesktopOpener::emptyFunctionRestoresTheDesktopOpener()
{
#if !defined(Q_OS_LINUX)
    QSKIP("The desktop opener is xdg-open only on Linux");
#else
    QFETCH(QString, target);

    // A stand-in xdg-open, found first on the search path, writes down the arguments it got.
    QTemporaryDir bin;
    QVERIFY(bin.isValid());
    const QString record = bin.filePath(QStringLiteral("opened.txt"));
    QFile script(bin.filePath(QStringLiteral("xdg-open")));
    QVERIFY(script.open(QIODevice::WriteOnly));
    // The script writes the argument count, then each argument in brackets, to a .part file and
    // renames it, so the test never reads a half-written record.
    script.write("#!/bin/sh\n"
                 "out=\"$(dirname \"$0\")/opened.txt\"\n"
                 "{ printf '%s\\n' \"$#\"; for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done; } > \"$out.part\"\n"
                 "mv \"$out.part\" \"$out\"\n");
    script.close();
    QVERIFY(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const QByteArray oldPath = qgetenv("PATH");
    // Put first on PATH, so this xdg-open is found before any other.
    qputenv("PATH", QFile::encodeName(bin.path()) + ':' + oldPath);
    // Restores PATH on every exit from the test, including an early return from a failed check.
    const auto restorePath = qScopeGuard([&oldPath] { qputenv("PATH", oldPath); });

    Recorder recorder;
    setDesktopOpenerForTesting(recorder.opener());
    // Installing a Recorder and then an empty function checks that the empty one removes the
    // replacement.
    setDesktopOpenerForTesting({});
    openWithDesktop(target);

    // The script may finish after openWithDesktop returns, so the record file is polled for rather
    // than read at once.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(record), 20000);
    QFile opened(record);
    QVERIFY(opened.open(QIODevice::ReadOnly));
    // A count of one and exactly the target in brackets show the target was neither split nor
    // changed.
    QCOMPARE(QString::fromUtf8(opened.readAll()), QStringLiteral("1\n[%1]\n").arg(target));
    QVERIFY(recorder.taken().isEmpty());
#endif
}

// The desktop's opener is asked for the reason it failed: what its exit code means, and the
// first line it wrote. An opener that took the target reports nothing.
void TestDesktopOpener::desktopOpenerSaysWhyItFailed_data()
{
    QTest::addColumn<QByteArray>("script"); // empty: no xdg-open on the search path at all
    QTest::addColumn<QStringList>("reasonMentions");

    // The script writes a line naming its first argument to stderr and exits 3; the reason must
    // say what that code means and quote the line.
    QTest::newRow("no default program") << QByteArray(
        "echo \"xdg-open: no method available for opening '$1'\" >&2\nexit 3\n")
                                        << QStringList{QStringLiteral("no program is set up"),
                                               QStringLiteral("no method available for opening 'mailto:x@y'")};
    QTest::newRow("program failed") << QByteArray("exit 4\n") << QStringList{QStringLiteral("could not open it")};
    QTest::newRow("odd exit code") << QByteArray("exit 9\n") << QStringList{QStringLiteral("exit code 9")};
    // An empty script means no xdg-open file is written, so nothing named xdg-open is on PATH.
    QTest::newRow("opener missing") << QByteArray() << QStringList{QStringLiteral("not installed")};
    QTest::newRow("opened") << QByteArray("exit 0\n") << QStringList{};
}

void TestDesktopOpener::desktopOpenerSaysWhyItFailed()
{
#if !defined(Q_OS_LINUX)
    QSKIP("The desktop opener is xdg-open only on Linux");
#else
    QFETCH(QByteArray, script);
    QFETCH(QStringList, reasonMentions);

    QTemporaryDir bin;
    QVERIFY(bin.isValid());
    if (!script.isEmpty()) {
        QFile file(bin.filePath(QStringLiteral("xdg-open")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\n" + script);
        file.close();
        QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }
    const QByteArray oldPath = qgetenv("PATH");
    // Only the stand-in's folder: a real xdg-open must not be found. The stand-in uses shell
    // built-ins only.
    qputenv("PATH", QFile::encodeName(bin.path()));
    const auto restorePath = qScopeGuard([&oldPath] { qputenv("PATH", oldPath); });

    // The returned reason is empty when the opener succeeded.
    const QString reason = openWithDesktop(QStringLiteral("mailto:x@y"));
    if (reasonMentions.isEmpty())
        QCOMPARE(reason, QString());
    // Each expected phrase is checked separately, and the whole reason is printed if one is
    // missing.
    for (const QString &part : reasonMentions)
        QVERIFY2(reason.contains(part), qPrintable(reason));
#endif
}

PELLWICK_TEST_GUILESS_MAIN(TestDesktopOpener)
#include "tst_desktopopener.moc"

/*
 * Checks how SingleInstance::acquire behaves with lock files in a temporary folder. In outcomes, a
 * data row names a set-up, which is made before an instance is built on that folder, and gives the
 * Outcome expected. For a failure the row also gives a word the problem text must contain. Rows
 * that expect success read the lock back and look for this process's pid on its first line. Two
 * more tests put two instances on one folder: the first acquires and the second finds the lock
 * held, once from no file and once after a damaged one.
 */
#include "harness/TestMain.h"
#include "platform/SingleInstance.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>

// Only a live instance keeps a start out; a lock file that is damaged or cannot be made never
// locks the user out.
class TestSingleInstance : public QObject
{
    Q_OBJECT

private slots:
    void outcomes_data();
    void outcomes();
    void liveHolderKeepsASecondStartOut();
    void takenOverLockKeepsTheNextStartOut();
};

namespace {
// Every instance uses this name. The tests build the lock path as this name plus ".lock" inside
// the folder given to SingleInstance, and expect the instance to write that file.
const QString Name = QStringLiteral("Test.Mutex");

// QVERIFY returns from this helper only. A failed open marks the test failed, but the caller
// carries on. The file closes when it goes out of scope.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}
} // namespace

void TestSingleInstance::outcomes_data()
{
    QTest::addColumn<QString>("setUp");
    // The Outcome is carried as an int so the column holds a plain type; the enum is cast the same
    // way when compared.
    QTest::addColumn<int>("outcome");
    // An empty value means acquire must succeed with no problem text, and the lock's contents are
    // then checked. Otherwise the problem text must contain this word.
    QTest::addColumn<QString>("problemMentions");

    const int acquired = int(SingleInstance::Outcome::Acquired);
    const int unavailable = int(SingleInstance::Outcome::Unavailable);
    QTest::newRow("no lock file") << "none" << acquired << QString();
    QTest::newRow("empty lock file") << "empty" << acquired << QString();
    QTest::newRow("garbage lock file") << "garbage" << acquired << QString();
    QTest::newRow("holder that has ended") << "dead" << acquired << QString();
    // A directory sits where the lock file belongs, so it cannot be used as a file: the result is
    // Unavailable and the problem names the folder.
    QTest::newRow("a folder of that name") << "folder" << unavailable << QStringLiteral("folder");
    // The runtime folder is placed under a regular file, so it cannot be created. The problem must
    // name the lock file.
    QTest::newRow("runtime folder cannot be made") << "blocked" << unavailable << QStringLiteral("Test.Mutex.lock");
}

void TestSingleInstance::outcomes()
{
    QFETCH(QString, setUp);
    QFETCH(int, outcome);
    QFETCH(QString, problemMentions);

    QTemporaryDir dir;
    QString folder = dir.path();
    const QString lock = QDir(folder).filePath(Name + QStringLiteral(".lock"));
    // The "none" set-up matches no branch and leaves the folder empty.
    if (setUp == QLatin1String("empty"))
        writeFile(lock, QByteArray());
    else if (setUp == QLatin1String("garbage"))
        writeFile(lock, QByteArray("\x01\xFFnot a lock\n\n\n\n", 16));
    else if (setUp == QLatin1String("dead"))
        writeFile(lock, "999999999\nsomething\n" + QSysInfo::machineHostName().toUtf8() + "\n");
    else if (setUp == QLatin1String("folder"))
        QVERIFY(QDir().mkpath(lock + QStringLiteral("/inside")));
    else if (setUp == QLatin1String("blocked")) {
        writeFile(QDir(folder).filePath(QStringLiteral("file")), "a file, not a folder");
        // folder now points below "file", a regular file, so it cannot be made. The lock path
        // computed earlier still points into the temporary folder and is not read in this row,
        // since a problem is expected.
        folder = QDir(folder).filePath(QStringLiteral("file/runtime"));
    }

    SingleInstance instance(Name, folder);
    QCOMPARE(int(instance.acquire()), outcome);
    if (problemMentions.isEmpty()) {
        QCOMPARE(instance.problem(), QString());
        // The lock now names this process.
        QFile file(lock);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // trimmed drops the line ending that readLine keeps. The first line must equal this
        // process's pid as decimal text.
        QCOMPARE(file.readLine().trimmed(), QByteArray::number(QCoreApplication::applicationPid()));
    } else {
        QVERIFY2(instance.problem().contains(problemMentions), qPrintable(instance.problem()));
        // Every failure row also requires the lock file's name in the problem, whatever word the
        // row itself asks for.
        QVERIFY2(instance.problem().contains(QStringLiteral("Test.Mutex.lock")), qPrintable(instance.problem()));
    }
}

void TestSingleInstance::liveHolderKeepsASecondStartOut()
{
    QTemporaryDir dir;
    SingleInstance first(Name, dir.path());
    QCOMPARE(first.acquire(), SingleInstance::Outcome::Acquired);
    // Both instances live in this one process, so the lock the first holds is live. The second
    // gets HeldByAnother, which is not a problem, so its problem text stays empty.
    SingleInstance second(Name, dir.path());
    QCOMPARE(second.acquire(), SingleInstance::Outcome::HeldByAnother);
    QCOMPARE(second.problem(), QString());
}

void TestSingleInstance::takenOverLockKeepsTheNextStartOut()
{
    QTemporaryDir dir;
    // A damaged lock is taken over by the first start. The second start must then treat the
    // rewritten lock as live, not as damaged again.
    writeFile(QDir(dir.path()).filePath(Name + QStringLiteral(".lock")), "garbage");
    SingleInstance first(Name, dir.path());
    QCOMPARE(first.acquire(), SingleInstance::Outcome::Acquired);
    SingleInstance second(Name, dir.path());
    QCOMPARE(second.acquire(), SingleInstance::Outcome::HeldByAnother);
}

PELLWICK_TEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_singleinstance.moc"

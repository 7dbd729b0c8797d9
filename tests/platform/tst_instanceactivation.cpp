#include "harness/TestMain.h"
#include "platform/InstanceActivation.h"
#include "widgets/BringForward.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <functional>
#include <thread>

// A later start asks the running instance, over a local socket, to show its window. The asking
// blocks (the later start has nothing else to do), so here it runs on a thread of its own while the
// listener answers from this thread's event loop.
namespace {

struct Request
{
    bool answered = false;
    QString problem;
};

// Runs `ask` on a thread while this thread's events are processed, until it has returned.
void whileAsking(const std::function<void()> &ask)
{
    std::atomic<bool> done{false};
    std::thread asker([&] {
        ask();
        done = true;
    });
    // Every way of asking ends by its own time limit; the thread is joined whatever happens.
    (void)QTest::qWaitFor([&] { return done.load(); }, 30000);
    asker.join();
}

Request ask(const QString &path, int timeoutMs)
{
    Request request;
    whileAsking([&] { request.answered = InstanceActivation::requestActivation(path, timeoutMs, &request.problem); });
    return request;
}

} // namespace

class TestInstanceActivation : public QObject
{
    Q_OBJECT

private slots:
    void runningInstanceIsAskedOnceAndSaysSo()
    {
        QTemporaryDir dir;
        InstanceActivation running(QDir(dir.path()).filePath(QStringLiteral("app.socket")));
        QVERIFY2(running.listen(true), qPrintable(running.problem()));
        QSignalSpy asked(&running, &InstanceActivation::activationRequested);
        const Request first = ask(running.socketPath(), 5000);
        QVERIFY2(first.answered, qPrintable(first.problem));
        QCOMPARE(asked.count(), 1);
        const Request second = ask(running.socketPath(), 5000);
        QVERIFY(second.answered);
        QCOMPARE(asked.count(), 2);
        // Only the user may connect.
        QCOMPARE(QFile::permissions(running.socketPath())
                & (QFile::ReadOther | QFile::WriteOther | QFile::ReadGroup | QFile::WriteGroup),
            QFile::Permissions());
    }

    // An instance without a window (a check from the command line) answers that it is busy, at
    // once, and nobody is asked for a window; a plain request takes that for no activation.
    void busyInstanceSaysSoAtOnce()
    {
        QTemporaryDir dir;
        InstanceActivation running(QDir(dir.path()).filePath(QStringLiteral("app.socket")));
        running.setBusy(true);
        QVERIFY2(running.listen(true), qPrintable(running.problem()));
        QSignalSpy asked(&running, &InstanceActivation::activationRequested);
        InstanceActivation::Reply reply = InstanceActivation::Reply::Activated;
        QString problem;
        QElapsedTimer clock;
        clock.start();
        whileAsking([&] { reply = InstanceActivation::askForActivation(running.socketPath(), 5000, &problem); });
        QVERIFY(reply == InstanceActivation::Reply::Busy);
        QVERIFY2(clock.elapsed() < 4000, qPrintable(QString::number(clock.elapsed())));
        QVERIFY2(problem.contains(QStringLiteral("checking the register")), qPrintable(problem));
        const Request plain = ask(running.socketPath(), 5000);
        QVERIFY(!plain.answered);
        QCOMPARE(asked.count(), 0);

        running.setBusy(false);
        const Request again = ask(running.socketPath(), 5000);
        QVERIFY2(again.answered, qPrintable(again.problem));
        QCOMPARE(asked.count(), 1);
    }

    // The running instance listens only once its window is up; a start in between waits for it.
    void instanceThatStartsListeningLateIsStillAsked()
    {
        QTemporaryDir dir;
        InstanceActivation running(QDir(dir.path()).filePath(QStringLiteral("app.socket")));
        QSignalSpy asked(&running, &InstanceActivation::activationRequested);
        QTimer::singleShot(600, &running, [&running] { running.listen(true); });
        const Request request = ask(running.socketPath(), 5000);
        QVERIFY2(request.answered, qPrintable(request.problem));
        QCOMPARE(asked.count(), 1);
    }

    void noInstanceListeningIsSaid()
    {
        QTemporaryDir dir;
        QElapsedTimer clock;
        clock.start();
        const Request request = ask(QDir(dir.path()).filePath(QStringLiteral("app.socket")), 500);
        QVERIFY(!request.answered);
        QVERIFY2(request.problem.contains(QStringLiteral("does not listen")), qPrintable(request.problem));
        QVERIFY(clock.elapsed() < 10000);
    }

    // A hung instance accepts the connection (the system does that for it) and never answers.
    void instanceThatNeverAnswersIsSaid()
    {
        QTemporaryDir dir;
        QLocalServer hung;
        QVERIFY(hung.listen(QDir(dir.path()).filePath(QStringLiteral("app.socket"))));
        const Request request = ask(hung.fullServerName(), 800);
        QVERIFY(!request.answered);
        QVERIFY2(request.problem.contains(QStringLiteral("did not answer")), qPrintable(request.problem));
    }

    void anythingButTheRequestIsDroppedUnanswered_data()
    {
        QTest::addColumn<QByteArray>("sent");
        QTest::newRow("another word") << QByteArray("quit\n");
        QTest::newRow("the request twice over") << QByteArray("activateactivate\n");
        QTest::newRow("garbage") << QByteArray("\xFF\x01 garbage that goes on and on\n");
    }

    void anythingButTheRequestIsDroppedUnanswered()
    {
        QFETCH(QByteArray, sent);
        QTemporaryDir dir;
        InstanceActivation running(QDir(dir.path()).filePath(QStringLiteral("app.socket")));
        QVERIFY(running.listen(true));
        QSignalSpy asked(&running, &InstanceActivation::activationRequested);
        QByteArray reply;
        bool connected = false;
        whileAsking([&] {
            QLocalSocket socket;
            socket.connectToServer(running.socketPath());
            connected = socket.waitForConnected(3000);
            socket.write(sent);
            socket.waitForBytesWritten(3000);
            while (socket.waitForReadyRead(3000))
                reply += socket.readAll();
        });
        QVERIFY(connected);
        QVERIFY(reply.isEmpty());
        QCOMPARE(asked.count(), 0);
    }

    // Only the lock's holder may take over a socket left behind by an instance that died.
    void staleSocketIsReplacedOnlyByTheLocksHolder()
    {
        QTemporaryDir dir;
        const QString path = QDir(dir.path()).filePath(QStringLiteral("app.socket"));
        {
            QFile left(path);
            QVERIFY(left.open(QIODevice::WriteOnly));
        }
        InstanceActivation withoutLock(path);
        QVERIFY(!withoutLock.listen(false));
        QVERIFY2(withoutLock.problem().contains(path), qPrintable(withoutLock.problem()));
        InstanceActivation holder(path);
        QVERIFY2(holder.listen(true), qPrintable(holder.problem()));
        QVERIFY(ask(path, 3000).answered);
    }

    void windowComesForward_data()
    {
        QTest::addColumn<QString>("state");
        QTest::newRow("minimised") << "minimised";
        QTest::newRow("hidden") << "hidden";
        QTest::newRow("behind another window") << "behind";
    }

    void windowComesForward()
    {
        QFETCH(QString, state);
        QWidget window;
        window.resize(300, 200);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QWidget other;
        other.resize(300, 200);
        if (state == QLatin1String("minimised"))
            window.showMinimized();
        else if (state == QLatin1String("hidden"))
            window.hide();
        else {
            other.show();
            other.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&other));
        }
        bringWindowForward(&window);
        QVERIFY(window.isVisible());
        QVERIFY(!window.isMinimized());
        QVERIFY(QTest::qWaitForWindowActive(&window));
    }

    // A dialog open over the window is what the user can work in: it comes forward with it.
    void modalDialogComesForwardWithTheWindow()
    {
        QWidget window;
        window.resize(300, 200);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QDialog dialog(&window);
        bool active = false;
        QTimer::singleShot(0, &dialog, [&] {
            window.showMinimized();
            bringWindowForward(&window);
            active = QTest::qWaitForWindowActive(&dialog);
            dialog.reject();
        });
        dialog.exec();
        QVERIFY(!window.isMinimized());
        QVERIFY(active);
    }
};

PELLWICK_TEST_MAIN(TestInstanceActivation)
#include "tst_instanceactivation.moc"

/*
 * Tests UrlGrabber, which downloads one URL into a file and reports back on the owner's thread. It
 * emits done(file, bytes, url) both for downloads that succeed and for transfers that fail, and
 * error(message) when the request cannot be made at all. Each test gets a fresh local
 * TestHttpServer and temporary folder from init(), sets up a route that answers, fails, stalls or
 * misbehaves, and checks the file on disk, the signal arguments, succeeded(), statusCode() and
 * transferError(). Later tests cover reuse, a second start() while running, destroying a grabber
 * at any stage, and the size and time limits.
 */
#include "harness/TestMain.h"
#include "platform/UrlGrabber.h"
#include "support/TestHttpServer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <memory>

using namespace std::chrono_literals;

namespace {

// Returns a marker that no body in these tests matches, so a missing file fails the comparison
// instead of reading as empty.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray("<missing>");
    return file.readAll();
}

// 4096 bytes that cycle through every value from 0 to 255 sixteen times, so NULs and high bytes
// must come through unchanged at many offsets.
QByteArray binaryBody()
{
    QByteArray body;
    for (int i = 0; i < 4096; ++i)
        body.append(static_cast<char>(i % 256));
    return body;
}

} // namespace

class TestUrlGrabber : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void bodyIsWrittenToTheFile_data();
    void bodyIsWrittenToTheFile();
    void emptyAnswerGivesAnEmptyFile();
    void failedDownloadWritesNothing_data();
    void failedDownloadWritesNothing();
    void requestCarriesAgentAndNoCacheHeaders();
    void redirectIsFollowed();
    void signalsArriveOnTheOwnersThreadAfterStart();
    void requestThatCannotBeMadeGivesError_data();
    void requestThatCannotBeMadeGivesError();
    void startWhileRunningIsIgnored();
    void grabberCanBeUsedAgain();
    void destroyingWhileServerIsSilent();
    void destroyingRightAfterStart();
    void destroyingFromTheDoneSlot();
    void defaultLimitsAreTheSharedOnes();
    void transferThatBreaksALimitFails_data();
    void transferThatBreaksALimitFails();

private:
    std::unique_ptr<TestHttpServer> m_server;
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestUrlGrabber::initTestCase()
{
    // A proxy in the environment must not stand between the grabber and the local server.
    qputenv("no_proxy", "127.0.0.1,localhost");
    // Set in both cases, since programs differ in which spelling of the variable they read.
    qputenv("NO_PROXY", "127.0.0.1,localhost");
}

void TestUrlGrabber::init()
{
    // A new server and folder for each test function and each data row, so the routes, recorded
    // requests and files of one test never reach the next.
    m_server = std::make_unique<TestHttpServer>();
    QVERIFY(m_server->isListening());
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestUrlGrabber::bodyIsWrittenToTheFile_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");

    QTest::newRow("small picture") << 200 << QByteArray("\xFF\xD8\xFF\xE0 a tiny picture");
    QTest::newRow("bytes 0 to 255, NULs included") << 200 << binaryBody();
    QTest::newRow("two megabytes") << 200 << QByteArray(2 * 1024 * 1024, 'x');
    QTest::newRow("one byte") << 200 << QByteArray("z");
    // A 206 counts as success too: the body is written, and statusCode() reports 206.
    QTest::newRow("206 partial content") << 206 << QByteArray("the part asked for");
}

void TestUrlGrabber::bodyIsWrittenToTheFile()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);

    m_server->setRoute(QStringLiteral("/logo.jpg"), status, body, "image/jpeg");
    const QString fileName = m_dir->filePath(QStringLiteral("logo.jpg"));
    const QString url = m_server->url(QStringLiteral("/logo.jpg"));

    UrlGrabber grabber;
    grabber.setUrl(url);
    grabber.setFileName(fileName);
    grabber.setUserAgent(QStringLiteral("TestAgent"));
    QSignalSpy done(&grabber, &UrlGrabber::done);
    QSignalSpy error(&grabber, &UrlGrabber::error);
    grabber.start();

    QVERIFY(done.wait(20000));
    QCOMPARE(done.size(), 1);
    QCOMPARE(error.size(), 0);
    // done carries the file name, the byte count and the URL, in that order; the count must equal
    // the body length.
    QCOMPARE(done.at(0).at(0).toString(), fileName);
    QCOMPARE(done.at(0).at(1).toLongLong(), qint64(body.size()));
    QCOMPARE(done.at(0).at(2).toString(), url);
    QCOMPARE(readFile(fileName), body);
    QVERIFY(grabber.succeeded());
    QCOMPARE(grabber.statusCode(), status);
    QVERIFY(grabber.transferError().isEmpty());
    QVERIFY(!grabber.isRunning());
    // Written through a staged copy: nothing else is left in the folder.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot),
        QStringList{QStringLiteral("logo.jpg")});
}

// A 200 without a body is a download that succeeded: its (empty) file replaces an older one.
void TestUrlGrabber::emptyAnswerGivesAnEmptyFile()
{
    m_server->setRoute(QStringLiteral("/logo.jpg"), 200, QByteArray(), "image/jpeg");
    const QString fileName = m_dir->filePath(QStringLiteral("logo.jpg"));
    {
        QFile old(fileName);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("an older picture");
    }

    UrlGrabber grabber;
    grabber.setUrl(m_server->url(QStringLiteral("/logo.jpg")));
    grabber.setFileName(fileName);
    QSignalSpy done(&grabber, &UrlGrabber::done);
    grabber.start();

    QVERIFY(done.wait(20000));
    // A byte count of 0 together with succeeded() being true is what tells this case apart from a
    // failure, which also reports 0.
    QCOMPARE(done.at(0).at(1).toLongLong(), qint64(0));
    QVERIFY(grabber.succeeded());
    QVERIFY(QFile::exists(fileName));
    QCOMPARE(QFileInfo(fileName).size(), qint64(0));
}

void TestUrlGrabber::failedDownloadWritesNothing_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("status");

    // A status of 0 here means no HTTP answer ever arrived, so statusCode() must stay 0; the 404,
    // 500 and cut-off rows did get a status line.
    QTest::newRow("connection closed without an answer") << QStringLiteral("closed") << 0;
    QTest::newRow("server silent past the time-out") << QStringLiteral("silent") << 0;
    QTest::newRow("nothing listening on the port") << QStringLiteral("refused") << 0;
    QTest::newRow("error page of a 404") << QStringLiteral("404") << 404;
    QTest::newRow("error page of a 500") << QStringLiteral("500") << 500;
    QTest::newRow("answer cut off half-way") << QStringLiteral("cut") << 200;
}

// A download that failed writes nothing: no file where there was none, and an older file of that
// name stays as it was. done() reports 0 bytes; succeeded() and transferError() say why.
void TestUrlGrabber::failedDownloadWritesNothing()
{
    QFETCH(QString, how);
    QFETCH(int, status);

    const QString path = QStringLiteral("/logo.jpg");
    QString url = m_server->url(path);
    if (how == QLatin1String("closed")) {
        // An empty raw response: the server closes the connection without sending anything.
        m_server->setRawResponse(path, QByteArray());
    } else if (how == QLatin1String("silent")) {
        m_server->setSilent(path);
    } else if (how == QLatin1String("404")) {
        m_server->setRoute(path, 404, "<html>Not here</html>");
    } else if (how == QLatin1String("500")) {
        m_server->setRoute(path, 500, "<html>Broken</html>");
    } else if (how == QLatin1String("cut")) {
        // Content-Length promises 1000 bytes but far fewer follow, so the 200 status arrives and
        // the transfer still fails.
        m_server->setRawResponse(path, "HTTP/1.0 200 OK\r\nContent-Length: 1000\r\n\r\nonly the start");
    } else {
        // A port that was just in use and is now closed.
        auto other = std::make_unique<TestHttpServer>();
        url = other->url(path);
        other.reset();
    }

    // Each case runs twice, without and then with an older file of the same name, to show that a
    // failed transfer neither creates the file nor replaces or truncates the one already there.
    for (const bool olderFile : {false, true}) {
        const QString fileName = m_dir->filePath(QStringLiteral("logo.jpg"));
        QFile::remove(fileName);
        if (olderFile) {
            QFile old(fileName);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("an older picture");
        }

        UrlGrabber grabber;
        grabber.setUrl(url);
        grabber.setFileName(fileName);
        // A short overall time-out, so the silent row fails in half a second rather than waiting
        // for the default.
        grabber.setTimeout(500ms);
        QSignalSpy done(&grabber, &UrlGrabber::done);
        QSignalSpy error(&grabber, &UrlGrabber::error);
        grabber.start();

        QVERIFY(done.wait(20000));
        // A failed transfer is still reported through done, not error; error is kept for requests
        // that cannot be made.
        QCOMPARE(error.size(), 0);
        QCOMPARE(done.at(0).at(1).toLongLong(), qint64(0));
        QVERIFY(!grabber.succeeded());
        QVERIFY(!grabber.transferError().isEmpty());
        QCOMPARE(grabber.statusCode(), status);
        if (olderFile)
            QCOMPARE(readFile(fileName), QByteArray("an older picture"));
        else
            QVERIFY(!QFile::exists(fileName));
        // Counting hidden files too catches any staged copy that the failed transfer left behind.
        QCOMPARE(
            QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot).size(), olderFile ? 1 : 0);
    }
}

void TestUrlGrabber::requestCarriesAgentAndNoCacheHeaders()
{
    m_server->setRoute(QStringLiteral("/images/logo.jpg"), 200, "picture", "image/jpeg");

    UrlGrabber grabber;
    grabber.setUrl(m_server->url(QStringLiteral("/images/logo.jpg")));
    grabber.setFileName(m_dir->filePath(QStringLiteral("logo.jpg")));
    grabber.setUserAgent(QStringLiteral("Grabber-Test/2.1 (with spaces)"));
    QSignalSpy done(&grabber, &UrlGrabber::done);
    grabber.start();
    QVERIFY(done.wait(20000));

    const QList<RecordedRequest> requests = m_server->requests();
    QCOMPARE(requests.size(), 1);
    const RecordedRequest &request = requests.first();
    QCOMPARE(request.method, QByteArray("GET"));
    QCOMPARE(request.path, QStringLiteral("/images/logo.jpg"));
    QCOMPARE(request.httpVersion, QByteArray("HTTP/1.0"));
    // The agent string is sent as given, spaces and parentheses included.
    QCOMPARE(request.header("User-Agent"), QByteArray("Grabber-Test/2.1 (with spaces)"));
    QCOMPARE(request.header("Cache-Control"), QByteArray("no-cache"));
    QCOMPARE(request.header("Pragma"), QByteArray("no-cache"));
}

void TestUrlGrabber::redirectIsFollowed()
{
    m_server->setRedirect(QStringLiteral("/old/logo.jpg"), QStringLiteral("/new/logo.jpg"), 301);
    m_server->setRoute(QStringLiteral("/new/logo.jpg"), 200, "the moved picture", "image/jpeg");
    const QString fileName = m_dir->filePath(QStringLiteral("logo.jpg"));

    UrlGrabber grabber;
    grabber.setUrl(m_server->url(QStringLiteral("/old/logo.jpg")));
    grabber.setFileName(fileName);
    QSignalSpy done(&grabber, &UrlGrabber::done);
    grabber.start();
    QVERIFY(done.wait(20000));

    QCOMPARE(readFile(fileName), QByteArray("the moved picture"));
    // 17 is the length of "the moved picture", the body of the redirect's target, not of the 301
    // answer.
    QCOMPARE(done.at(0).at(1).toLongLong(), qint64(17));
    // Exactly one request reaches the new path, so the redirect was followed once.
    QCOMPARE(m_server->requestCount(QStringLiteral("/new/logo.jpg")), 1);
}

void TestUrlGrabber::signalsArriveOnTheOwnersThreadAfterStart()
{
    m_server->setRoute(QStringLiteral("/a"), 200, "0123456789");

    UrlGrabber grabber;
    grabber.setUrl(m_server->url(QStringLiteral("/a")));
    grabber.setFileName(m_dir->filePath(QStringLiteral("a")));
    QThread *deliveredOn = nullptr;
    // With the test object as context, the slot records the thread it runs on; this must be the
    // test's own thread.
    connect(&grabber, &UrlGrabber::done, this, [&deliveredOn] { deliveredOn = QThread::currentThread(); });
    QSignalSpy done(&grabber, &UrlGrabber::done);
    grabber.start();
    // Right after start() the grabber reports running, and done has not been emitted from inside
    // start().
    QVERIFY(grabber.isRunning());
    QCOMPARE(done.size(), 0);

    QVERIFY(done.wait(20000));
    QCOMPARE(deliveredOn, QThread::currentThread());
}

void TestUrlGrabber::requestThatCannotBeMadeGivesError_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("inMissingFolder");
    QTest::addColumn<QString>("expectedInMessage");

    // Empty or blank addresses fail with a message saying there is no address; a non-http scheme
    // fails with the URL itself in the message.
    QTest::newRow("no address") << QString() << false << QStringLiteral("No address");
    QTest::newRow("blank address") << QStringLiteral("   ") << false << QStringLiteral("No address");
    QTest::newRow("not http") << QStringLiteral("ftp://127.0.0.1/logo.jpg") << false
                              << QStringLiteral("ftp://127.0.0.1/logo.jpg");
    QTest::newRow("malformed") << QStringLiteral("http://[::1/logo.jpg") << false
                               << QStringLiteral("cannot be downloaded");
    // The URL in this row is served and valid; the only fault is that the file's folder does not
    // exist, and the message must say the file cannot be written.
    QTest::newRow("file cannot be written") << QStringLiteral("@server") << true << QStringLiteral("cannot be written");
}

void TestUrlGrabber::requestThatCannotBeMadeGivesError()
{
    QFETCH(QString, url);
    QFETCH(bool, inMissingFolder);
    QFETCH(QString, expectedInMessage);

    m_server->setRoute(QStringLiteral("/logo.jpg"), 200, "picture");
    if (url == QLatin1String("@server"))
        url = m_server->url(QStringLiteral("/logo.jpg"));
    const QString fileName = inMissingFolder ? m_dir->filePath(QStringLiteral("no/such/folder/logo.jpg"))
                                             : m_dir->filePath(QStringLiteral("logo.jpg"));

    UrlGrabber grabber;
    grabber.setUrl(url);
    grabber.setFileName(fileName);
    QSignalSpy done(&grabber, &UrlGrabber::done);
    QSignalSpy error(&grabber, &UrlGrabber::error);
    grabber.start();
    QCOMPARE(error.size(), 0); // never before start() has returned

    QVERIFY(error.wait(20000));
    QCOMPARE(error.size(), 1);
    QVERIFY2(error.at(0).at(0).toString().contains(expectedInMessage), qPrintable(error.at(0).at(0).toString()));
    QCOMPARE(done.size(), 0);
    // No file, not even an empty one, is created when the request fails before any transfer.
    QVERIFY(!QFile::exists(fileName));
}

void TestUrlGrabber::startWhileRunningIsIgnored()
{
    // Held back long enough for a second request, had one been made, to reach the server first.
    m_server->setRoute(QStringLiteral("/slow"), 200, "slow picture");
    m_server->setDelay(QStringLiteral("/slow"), 300);

    UrlGrabber grabber;
    grabber.setUrl(m_server->url(QStringLiteral("/slow")));
    grabber.setFileName(m_dir->filePath(QStringLiteral("slow")));
    QSignalSpy done(&grabber, &UrlGrabber::done);
    grabber.start();
    // The second start() comes while the first transfer is still held back by the server's delay,
    // and it must be ignored rather than queued or restarted.
    grabber.start();
    QVERIFY(done.wait(20000));
    // Lets a second done be delivered, had one been queued, before the signals are counted.
    QCoreApplication::processEvents();

    QCOMPARE(done.size(), 1);
    QCOMPARE(m_server->requestCount(QStringLiteral("/slow")), 1);
}

void TestUrlGrabber::grabberCanBeUsedAgain()
{
    m_server->setRoute(QStringLiteral("/first"), 200, "first body");
    m_server->setRoute(QStringLiteral("/second"), 200, "the second body");

    UrlGrabber grabber;
    QSignalSpy done(&grabber, &UrlGrabber::done);
    grabber.setUrl(m_server->url(QStringLiteral("/first")));
    grabber.setFileName(m_dir->filePath(QStringLiteral("first")));
    grabber.start();
    QVERIFY(done.wait(20000));

    // New settings between runs take effect on the next start(), and the same spy collects the
    // second emission.
    grabber.setUrl(m_server->url(QStringLiteral("/second")));
    grabber.setFileName(m_dir->filePath(QStringLiteral("second")));
    grabber.start();
    QVERIFY(done.wait(20000));

    QCOMPARE(done.size(), 2);
    // 15 is the length of "the second body".
    QCOMPARE(done.at(1).at(1).toLongLong(), qint64(15));
    QCOMPARE(readFile(m_dir->filePath(QStringLiteral("second"))), QByteArray("the second body"));
}

void TestUrlGrabber::destroyingWhileServerIsSilent()
{
    m_server->setSilent(QStringLiteral("/hold"));
    const QString fileName = m_dir->filePath(QStringLiteral("hold"));

    auto grabber = std::make_unique<UrlGrabber>();
    grabber->setUrl(m_server->url(QStringLiteral("/hold")));
    grabber->setFileName(fileName);
    grabber->start();
    // Waits until the server has seen the request, so the grabber is destroyed with a transfer in
    // flight rather than before it began.
    QTRY_COMPARE_WITH_TIMEOUT(m_server->requestCount(QStringLiteral("/hold")), 1, 20000);

    // The default time-out is far away: only the cancellation can end the transfer here. A
    // transfer that ran on to its time-out would have left an empty file behind.
    grabber.reset();
    QVERIFY(!QFile::exists(fileName));
}

void TestUrlGrabber::destroyingRightAfterStart()
{
    // Destroyed at every stage a transfer can be in: before its thread runs, while libcurl
    // connects, while it reads. Afterwards downloads must work as before: no thread left
    // behind holds libcurl's shared state or the server.
    m_server->setRoute(QStringLiteral("/quick"), 200, "quick");
    for (int round = 0; round < 20; ++round) {
        UrlGrabber grabber;
        grabber.setUrl(m_server->url(QStringLiteral("/quick")));
        grabber.setFileName(m_dir->filePath(QStringLiteral("quick%1").arg(round)));
        grabber.start();
        // Yielding on odd rounds only shifts when the destruction lands, so different rounds catch
        // the transfer at different stages.
        if (round % 2)
            QThread::yieldCurrentThread();
    }

    UrlGrabber grabber;
    grabber.setUrl(m_server->url(QStringLiteral("/quick")));
    grabber.setFileName(m_dir->filePath(QStringLiteral("after")));
    QSignalSpy done(&grabber, &UrlGrabber::done);
    grabber.start();
    QVERIFY(done.wait(20000));
    QCOMPARE(done.at(0).at(1).toLongLong(), qint64(5));
    QCOMPARE(readFile(m_dir->filePath(QStringLiteral("after"))), QByteArray("quick"));
}

void TestUrlGrabber::destroyingFromTheDoneSlot()
{
    m_server->setRoute(QStringLiteral("/logo.jpg"), 200, "picture");

    // A QPointer lets the test see the grabber turn null once the done slot has deleted it; the
    // lambda captures it by value.
    QPointer<UrlGrabber> grabber = new UrlGrabber;
    grabber->setUrl(m_server->url(QStringLiteral("/logo.jpg")));
    grabber->setFileName(m_dir->filePath(QStringLiteral("logo.jpg")));
    qint64 bytes = -1;
    // The slot records the byte count and then deletes the grabber that emitted the signal, while
    // that signal is still being delivered.
    connect(grabber.data(), &UrlGrabber::done, this, [&bytes, grabber](const QString &, qint64 received) {
        bytes = received;
        delete grabber.data();
    });
    grabber->start();
    // Runs the event loop until the deletion has happened, for up to 20 seconds.
    QTRY_VERIFY_WITH_TIMEOUT(grabber.isNull(), 20000);
    // 7 is the length of "picture".
    QCOMPARE(bytes, qint64(7));
}

void TestUrlGrabber::defaultLimitsAreTheSharedOnes()
{
    UrlGrabber grabber;
    // A new grabber starts with the TransferLimits values as its overall time-out, its read
    // time-out and its body size limit.
    QCOMPARE(grabber.timeout(), TransferLimits::Overall);
    QCOMPARE(grabber.readTimeout(), TransferLimits::Silence);
    QCOMPARE(grabber.maxBodySize(), TransferLimits::MaxBodyBytes);
}

void TestUrlGrabber::transferThatBreaksALimitFails_data()
{
    QTest::addColumn<QString>("how");

    QTest::newRow("body over the size limit") << QStringLiteral("large");
    QTest::newRow("body that never ends") << QStringLiteral("endless");
    QTest::newRow("body dripping in past the overall limit") << QStringLiteral("drip");
    QTest::newRow("silent past the read time-out") << QStringLiteral("silent");
}

// However the server misbehaves, the download ends within its limits as a failed transfer, and
// nothing of what arrived is written.
void TestUrlGrabber::transferThatBreaksALimitFails()
{
    QFETCH(QString, how);

    const QString path = QStringLiteral("/logo.jpg");
    if (how == QLatin1String("large"))
        m_server->setLargeBody(path, 200 * 1000);
    else if (how == QLatin1String("endless"))
        m_server->setEndless(path);
    else if (how == QLatin1String("drip"))
        m_server->setDrip(path, "part", 100);
    else
        m_server->setSilent(path);

    const QString fileName = m_dir->filePath(QStringLiteral("logo.jpg"));
    UrlGrabber grabber;
    grabber.setUrl(m_server->url(path));
    grabber.setFileName(fileName);
    grabber.setMaxBodySize(100 * 1000);
    grabber.setTimeout(1500ms);
    // The read time-out is below the overall one, so the silent row fails by silence; the 1500 ms
    // overall limit bounds the endless and dripping bodies.
    grabber.setReadTimeout(700ms);
    QSignalSpy done(&grabber, &UrlGrabber::done);
    QSignalSpy error(&grabber, &UrlGrabber::error);
    QElapsedTimer clock;
    clock.start();
    grabber.start();

    QVERIFY(done.wait(20000));
    // Eight seconds leaves room above the 1.5 s limit for starting and cleaning up, yet catches a
    // transfer that ran on until the 20 s wait gave up.
    QVERIFY2(clock.elapsed() < 8000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(error.size(), 0);
    QVERIFY(!grabber.transferError().isEmpty());
    QVERIFY(!grabber.succeeded());
    // Reported as a failed transfer of 0 bytes, even where part of the body had already arrived.
    QCOMPARE(done.at(0).at(1).toLongLong(), qint64(0));
    QVERIFY(!QFile::exists(fileName));
}

PELLWICK_TEST_GUILESS_MAIN(TestUrlGrabber)
#include "tst_urlgrabber.moc"

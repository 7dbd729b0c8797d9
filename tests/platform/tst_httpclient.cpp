#include "harness/TestMain.h"
#include "platform/BodyDecoder.h"
#include "platform/Errors.h"
#include "platform/HttpClient.h"
#include "platform/TransferLimits.h"
#include "support/TestHttpServer.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTest>
#include <QThread>
#include <QUrl>

#include <atomic>
#include <memory>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

constexpr char UserAgent[] = "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT";
constexpr char Accept[] = "text/html, */*";

// A client set up as the check run sets up its own, but with a read time-out short enough to
// keep this test quick.
std::unique_ptr<HttpClient> makeClient(int readTimeoutMs = 1000)
{
    auto client = std::make_unique<HttpClient>();
    client->setReadTimeout(readTimeoutMs);
    client->setMaxRedirects(15);
    client->setVersion(HttpClient::Version::Http10);
    client->setUserAgent(UserAgent);
    client->setAccept(Accept);
    return client;
}

// The message of the PlatformError that fetching url throws, or nothing when it does not throw.
std::optional<QString> fetchError(HttpClient &client, const QString &url)
{
    try {
        client.get(url);
    } catch (const PlatformError &error) {
        return error.message();
    }
    return std::nullopt;
}

// The kind of the HttpError that fetching url throws, or nothing when it does not throw.
std::optional<HttpError::Kind> fetchFailure(HttpClient &client, const QString &url)
{
    try {
        client.get(url);
    } catch (const HttpError &error) {
        return error.kind();
    }
    return std::nullopt;
}

QString latin(const char *text)
{
    return QString::fromLatin1(text);
}

// Generous bounds on how long a stopped request may take to end: enough for a slow machine, far
// below what a request that did not stop would take.
constexpr qint64 StopBoundMs = 8000;

} // namespace

class TestHttpClient : public QObject
{
    Q_OBJECT

private slots:
    void fetchesBodyBytesAndContentType();
    void requestCarriesVersionAgentAndAccept_data();
    void requestCarriesVersionAgentAndAccept();
    void reachesServerByLoopbackNames_data();
    void reachesServerByLoopbackNames();
    void followsRedirects_data();
    void followsRedirects();
    void redirectLimit_data();
    void redirectLimit();
    void failsOnBadAnswer_data();
    void failsOnBadAnswer();
    void failsOnRefusedConnection();
    void failsOnUnresolvableName();
    void failsWhenServerIsSilent_data();
    void failsWhenServerIsSilent();
    void waitsForSlowAnswerWithinReadTimeout();
    void failsWhenServerStopsMidRequest_data();
    void failsWhenServerStopsMidRequest();
    void refusesOtherSchemes_data();
    void refusesOtherSchemes();
    void sendsNoCookies();
    void ignoresProxyEnvironment();
    void keepsWorkingAfterFailures();
    void worksOnWorkerThread();
    void failureKinds_data();
    void failureKinds();
    void overallLimitEndsAPageThatNeverEnds_data();
    void overallLimitEndsAPageThatNeverEnds();
    void cancelFlagStopsTheRequestUnderWay_data();
    void cancelFlagStopsTheRequestUnderWay();
    void cancelFlagAlreadySetStopsAtOnce();
    void bodyOverTheCapFails_data();
    void bodyOverTheCapFails();
    void bodyCutAtTheCapWhenAsked();
    void keepsTheFinalAnswersHeaders();
    void statusErrorCarriesTheStatus();
    void defaultLimits();
    void userInformationIsNeverSent_data();
    void userInformationIsNeverSent();
    void decodeBody_data();
    void decodeBody();
};

void TestHttpClient::fetchesBodyBytesAndContentType()
{
    TestHttpServer server;
    QVERIFY(server.isListening());
    static const char raw[] = "<html>\0\xff\xfe\x80 bytes as sent\r\n</html>";
    QByteArray body(raw, sizeof raw - 1);
    QCOMPARE(body.count('\0'), 1);
    body += QByteArray(300 * 1000, 'x'); // larger than any single read
    server.setRoute(u"/page.htm"_s, 200, body, "text/html; charset=windows-1252");

    auto client = makeClient();
    const HttpResponse response = client->get(server.url(u"/page.htm"_s));
    QCOMPARE(response.status, 200);
    QCOMPARE(response.body, body);
    QCOMPARE(response.contentType, QByteArray("text/html; charset=windows-1252"));
    QCOMPARE(response.url, server.url(u"/page.htm"_s));

    server.setRoute(u"/plain"_s, 200, "no type", QByteArray());
    const HttpResponse untyped = client->get(server.url(u"/plain"_s));
    QCOMPARE(untyped.body, QByteArray("no type"));
    QVERIFY(untyped.contentType.isEmpty());

    server.setRoute(u"/empty"_s, 200, QByteArray());
    QVERIFY(client->get(server.url(u"/empty"_s)).body.isEmpty());
}

void TestHttpClient::requestCarriesVersionAgentAndAccept_data()
{
    QTest::addColumn<bool>("http10");
    QTest::addColumn<QByteArray>("version");
    QTest::newRow("HTTP/1.0") << true << QByteArray("HTTP/1.0");
    QTest::newRow("HTTP/1.1") << false << QByteArray("HTTP/1.1");
}

void TestHttpClient::requestCarriesVersionAgentAndAccept()
{
    QFETCH(bool, http10);
    QFETCH(QByteArray, version);

    TestHttpServer server;
    server.setRoute(u"/links/page.htm"_s, 200, "<html>links</html>");
    auto client = makeClient();
    client->setVersion(http10 ? HttpClient::Version::Http10 : HttpClient::Version::Http11);
    client->get(server.url(u"/links/page.htm?a=1"_s));

    const QList<RecordedRequest> requests = server.requests();
    QCOMPARE(requests.size(), 1);
    const RecordedRequest &request = requests.first();
    QCOMPARE(request.requestLine, "GET /links/page.htm?a=1 " + version);
    QCOMPARE(request.method, QByteArray("GET"));
    QCOMPARE(request.path, u"/links/page.htm"_s);
    QCOMPARE(request.httpVersion, version);
    QCOMPARE(request.header("user-agent"), QByteArray(UserAgent));
    QCOMPARE(request.header("Accept"), QByteArray(Accept));
    QCOMPARE(request.header("Host"), QStringLiteral("127.0.0.1:%1").arg(server.port()).toLatin1());
    QVERIFY(!request.hasHeader("Cookie"));
    QVERIFY(!request.hasHeader("Accept-Encoding"));
    QVERIFY(!request.hasHeader("Authorization"));
}

void TestHttpClient::reachesServerByLoopbackNames_data()
{
    QTest::addColumn<QString>("host");
    QTest::newRow("www.localhost") << u"www.localhost"_s;
    QTest::newRow("localhost") << u"localhost"_s;
    QTest::newRow("127.0.0.1") << u"127.0.0.1"_s;
    QTest::newRow("::1") << u"[::1]"_s;
}

void TestHttpClient::reachesServerByLoopbackNames()
{
    QFETCH(QString, host);
    if (host == u"[::1]"_s) {
        QTcpServer probe;
        if (!probe.listen(QHostAddress::LocalHostIPv6, 0))
            QSKIP("this machine has no IPv6 loopback address");
    }

    TestHttpServer server;
    server.setRoute(u"/page.htm"_s, 200, "<html>found by name</html>");
    auto client = makeClient();
    const QString authority = host + u':' + QString::number(server.port());
    const HttpResponse response = client->get(u"http://"_s + authority + u"/page.htm"_s);
    QCOMPARE(response.body, QByteArray("<html>found by name</html>"));
    QCOMPARE(server.requests().value(0).header("Host"), authority.toLatin1());
}

void TestHttpClient::followsRedirects_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("absolute");
    QTest::newRow("302, absolute") << 302 << true;
    QTest::newRow("301, relative") << 301 << false;
    QTest::newRow("303, absolute") << 303 << true;
    QTest::newRow("307, relative") << 307 << false;
}

void TestHttpClient::followsRedirects()
{
    QFETCH(int, status);
    QFETCH(bool, absolute);

    TestHttpServer server;
    auto location = [&](const QString &path) { return absolute ? server.url(path) : path; };
    server.setRedirect(u"/start"_s, location(u"/hop1"_s), status);
    server.setRedirect(u"/hop1"_s, location(u"/hop2"_s), status);
    server.setRedirect(u"/hop2"_s, location(u"/final.htm"_s), status);
    server.setRoute(u"/final.htm"_s, 200, "<html>the partner page</html>", "text/html; charset=utf-8");

    auto client = makeClient();
    const HttpResponse response = client->get(server.url(u"/start"_s));
    // Only the last answer's body counts, not those of the redirects on the way.
    QCOMPARE(response.body, QByteArray("<html>the partner page</html>"));
    QCOMPARE(response.contentType, QByteArray("text/html; charset=utf-8"));
    QCOMPARE(response.url, server.url(u"/final.htm"_s));
    for (const QString &path : {u"/start"_s, u"/hop1"_s, u"/hop2"_s, u"/final.htm"_s})
        QCOMPARE(server.requestCount(path), 1);
    for (const RecordedRequest &request : server.requests())
        QCOMPARE(request.httpVersion, QByteArray("HTTP/1.0"));
}

void TestHttpClient::redirectLimit_data()
{
    QTest::addColumn<int>("hops");
    QTest::addColumn<bool>("succeeds");
    QTest::newRow("15 redirects are followed") << 15 << true;
    QTest::newRow("16 redirects fail") << 16 << false;
}

void TestHttpClient::redirectLimit()
{
    QFETCH(int, hops);
    QFETCH(bool, succeeds);

    TestHttpServer server;
    for (int i = 0; i < hops; ++i)
        server.setRedirect(QStringLiteral("/r%1").arg(i), QStringLiteral("/r%1").arg(i + 1));
    server.setRoute(QStringLiteral("/r%1").arg(hops), 200, "<html>end of the chain</html>");

    auto client = makeClient();
    const std::optional<QString> error = fetchError(*client, server.url(u"/r0"_s));
    QCOMPARE(!error.has_value(), succeeds);
    // The request after the 15th redirect is never made when a 16th would be needed.
    QCOMPARE(server.requestCount(), succeeds ? hops + 1 : 16);
}

void TestHttpClient::failsOnBadAnswer_data()
{
    QTest::addColumn<QByteArray>("answer"); // raw bytes sent back; empty: a route with the status
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("messagePart");

    QTest::newRow("404") << QByteArray() << 404 << u"HTTP status 404"_s;
    QTest::newRow("500") << QByteArray() << 500 << u"HTTP status 500"_s;
    QTest::newRow("503") << QByteArray() << 503 << u"HTTP status 503"_s;
    QTest::newRow("redirect without a Location") << QByteArray() << 302 << u"HTTP status 302"_s;
    QTest::newRow("304") << QByteArray() << 304 << u"HTTP status 304"_s;
    QTest::newRow("closed without an answer") << QByteArray("") << 0 << QString();
    QTest::newRow("not HTTP") << QByteArray("hello there\r\n") << 0 << QString();
    QTest::newRow("body cut short") << QByteArray("HTTP/1.0 200 OK\r\nContent-Length: 100\r\n\r\nonly ten b") << 0
                                    << QString();
}

void TestHttpClient::failsOnBadAnswer()
{
    QFETCH(QByteArray, answer);
    QFETCH(int, status);
    QFETCH(QString, messagePart);

    TestHttpServer server;
    if (status != 0)
        server.setRoute(u"/page.htm"_s, status, "<html>some text</html>");
    else
        server.setRawResponse(u"/page.htm"_s, answer);

    auto client = makeClient();
    const std::optional<QString> error = fetchError(*client, server.url(u"/page.htm"_s));
    QVERIFY(error.has_value());
    QVERIFY(!error->isEmpty());
    if (!messagePart.isEmpty())
        QVERIFY2(error->contains(messagePart), qPrintable(*error));
    QCOMPARE(server.requestCount(u"/page.htm"_s), 1);
}

void TestHttpClient::failsOnRefusedConnection()
{
    quint16 port = 0;
    {
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        port = probe.serverPort();
    } // closed again: nothing listens on that port now

    auto client = makeClient();
    const std::optional<QString> error = fetchError(*client, QStringLiteral("http://127.0.0.1:%1/page.htm").arg(port));
    QVERIFY(error.has_value());
    QVERIFY2(error->contains(u"connect"_s, Qt::CaseInsensitive), qPrintable(*error));
}

void TestHttpClient::failsOnUnresolvableName()
{
    // ".invalid" is reserved: it never resolves.
    auto client = makeClient();
    const std::optional<QString> error = fetchError(*client, u"http://www.no-such-host.invalid/page.htm"_s);
    QVERIFY(error.has_value());
    QVERIFY2(error->contains(u"resolve"_s, Qt::CaseInsensitive), qPrintable(*error));
}

void TestHttpClient::failsWhenServerIsSilent_data()
{
    QTest::addColumn<QByteArray>("sentBeforeStalling"); // empty: not a byte of an answer
    QTest::newRow("no answer at all") << QByteArray();
    QTest::newRow("headers, then nothing") << QByteArray("HTTP/1.0 200 OK\r\nContent-Length: 50\r\n\r\n");
    QTest::newRow("part of the body, then nothing")
        << QByteArray("HTTP/1.0 200 OK\r\nContent-Length: 50\r\n\r\n<html>the first part");
}

void TestHttpClient::failsWhenServerIsSilent()
{
    QFETCH(QByteArray, sentBeforeStalling);

    TestHttpServer server;
    if (sentBeforeStalling.isEmpty())
        server.setSilent(u"/page.htm"_s);
    else
        server.setRawResponse(u"/page.htm"_s, sentBeforeStalling, false);

    auto client = makeClient(1000);
    const std::optional<QString> error = fetchError(*client, server.url(u"/page.htm"_s));
    QVERIFY(error.has_value());
    QVERIFY2(error->contains(u"timed out"_s, Qt::CaseInsensitive), qPrintable(*error));
    QCOMPARE(server.requestCount(u"/page.htm"_s), 1);
}

void TestHttpClient::waitsForSlowAnswerWithinReadTimeout()
{
    // An answer that comes well inside the read time-out is waited for.
    TestHttpServer server;
    server.setRoute(u"/slow.htm"_s, 200, "<html>late but here</html>");
    server.setDelay(u"/slow.htm"_s, 300);
    auto client = makeClient(2000);
    QCOMPARE(client->get(server.url(u"/slow.htm"_s)).body, QByteArray("<html>late but here</html>"));
}

void TestHttpClient::failsWhenServerStopsMidRequest_data()
{
    QTest::addColumn<bool>("silent"); // else: an answer delayed far beyond the wait
    QTest::newRow("silent") << true;
    QTest::newRow("delayed") << false;
}

void TestHttpClient::failsWhenServerStopsMidRequest()
{
    // The fetch waits on a worker thread while the server is stopped under it: the server must
    // stop at once, and the client must report the broken connection, not hang or succeed.
    QFETCH(bool, silent);

    auto server = std::make_unique<TestHttpServer>();
    const QString url = server->url(u"/page.htm"_s);
    if (silent) {
        server->setSilent(u"/page.htm"_s);
    } else {
        server->setRoute(u"/page.htm"_s, 200, "<html>too late</html>");
        server->setDelay(u"/page.htm"_s, 60000);
    }

    std::optional<QString> error;
    std::unique_ptr<QThread> worker(QThread::create([&] {
        auto client = makeClient(60000);
        error = fetchError(*client, url);
    }));
    worker->start();
    QTRY_COMPARE(server->requestCount(u"/page.htm"_s), 1);
    server.reset();
    QVERIFY(worker->wait(30000));
    QVERIFY(error.has_value());
}

void TestHttpClient::refusesOtherSchemes_data()
{
    QTest::addColumn<QString>("target"); // where the redirect or the request points
    QTest::addColumn<bool>("asRedirect");

    QTest::newRow("redirect to ftp") << u"ftp://127.0.0.1/pub/page.htm"_s << true;
    QTest::newRow("redirect to file") << u"file:///etc/hostname"_s << true;
    QTest::newRow("redirect to gopher") << u"gopher://127.0.0.1/"_s << true;
    QTest::newRow("file address") << u"file:///etc/hostname"_s << false;
    QTest::newRow("ftp address") << u"ftp://127.0.0.1/pub/page.htm"_s << false;
    QTest::newRow("empty address") << QString() << false;
}

void TestHttpClient::refusesOtherSchemes()
{
    QFETCH(QString, target);
    QFETCH(bool, asRedirect);

    TestHttpServer server;
    server.setRedirect(u"/away"_s, target);
    auto client = makeClient();
    const std::optional<QString> error = fetchError(*client, asRedirect ? server.url(u"/away"_s) : target);
    QVERIFY(error.has_value());
    QVERIFY(!error->isEmpty());
    // Refused for its scheme, not merely for finding nobody to talk to.
    if (!target.isEmpty())
        QVERIFY2(error->contains(QUrl(target).scheme()), qPrintable(*error));
    QCOMPARE(server.requestCount(u"/away"_s), asRedirect ? 1 : 0);
}

void TestHttpClient::sendsNoCookies()
{
    TestHttpServer server;
    server.setRoute(
        u"/set"_s, 302, "moved", "text/html", {{"Location", "/next"}, {"Set-Cookie", "session=abc123; Path=/"}});
    server.setRoute(u"/next"_s, 200, "<html>next</html>", "text/html", {{"Set-Cookie", "other=1; Path=/"}});
    auto client = makeClient();
    client->get(server.url(u"/set"_s));
    client->get(server.url(u"/next"_s));

    const QList<RecordedRequest> requests = server.requests();
    QCOMPARE(requests.size(), 3);
    for (const RecordedRequest &request : requests)
        QVERIFY2(!request.hasHeader("Cookie"), request.header("Cookie").constData());
}

void TestHttpClient::ignoresProxyEnvironment()
{
    // A proxy named in the environment that does not exist: a client that used it would fail.
    const QByteArray names[] = {"http_proxy", "HTTP_PROXY", "https_proxy", "ALL_PROXY", "all_proxy"};
    QList<std::optional<QByteArray>> saved;
    for (const QByteArray &name : names) {
        saved.append(
            qEnvironmentVariableIsSet(name.constData()) ? std::optional(qgetenv(name.constData())) : std::nullopt);
        qputenv(name.constData(), "http://127.0.0.1:9");
    }
    auto restore = qScopeGuard([&] {
        for (qsizetype i = 0; i < saved.size(); ++i) {
            if (saved[i])
                qputenv(names[i].constData(), *saved[i]);
            else
                qunsetenv(names[i].constData());
        }
    });

    TestHttpServer server;
    server.setRoute(u"/page.htm"_s, 200, "<html>direct</html>");
    auto client = makeClient();
    QCOMPARE(client->get(server.url(u"/page.htm"_s)).body, QByteArray("<html>direct</html>"));
    QCOMPARE(server.requests().value(0).target, QByteArray("/page.htm")); // not a proxy's absolute form
}

void TestHttpClient::keepsWorkingAfterFailures()
{
    // One client serves a whole run, failures included.
    TestHttpServer server;
    server.setRoute(u"/good.htm"_s, 200, "<html>good</html>");
    server.setRoute(u"/missing.htm"_s, 404, "gone");
    server.setSilent(u"/silent.htm"_s);
    server.setRedirect(u"/loop"_s, u"/loop"_s);

    auto client = makeClient(1000);
    QCOMPARE(client->get(server.url(u"/good.htm"_s)).body, QByteArray("<html>good</html>"));
    for (const QString &path : {u"/missing.htm"_s, u"/silent.htm"_s, u"/loop"_s}) {
        QVERIFY(fetchError(*client, server.url(path)).has_value());
        QCOMPARE(client->get(server.url(u"/good.htm"_s)).body, QByteArray("<html>good</html>"));
    }
    QCOMPARE(server.requestCount(u"/good.htm"_s), 4);
    QCOMPARE(server.requestCount(u"/loop"_s), 16);
}

void TestHttpClient::worksOnWorkerThread()
{
    TestHttpServer server;
    server.setRoute(u"/page.htm"_s, 200, "<html>from a worker</html>");
    QByteArray body;
    QString error;
    std::unique_ptr<QThread> worker(QThread::create([&] {
        try {
            auto client = makeClient();
            body = client->get(server.url(u"/page.htm"_s)).body;
        } catch (const PlatformError &e) {
            error = e.message();
        }
    }));
    worker->start();
    QVERIFY(worker->wait(30000));
    QCOMPARE(error, QString());
    QCOMPARE(body, QByteArray("<html>from a worker</html>"));
}

void TestHttpClient::failureKinds_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<HttpError::Kind>("kind");

    QTest::newRow("404") << u"404"_s << HttpError::Kind::Status;
    QTest::newRow("silent server") << u"silent"_s << HttpError::Kind::ReadTimeout;
    QTest::newRow("redirect loop") << u"loop"_s << HttpError::Kind::Transport;
    QTest::newRow("connection closed without an answer") << u"closed"_s << HttpError::Kind::Transport;
    QTest::newRow("nobody listening") << u"refused"_s << HttpError::Kind::CannotConnect;
    QTest::newRow("name that does not resolve") << u"unresolved"_s << HttpError::Kind::NameNotResolved;
    QTest::newRow("ftp address") << u"ftp"_s << HttpError::Kind::BadAddress;
    QTest::newRow("empty address") << u"empty"_s << HttpError::Kind::BadAddress;
}

void TestHttpClient::failureKinds()
{
    QFETCH(QString, how);
    QFETCH(HttpError::Kind, kind);

    TestHttpServer server;
    server.setRoute(u"/404"_s, 404, "gone");
    server.setSilent(u"/silent"_s);
    server.setRedirect(u"/loop"_s, u"/loop"_s);
    server.setRawResponse(u"/closed"_s, QByteArray());
    QString url = server.url(u"/"_s + how);
    if (how == u"ftp"_s) {
        url = u"ftp://127.0.0.1/file"_s;
    } else if (how == u"refused"_s) {
        auto gone = std::make_unique<TestHttpServer>();
        url = gone->url(u"/page.htm"_s);
    } else if (how == u"unresolved"_s) {
        url = u"http://nothing.invalid/page.htm"_s;
    }
    if (how == u"empty"_s)
        url = QString();
    auto client = makeClient(500);
    QCOMPARE(fetchFailure(*client, url), std::optional(kind));
}

void TestHttpClient::overallLimitEndsAPageThatNeverEnds_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("body drips in, a few bytes at a time") << u"drip"_s;
    QTest::newRow("headers drip in, one line at a time") << u"headers"_s;
}

// Data keeps coming, so the read time-out never fires: the overall limit ends the request.
void TestHttpClient::overallLimitEndsAPageThatNeverEnds()
{
    QFETCH(QString, how);

    TestHttpServer server;
    if (how == u"drip"_s)
        server.setDrip(u"/page.htm"_s, "<p>more</p>\n", 100);
    else
        server.setStream(u"/page.htm"_s, "HTTP/1.0 200 OK\r\n", "X-Filler: more\r\n", 100);

    auto client = makeClient(1000);
    client->setOverallTimeout(1500);
    QCOMPARE(client->overallTimeout(), 1500);
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(fetchFailure(*client, server.url(u"/page.htm"_s)), std::optional(HttpError::Kind::OverallTimeout));
    QVERIFY2(clock.elapsed() >= 1400, qPrintable(QString::number(clock.elapsed())));
    QVERIFY2(clock.elapsed() < StopBoundMs, qPrintable(QString::number(clock.elapsed())));

    // The client serves the next request as usual.
    server.setRoute(u"/next.htm"_s, 200, "<html>next</html>");
    QCOMPARE(client->get(server.url(u"/next.htm"_s)).body, QByteArray("<html>next</html>"));
}

void TestHttpClient::cancelFlagStopsTheRequestUnderWay_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("body drips in") << u"drip"_s;
    QTest::newRow("server silent") << u"silent"_s;
    QTest::newRow("answer delayed") << u"delayed"_s;
}

// The flag is raised from another thread while the request waits or reads; the request ends about
// a second later at most, as a cancellation.
void TestHttpClient::cancelFlagStopsTheRequestUnderWay()
{
    QFETCH(QString, how);

    TestHttpServer server;
    if (how == u"drip"_s) {
        server.setDrip(u"/page.htm"_s, "<p>more</p>\n", 200);
    } else if (how == u"silent"_s) {
        server.setSilent(u"/page.htm"_s);
    } else {
        server.setRoute(u"/page.htm"_s, 200, "<html>too late</html>");
        server.setDelay(u"/page.htm"_s, 60000);
    }

    std::atomic<bool> cancel{false};
    std::optional<HttpError::Kind> failure;
    qint64 endedAt = -1;
    QElapsedTimer clock;
    clock.start();
    std::unique_ptr<QThread> worker(QThread::create([&] {
        auto client = makeClient(60000);
        client->setCancelFlag(&cancel);
        failure = fetchFailure(*client, server.url(u"/page.htm"_s));
        endedAt = clock.elapsed();
    }));
    worker->start();
    QTRY_COMPARE_WITH_TIMEOUT(server.requestCount(u"/page.htm"_s), 1, 20000);
    QTest::qWait(600);
    const qint64 cancelledAt = clock.elapsed();
    cancel = true;
    QVERIFY(worker->wait(30000));
    QCOMPARE(failure, std::optional(HttpError::Kind::Cancelled));
    QVERIFY2(endedAt - cancelledAt < StopBoundMs, qPrintable(QString::number(endedAt - cancelledAt)));
}

void TestHttpClient::cancelFlagAlreadySetStopsAtOnce()
{
    TestHttpServer server;
    server.setRoute(u"/page.htm"_s, 200, "<html>page</html>");
    std::atomic<bool> cancel{true};
    auto client = makeClient();
    client->setCancelFlag(&cancel);
    QCOMPARE(fetchFailure(*client, server.url(u"/page.htm"_s)), std::optional(HttpError::Kind::Cancelled));
    // Lowered again, the client fetches as before; without a flag it is never cancelled.
    cancel = false;
    QCOMPARE(client->get(server.url(u"/page.htm"_s)).body, QByteArray("<html>page</html>"));
    client->setCancelFlag(nullptr);
    QCOMPARE(client->get(server.url(u"/page.htm"_s)).body, QByteArray("<html>page</html>"));
}

void TestHttpClient::bodyOverTheCapFails_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<qint64>("size"); // of the body sent; -1: for ever
    QTest::addColumn<bool>("fits");

    const qint64 cap = 100 * 1000;
    QTest::newRow("exactly the cap") << u"sized"_s << cap << true;
    QTest::newRow("one byte over") << u"sized"_s << cap + 1 << false;
    QTest::newRow("far over") << u"sized"_s << 50 * cap << false;
    QTest::newRow("no length given, exactly the cap") << u"unsized"_s << cap << true;
    QTest::newRow("no length given, one byte over") << u"unsized"_s << cap + 1 << false;
    QTest::newRow("a body that never ends") << u"endless"_s << qint64(-1) << false;
}

void TestHttpClient::bodyOverTheCapFails()
{
    QFETCH(QString, how);
    QFETCH(qint64, size);
    QFETCH(bool, fits);

    TestHttpServer server;
    if (how == u"sized"_s)
        server.setLargeBody(u"/page.htm"_s, size);
    else if (how == u"unsized"_s)
        server.setStream(u"/page.htm"_s, "HTTP/1.0 200 OK\r\n\r\n", QByteArray(1000, 'z'), 0, size);
    else
        server.setEndless(u"/page.htm"_s);

    auto client = makeClient();
    client->setMaxBodySize(100 * 1000);
    if (fits) {
        QCOMPARE(client->get(server.url(u"/page.htm"_s)).body.size(), size);
    } else {
        QCOMPARE(fetchFailure(*client, server.url(u"/page.htm"_s)), std::optional(HttpError::Kind::TooLarge));
    }
}

// A file of which the first part is enough ends successfully with that part, whether its size is
// announced or not; one within the cap is whole and not marked cut.
void TestHttpClient::bodyCutAtTheCapWhenAsked()
{
    TestHttpServer server;
    server.setLargeBody(u"/sized.txt"_s, 300 * 1000, "0123456789");
    server.setEndless(u"/endless.txt"_s);
    server.setRoute(u"/small.txt"_s, 200, "short enough");

    HttpSettings settings;
    settings.maxBodySize = 100 * 1000;
    settings.cutBodyAtMaxSize = true;
    HttpClient client(settings);
    const HttpResponse sized = client.get(server.url(u"/sized.txt"_s));
    QCOMPARE(sized.body.size(), 100 * 1000);
    QVERIFY(sized.body.startsWith("0123456789012"));
    QVERIFY(sized.bodyCut);
    const HttpResponse endless = client.get(server.url(u"/endless.txt"_s));
    QCOMPARE(endless.body.size(), 100 * 1000);
    QVERIFY(endless.bodyCut);
    const HttpResponse small = client.get(server.url(u"/small.txt"_s));
    QCOMPARE(small.body, QByteArray("short enough"));
    QVERIFY(!small.bodyCut);
}

// Only the final answer's header lines are kept, in order, names as sent; a redirect's are not.
void TestHttpClient::keepsTheFinalAnswersHeaders()
{
    TestHttpServer server;
    server.setRedirect(u"/old.htm"_s, u"/new.htm"_s);
    server.setRoute(u"/new.htm"_s, 200, "<p>moved here</p>", "text/html",
        {{"X-Robots-Tag", "noindex"}, {"Link", "<http://a.example/>; rel=canonical"}, {"x-robots-tag", "nofollow"}});

    auto client = makeClient();
    const HttpResponse response = client->get(server.url(u"/old.htm"_s));
    QCOMPARE(response.headerValues("X-ROBOTS-TAG"), (QList<QByteArray>{"noindex", "nofollow"}));
    QCOMPARE(response.headerValues("link"), QList<QByteArray>{"<http://a.example/>; rel=canonical"});
    QVERIFY(response.headerValues("Location").isEmpty());
    QCOMPARE(response.headerValues("Content-Type"), QList<QByteArray>{"text/html"});
}

void TestHttpClient::statusErrorCarriesTheStatus()
{
    TestHttpServer server;
    server.setRoute(u"/busy.htm"_s, 503, "<p>come back later</p>");
    auto client = makeClient();
    try {
        client->get(server.url(u"/busy.htm"_s));
        QFAIL("a 503 answer was taken as a page");
    } catch (const HttpError &error) {
        QCOMPARE(error.kind(), HttpError::Kind::Status);
        QCOMPARE(error.status(), 503);
    }
    try {
        client->get(u"http://127.0.0.1:1/"_s);
        QFAIL("a refused connection was taken as a page");
    } catch (const HttpError &error) {
        QCOMPARE(error.status(), 0);
    }
}

// Without settings of its own a client keeps to the shared limits: a body of hundreds of megabytes
// fails at the default cap instead of filling the memory.
void TestHttpClient::defaultLimits()
{
    HttpClient client;
    QCOMPARE(client.overallTimeout(), int(TransferLimits::Overall.count()));
    QCOMPARE(client.readTimeout(), int(TransferLimits::Silence.count()));
    QCOMPARE(client.maxBodySize(), TransferLimits::MaxBodyBytes);

    TestHttpServer server;
    server.setLargeBody(u"/huge.htm"_s, qint64(300) * 1024 * 1024);
    QCOMPARE(fetchFailure(client, server.url(u"/huge.htm"_s)), std::optional(HttpError::Kind::TooLarge));
}

void TestHttpClient::userInformationIsNeverSent_data()
{
    QTest::addColumn<QString>("address"); // %1: the server's port
    QTest::addColumn<QString>("target"); // what the server must see requested
    QTest::addColumn<bool>("succeeds");

    QTest::newRow("user and password") << u"http://user:s3cret@127.0.0.1:%1/p.htm"_s << u"/p.htm"_s << true;
    QTest::newRow("user alone") << u"http://s3cret@localhost:%1/p.htm"_s << u"/p.htm"_s << true;
    QTest::newRow("www. in front of the user") << u"http://www.user:s3cret@localhost:%1/p.htm"_s << u"/p.htm"_s << true;
    QTest::newRow("empty password") << u"http://s3cret:@127.0.0.1:%1/p.htm"_s << u"/p.htm"_s << true;
    // A redirect that names a user fails rather than carry it along.
    QTest::newRow("redirect to an address with a user") << u"http://127.0.0.1:%1/to-user"_s << u"/to-user"_s << false;
}

void TestHttpClient::userInformationIsNeverSent()
{
    QFETCH(QString, address);
    QFETCH(QString, target);
    QFETCH(bool, succeeds);

    TestHttpServer server;
    server.setRoute(u"/p.htm"_s, 200, "<html>page</html>");
    server.setRedirect(u"/to-user"_s, u"http://user:s3cret@127.0.0.1:%1/p.htm"_s.arg(server.port()));
    auto client = makeClient();
    const std::optional<HttpError::Kind> failure = fetchFailure(*client, address.arg(server.port()));
    QCOMPARE(!failure.has_value(), succeeds);

    const QList<RecordedRequest> requests = server.requests();
    QVERIFY(!requests.isEmpty());
    QCOMPARE(requests.at(0).path, target);
    for (const RecordedRequest &request : requests) {
        QVERIFY(!request.hasHeader("Authorization"));
        QVERIFY2(!request.requestLine.contains("s3cret"), request.requestLine.constData());
        for (const auto &header : request.headers)
            QVERIFY2(!header.second.contains("s3cret"), header.second.constData());
    }
}

void TestHttpClient::decodeBody_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QString>("expected");

    const QString eAcute = QString(QChar(0x00E9));
    const QString leftQuote = QString(QChar(0x201C));

    QTest::newRow("header utf-8") << QByteArray("caf\xC3\xA9") << QByteArray("text/html; charset=utf-8")
                                  << "caf" + eAcute;
    QTest::newRow("header windows-1252") << QByteArray("caf\xE9 \x93x\x94 \x80")
                                         << QByteArray("text/html; charset=windows-1252")
                                         << "caf" + eAcute + " " + leftQuote + "x" + QChar(0x201D) + " "
            + QChar(0x20AC);
    QTest::newRow("header iso-8859-1 read as windows-1252")
        << QByteArray("\x93quoted\x94") << QByteArray("text/html; charset=ISO-8859-1")
        << leftQuote + "quoted" + QChar(0x201D);
    QTest::newRow("header charset quoted, among parameters")
        << QByteArray("caf\xC3\xA9") << QByteArray("text/html; q=1; charset=\"UTF-8\"") << "caf" + eAcute;
    QTest::newRow("header wins over meta")
        << QByteArray("<meta charset=\"utf-8\">caf\xC3\xA9") << QByteArray("text/html; charset=windows-1252")
        << u"<meta charset=\"utf-8\">caf"_s + QChar(0x00C3) + QChar(0x00A9);
    QTest::newRow("header names another set (KOI8-R)")
        << QByteArray("\xF0\xD2\xC9\xD7\xC5\xD4") << QByteArray("text/html; charset=koi8-r")
        << QString::fromUtf8("Привет");
    QTest::newRow("meta charset") << QByteArray("<html><head><META Charset=windows-1252></head>caf\xE9")
                                  << QByteArray("text/html")
                                  << "<html><head><META Charset=windows-1252></head>caf" + eAcute;
    QTest::newRow("meta http-equiv") << QByteArray(
        "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=iso-8859-1\">\x93")
                                     << QByteArray()
                                     << "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=iso-8859-1\">"
            + leftQuote;
    QTest::newRow("meta charset with spaces and single quotes")
        << QByteArray("<meta charset = 'utf-8'>\xC3\xA9") << QByteArray() << "<meta charset = 'utf-8'>" + eAcute;
    QTest::newRow("meta past the first 4 KB is not read")
        << QByteArray(5000, ' ') + "<meta charset=windows-1252>\xC3\xA9" << QByteArray()
        << QString(5000, QLatin1Char(' ')) + "<meta charset=windows-1252>" + eAcute;
    QTest::newRow("unknown declared set: valid UTF-8")
        << QByteArray("caf\xC3\xA9") << QByteArray("text/html; charset=no-such-set") << "caf" + eAcute;
    QTest::newRow("utf-16 in meta is read as the bytes allow")
        << QByteArray("<meta charset=utf-16>caf\xC3\xA9") << QByteArray() << "<meta charset=utf-16>caf" + eAcute;
    QTest::newRow("no declaration, valid UTF-8")
        << QByteArray("\xC3\xA9t\xC3\xA9 \xE2\x80\x9C") << QByteArray() << eAcute + "t" + eAcute + " " + leftQuote;
    QTest::newRow("no declaration, plain ASCII")
        << QByteArray("<p>plain</p>") << QByteArray("text/html") << u"<p>plain</p>"_s;
    QTest::newRow("no declaration, 0xE9 alone") << QByteArray("caf\xE9") << QByteArray() << "caf" + eAcute;
    QTest::newRow("no declaration, 0x93 and 0x94")
        << QByteArray("\x93hi\x94") << QByteArray("text/html") << leftQuote + "hi" + QChar(0x201D);
    QTest::newRow("UTF-8 cut off at the end is not UTF-8")
        << QByteArray("abc\xC3") << QByteArray() << "abc" + QString(QChar(0x00C3));
    QTest::newRow("UTF-8 byte-order mark wins") << QByteArray("\xEF\xBB\xBF"
                                                              "caf\xC3\xA9")
                                                << QByteArray("text/html; charset=windows-1252") << "caf" + eAcute;
    QTest::newRow("empty body") << QByteArray() << QByteArray("text/html; charset=utf-8") << QString();
    QTest::newRow("0x81, unassigned in windows-1252") << QByteArray("a\x81") << QByteArray() << latin("a\x81");

    // Only the web's encoding labels count; any other is passed over.
    QTest::newRow("header UTF-32: not a web label")
        << QByteArray("<p>plain ascii</p>") << QByteArray("text/html; charset=utf-32") << u"<p>plain ascii</p>"_s;
    QTest::newRow("header IBM037 (EBCDIC): not a web label")
        << QByteArray("<p>plain ascii</p>") << QByteArray("text/html; charset=IBM037") << u"<p>plain ascii</p>"_s;
    QTest::newRow("header cp500 (EBCDIC): not a web label")
        << QByteArray("caf\xC3\xA9") << QByteArray("text/html; charset=cp500") << "caf" + eAcute;
    QTest::newRow("meta UTF-32: not a web label")
        << QByteArray("<meta charset=utf-32>caf\xC3\xA9") << QByteArray() << "<meta charset=utf-32>caf" + eAcute;
    QTest::newRow("meta UTF-16LE means UTF-8") << QByteArray("<meta charset=\"UTF-16LE\">caf\xC3\xA9") << QByteArray()
                                               << "<meta charset=\"UTF-16LE\">caf" + eAcute;
    QTest::newRow("header UTF-16LE is read as UTF-16LE")
        << QByteArray("h\0i\0", 4) << QByteArray("text/html; charset=utf-16le") << u"hi"_s;
    QTest::newRow("label in capitals") << QByteArray("\x93x\x94") << QByteArray("text/html; charset=LATIN1")
                                       << leftQuote + "x" + QChar(0x201D);
    QTest::newRow("iso-8859-9 means windows-1254")
        << QByteArray("\x80\xFD") << QByteArray("text/html; charset=iso-8859-9")
        << QString(QChar(0x20AC)) + QChar(0x0131);
    QTest::newRow("tis-620 means windows-874")
        << QByteArray("\xA1") << QByteArray("text/html; charset=tis-620") << QString(QChar(0x0E01));
    QTest::newRow("gb2312 means GBK") << QByteArray("\xC4\xE3\xBA\xC3") << QByteArray("text/html; charset=gb2312")
                                      << QString::fromUtf8("\xE4\xBD\xA0\xE5\xA5\xBD");
    QTest::newRow("x-user-defined in the header")
        << QByteArray("a\x80\xFF") << QByteArray("text/html; charset=x-user-defined")
        << u"a"_s + QChar(0xF780) + QChar(0xF7FF);
    QTest::newRow("x-user-defined in a meta means windows-1252") << QByteArray(
        "<meta charset=x-user-defined>\x80") << QByteArray() << u"<meta charset=x-user-defined>"_s + QChar(0x20AC);
    QTest::newRow("a replacement label reads nothing of the page")
        << QByteArray("<p>abc</p>") << QByteArray("text/html; charset=iso-2022-kr") << QString(QChar(0xFFFD));

    // A page declared as UTF-8 that is not valid UTF-8 is read as Windows-1252.
    QTest::newRow("meta says UTF-8, bytes are Windows-1252")
        << QByteArray("<meta charset=\"utf-8\">caf\xE9 \x93x\x94") << QByteArray()
        << "<meta charset=\"utf-8\">caf" + eAcute + " " + leftQuote + "x" + QChar(0x201D);
    QTest::newRow("header says UTF-8, bytes are Windows-1252")
        << QByteArray("caf\xE9") << QByteArray("text/html; charset=utf-8") << "caf" + eAcute;
    QTest::newRow("header says UTF-8, cut off in a character")
        << QByteArray("abc\xC3") << QByteArray("text/html; charset=utf8") << "abc" + QString(QChar(0x00C3));
}

void TestHttpClient::decodeBody()
{
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, contentType);
    QFETCH(QString, expected);
    QCOMPARE(::decodeBody(body, contentType), expected);
}

PELLWICK_TEST_GUILESS_MAIN(TestHttpClient)
#include "tst_httpclient.moc"

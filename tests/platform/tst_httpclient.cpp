#include "platform/BodyDecoder.h"
#include "platform/Errors.h"
#include "platform/HttpClient.h"

#include "support/TestHttpServer.h"

#include <QTcpServer>
#include <QTest>
#include <QThread>
#include <QUrl>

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

QString latin(const char *text)
{
    return QString::fromLatin1(text);
}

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
    QTest::newRow("body cut short")
        << QByteArray("HTTP/1.0 200 OK\r\nContent-Length: 100\r\n\r\nonly ten b") << 0 << QString();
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
    server.setRoute(u"/set"_s, 302, "moved", "text/html",
                    {{"Location", "/next"}, {"Set-Cookie", "session=abc123; Path=/"}});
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
        saved.append(qEnvironmentVariableIsSet(name.constData()) ? std::optional(qgetenv(name.constData())) : std::nullopt);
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

void TestHttpClient::decodeBody_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QString>("expected");

    const QString eAcute = QString(QChar(0x00E9));
    const QString leftQuote = QString(QChar(0x201C));

    QTest::newRow("header utf-8") << QByteArray("caf\xC3\xA9") << QByteArray("text/html; charset=utf-8") << "caf" + eAcute;
    QTest::newRow("header windows-1252") << QByteArray("caf\xE9 \x93x\x94 \x80")
                                         << QByteArray("text/html; charset=windows-1252")
                                         << "caf" + eAcute + " " + leftQuote + "x" + QChar(0x201D) + " " + QChar(0x20AC);
    QTest::newRow("header iso-8859-1 read as windows-1252") << QByteArray("\x93quoted\x94")
                                                            << QByteArray("text/html; charset=ISO-8859-1")
                                                            << leftQuote + "quoted" + QChar(0x201D);
    QTest::newRow("header charset quoted, among parameters")
        << QByteArray("caf\xC3\xA9") << QByteArray("text/html; q=1; charset=\"UTF-8\"") << "caf" + eAcute;
    QTest::newRow("header wins over meta")
        << QByteArray("<meta charset=\"utf-8\">caf\xC3\xA9") << QByteArray("text/html; charset=windows-1252")
        << u"<meta charset=\"utf-8\">caf"_s + QChar(0x00C3) + QChar(0x00A9);
    QTest::newRow("header names another set (KOI8-R)") << QByteArray("\xF0\xD2\xC9\xD7\xC5\xD4")
                                                       << QByteArray("text/html; charset=koi8-r")
                                                       << QString::fromUtf8("Привет");
    QTest::newRow("meta charset") << QByteArray("<html><head><META Charset=windows-1252></head>caf\xE9")
                                  << QByteArray("text/html") << "<html><head><META Charset=windows-1252></head>caf" + eAcute;
    QTest::newRow("meta http-equiv")
        << QByteArray("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=iso-8859-1\">\x93")
        << QByteArray() << "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=iso-8859-1\">" + leftQuote;
    QTest::newRow("meta charset with spaces and single quotes")
        << QByteArray("<meta charset = 'utf-8'>\xC3\xA9") << QByteArray() << "<meta charset = 'utf-8'>" + eAcute;
    QTest::newRow("meta past the first 4 KB is not read")
        << QByteArray(5000, ' ') + "<meta charset=windows-1252>\xC3\xA9" << QByteArray()
        << QString(5000, QLatin1Char(' ')) + "<meta charset=windows-1252>" + eAcute;
    QTest::newRow("unknown declared set: valid UTF-8")
        << QByteArray("caf\xC3\xA9") << QByteArray("text/html; charset=no-such-set") << "caf" + eAcute;
    QTest::newRow("utf-16 in meta is read as the bytes allow")
        << QByteArray("<meta charset=utf-16>caf\xC3\xA9") << QByteArray() << "<meta charset=utf-16>caf" + eAcute;
    QTest::newRow("no declaration, valid UTF-8") << QByteArray("\xC3\xA9t\xC3\xA9 \xE2\x80\x9C") << QByteArray()
                                                 << eAcute + "t" + eAcute + " " + leftQuote;
    QTest::newRow("no declaration, plain ASCII") << QByteArray("<p>plain</p>") << QByteArray("text/html")
                                                 << u"<p>plain</p>"_s;
    QTest::newRow("no declaration, 0xE9 alone") << QByteArray("caf\xE9") << QByteArray() << "caf" + eAcute;
    QTest::newRow("no declaration, 0x93 and 0x94") << QByteArray("\x93hi\x94") << QByteArray("text/html")
                                                   << leftQuote + "hi" + QChar(0x201D);
    QTest::newRow("UTF-8 cut off at the end is not UTF-8")
        << QByteArray("abc\xC3") << QByteArray() << "abc" + QString(QChar(0x00C3));
    QTest::newRow("UTF-8 byte-order mark wins") << QByteArray("\xEF\xBB\xBF" "caf\xC3\xA9")
                                                << QByteArray("text/html; charset=windows-1252") << "caf" + eAcute;
    QTest::newRow("empty body") << QByteArray() << QByteArray("text/html; charset=utf-8") << QString();
    QTest::newRow("0x81, unassigned in windows-1252") << QByteArray("a\x81") << QByteArray() << latin("a\x81");
}

void TestHttpClient::decodeBody()
{
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, contentType);
    QFETCH(QString, expected);
    QCOMPARE(::decodeBody(body, contentType), expected);
}

QTEST_GUILESS_MAIN(TestHttpClient)
#include "tst_httpclient.moc"

#include "harness/TestMain.h"
#include "platform/HostLookupBatches.h"
#include "platform/HttpClient.h"
#include "platform/HttpFetchPool.h"
#include "support/TestHttpServer.h"

#include <QElapsedTimer>
#include <QHash>
#include <QTest>

#include <atomic>

using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(HttpError::Kind)

// Several requests at once: each ends as the same request through HttpClient would, and the pool
// keeps to its limits on the number of requests and on one request per host name.
class TestHttpFetchPool : public QObject
{
    Q_OBJECT

private slots:
    void endsAsASingleRequestWould_data();
    void endsAsASingleRequestWould();
    void keepsToItsLimits();
    void takesOneRequestPerHost();
    void readTimeoutIsEachRequestsOwn();
    void cancelFlagEndsEveryRequest();
    void servesHostsPastItsLookupBatches();
};

namespace {

HttpSettings quickSettings()
{
    HttpSettings settings;
    settings.readTimeoutMs = 400;
    settings.maxBodySize = 1000;
    settings.maxRedirects = 2;
    settings.version = HttpSettings::Version::Http10;
    settings.userAgent = "pool-test";
    return settings;
}

void start(HttpFetchPool &pool, qint64 tag, const QString &url)
{
    pool.start(tag, url, HttpFetchPool::hostOf(url));
}

// Waits until every request started has ended and returns their ends.
QList<HttpFetchPool::Result> waitForAll(HttpFetchPool &pool)
{
    QList<HttpFetchPool::Result> ended;
    QElapsedTimer clock;
    clock.start();
    while (pool.running() > 0 && clock.elapsed() < 20000)
        ended << pool.wait(200);
    ended << pool.wait(0); // an address refused at the start ends without a transfer
    return ended;
}

} // namespace

void TestHttpFetchPool::endsAsASingleRequestWould_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("page") << u"/page"_s;
    QTest::newRow("404") << u"/404"_s;
    QTest::newRow("silent server") << u"/silent"_s;
    QTest::newRow("body over the cap") << u"/large"_s;
    QTest::newRow("too many redirects") << u"/loop"_s;
    QTest::newRow("connection closed without an answer") << u"/closed"_s;
    QTest::newRow("ftp address") << u"ftp://127.0.0.1/file"_s;
    QTest::newRow("empty address") << QString();
}

void TestHttpFetchPool::endsAsASingleRequestWould()
{
    QFETCH(QString, path);

    TestHttpServer server;
    server.setRoute(u"/page"_s, 200, "<html>the page</html>", "text/html; charset=utf-8");
    server.setRoute(u"/404"_s, 404, "gone");
    server.setSilent(u"/silent"_s);
    server.setLargeBody(u"/large"_s, 5000);
    server.setRedirect(u"/loop"_s, u"/loop"_s);
    server.setRawResponse(u"/closed"_s, QByteArray());
    const QString url = path.startsWith(u'/') ? server.url(path) : path;

    std::optional<HttpResponse> single;
    std::optional<HttpError> singleError;
    HttpClient client(quickSettings());
    try {
        single = client.get(url);
    } catch (const HttpError &error) {
        singleError = error;
    }

    HttpFetchPool pool(quickSettings(), 4);
    QVERIFY(pool.canStart(HttpFetchPool::hostOf(url)));
    start(pool, 7, url);
    const QList<HttpFetchPool::Result> ended = waitForAll(pool);
    QCOMPARE(ended.size(), 1);
    const HttpFetchPool::Result &result = ended.first();
    QCOMPARE(result.tag, qint64(7));
    QCOMPARE(result.response.has_value(), single.has_value());
    QCOMPARE(result.error.has_value(), singleError.has_value());
    if (single) {
        QCOMPARE(result.response->body, single->body);
        QCOMPARE(result.response->contentType, single->contentType);
        QCOMPARE(result.response->status, single->status);
    } else {
        QCOMPARE(result.error->kind(), singleError->kind());
        QCOMPARE(result.error->message(), singleError->message());
    }
}

// Nine requests to three host names, two at a time, three in a row to each host and started as
// the check run starts them (any waiting request the pool takes now): never more than two open,
// never two at one host, and every request answered.
void TestHttpFetchPool::keepsToItsLimits()
{
    TestHttpServer server;
    QStringList urls;
    for (int i = 0; i < 9; ++i) {
        const QString path = u"/p%1"_s.arg(i);
        server.setRoute(path, 200, "page " + QByteArray::number(i));
        server.setDelay(path, 80);
        urls << u"http://host%1.localhost:%2%3"_s.arg(i / 3).arg(server.port()).arg(path);
    }
    HttpFetchPool pool(quickSettings(), 2);
    QList<HttpFetchPool::Result> ended;
    QList<bool> started(urls.size(), false);
    QElapsedTimer clock;
    clock.start();
    while (ended.size() < urls.size() && clock.elapsed() < 20000) {
        for (qsizetype i = 0; i < urls.size(); ++i) {
            if (!started.at(i) && pool.canStart(HttpFetchPool::hostOf(urls.at(i)))) {
                start(pool, i, urls.at(i));
                started[i] = true;
            }
        }
        QVERIFY(pool.running() <= 2);
        ended << pool.wait(200);
    }
    QCOMPARE(ended.size(), urls.size());
    for (const HttpFetchPool::Result &result : std::as_const(ended)) {
        QVERIFY(result.response);
        QCOMPARE(result.response->body, "page " + QByteArray::number(result.tag));
    }
    QCOMPARE(server.mostAtOnce(), 2);
    for (int host = 0; host < 3; ++host)
        QCOMPARE(server.mostAtOnce(u"host%1.localhost"_s.arg(host).toLatin1()), 1);
}

// While a request to a host is under way the pool takes no second one to it, though it has room;
// another host it takes, and the first again once its request has ended.
void TestHttpFetchPool::takesOneRequestPerHost()
{
    TestHttpServer server;
    server.setRoute(u"/slow"_s, 200, "slow");
    server.setDelay(u"/slow"_s, 150);
    const QString url = u"http://busy.localhost:%1/slow"_s.arg(server.port());
    const QString host = HttpFetchPool::hostOf(url);
    HttpFetchPool pool(quickSettings(), 4);
    QVERIFY(pool.canStart(host));
    start(pool, 1, url);
    QVERIFY(!pool.canStart(host));
    QVERIFY(!pool.canStart(HttpFetchPool::hostOf(u"http://BUSY.localhost:%1/other"_s.arg(server.port()))));
    QVERIFY(pool.canStart(HttpFetchPool::hostOf(u"http://idle.localhost:%1/slow"_s.arg(server.port()))));
    const QList<HttpFetchPool::Result> ended = waitForAll(pool);
    QCOMPARE(ended.size(), 1);
    QVERIFY(ended.first().response);
    QVERIFY(pool.canStart(host));
}

// A page that drips in for longer than the read time-out, a byte at a time but never silent for
// that long, ends well beside a silent one, which fails on its own time-out.
void TestHttpFetchPool::readTimeoutIsEachRequestsOwn()
{
    TestHttpServer server;
    server.setStream(u"/drip"_s, "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n", "x", 100, 12);
    server.setSilent(u"/silent"_s);
    HttpFetchPool pool(quickSettings(), 4);
    start(pool, 1, u"http://a.localhost:%1/drip"_s.arg(server.port()));
    start(pool, 2, u"http://b.localhost:%1/silent"_s.arg(server.port()));
    const QList<HttpFetchPool::Result> ended = waitForAll(pool);
    QCOMPARE(ended.size(), 2);
    for (const HttpFetchPool::Result &result : ended) {
        if (result.tag == 1) {
            QVERIFY2(result.response, qPrintable(result.error ? result.error->message() : QString()));
            QCOMPARE(result.response->body, QByteArray(12, 'x'));
        } else {
            QVERIFY(result.error);
            QCOMPARE(result.error->kind(), HttpError::Kind::ReadTimeout);
        }
    }
}

// Raised while requests are under way (which nothing else would end: the read time-out is off),
// the flag ends all of them as cancelled, and the server sees every connection closed.
void TestHttpFetchPool::cancelFlagEndsEveryRequest()
{
    TestHttpServer server;
    server.setSilent(u"/silent"_s);
    HttpSettings settings = quickSettings();
    settings.readTimeoutMs = 0;
    std::atomic<bool> cancel{false};
    HttpFetchPool pool(settings, 4);
    pool.setCancelFlag(&cancel);
    for (int i = 0; i < 3; ++i)
        start(pool, i, u"http://h%1.localhost:%2/silent"_s.arg(i).arg(server.port()));
    QCOMPARE(pool.wait(300).size(), 0);
    QTRY_COMPARE(server.openRequests(), 3);

    cancel = true;
    const QList<HttpFetchPool::Result> ended = pool.wait(5000);
    QCOMPARE(ended.size(), 3);
    for (const HttpFetchPool::Result &result : ended) {
        QVERIFY(result.error);
        QCOMPARE(result.error->kind(), HttpError::Kind::Cancelled);
    }
    QCOMPARE(pool.running(), 0);
    QTRY_COMPARE(server.openRequests(), 0);
}

// Far more host names than a batch of lookups holds, each asked for twice in a row as a page and
// then its host's robots.txt are: every request reaches its own host and ends well, also those
// whose batch retired while they were under way.
void TestHttpFetchPool::servesHostsPastItsLookupBatches()
{
    TestHttpServer server;
    server.setRoute(u"/page"_s, 200, "page");
    const int hosts = 2 * HostLookupBatches::DefaultHostsPerBatch + 100;
    const auto url = [&](int host) { return u"http://h%1.localhost:%2/page"_s.arg(host).arg(server.port()); };
    HttpFetchPool pool(quickSettings(), 8);
    QList<int> asked(hosts, 0); // requests started per host
    int nextHost = 0;
    int ended = 0;
    QElapsedTimer clock;
    clock.start();
    while (ended < 2 * hosts && clock.elapsed() < 60000) {
        while (nextHost < hosts && pool.canStart(HttpFetchPool::hostOf(url(nextHost)))) {
            start(pool, nextHost, url(nextHost));
            ++asked[nextHost++];
        }
        for (const HttpFetchPool::Result &result : pool.wait(200)) {
            ++ended;
            QVERIFY2(result.response, result.error ? qPrintable(result.error->message()) : "no answer");
            QCOMPARE(result.response->body, QByteArray("page"));
            const int host = int(result.tag);
            if (asked[host] == 1) { // its second request, now that the first has ended
                QVERIFY(pool.canStart(HttpFetchPool::hostOf(url(host))));
                start(pool, host, url(host));
                ++asked[host];
            }
        }
    }
    QCOMPARE(ended, 2 * hosts);
    QCOMPARE(pool.running(), 0);
    QHash<QByteArray, int> requestsPerHost;
    for (const RecordedRequest &request : server.requests())
        ++requestsPerHost[request.header("Host").split(':').first()];
    QCOMPARE(requestsPerHost.size(), hosts);
    for (auto it = requestsPerHost.cbegin(); it != requestsPerHost.cend(); ++it)
        QVERIFY2(it.value() == 2, it.key().constData());
}

PELLWICK_TEST_GUILESS_MAIN(TestHttpFetchPool)
#include "tst_httpfetchpool.moc"

/*
 * Tests the client that makePageClient returns against a local server. It checks the client's
 * timeouts and body limit, the request line and headers it sends, and the redirect depth at which
 * get throws PlatformError instead of returning the page.
 */
#include "core/check/PageClient.h"
#include "harness/TestMain.h"
#include "platform/Errors.h"
#include "support/TestHttpServer.h"

#include <QTest>

using namespace Qt::StringLiterals;

// The client that fetches partner pages: how its requests look and how far it follows redirects.
class TestPageClient : public QObject
{
    Q_OBJECT

private slots:
    void requestLooksAsPartnersExpect();
    void followsUpToFifteenRedirects_data();
    void followsUpToFifteenRedirects();
};

void TestPageClient::requestLooksAsPartnersExpect()
{
    TestHttpServer server;
    QVERIFY(server.isListening());
    server.setRoute(u"/links.htm"_s, 200, "<html>partner page</html>");

    const std::unique_ptr<HttpClient> client = makePageClient();
    QCOMPARE(client->readTimeout(), 10000);
    // A page that never ends, or a huge one, is given up as a failed fetch.
    QCOMPARE(client->overallTimeout(), 60000);
    QCOMPARE(client->maxBodySize(), qsizetype(32 * 1024 * 1024));
    QCOMPARE(client->get(u"http://www."_s + server.hostAndPort() + u"/links.htm"_s).body,
        QByteArray("<html>partner page</html>"));

    const QList<RecordedRequest> requests = server.requests();
    QCOMPARE(requests.size(), 1);
    // The request line and User-Agent are compared byte for byte.
    QCOMPARE(requests[0].requestLine, QByteArray("GET /links.htm HTTP/1.0"));
    QCOMPARE(requests[0].header("User-Agent"), QByteArray("Mozilla/4.0 (compatible; MSIE 6.0; Windows NT"));
    QCOMPARE(requests[0].header("Accept"), QByteArray("text/html, */*"));
    QVERIFY(!requests[0].hasHeader("Cookie"));
}

void TestPageClient::followsUpToFifteenRedirects_data()
{
    QTest::addColumn<int>("hops");
    QTest::addColumn<bool>("succeeds");
    QTest::newRow("15") << 15 << true;
    QTest::newRow("16") << 16 << false;
}

void TestPageClient::followsUpToFifteenRedirects()
{
    QFETCH(int, hops);
    QFETCH(bool, succeeds);

    TestHttpServer server;
    // Builds the chain /r0 to /r1 and onward with 301s, ending at a page on /r<hops>; 15 hops is
    // still followed, and 16 is one too many.
    for (int i = 0; i < hops; ++i)
        server.setRedirect(QStringLiteral("/r%1").arg(i), QStringLiteral("/r%1").arg(i + 1), 301);
    server.setRoute(QStringLiteral("/r%1").arg(hops), 200, "<html>moved partner page</html>");

    const std::unique_ptr<HttpClient> client = makePageClient();
    bool failed = false;
    try {
        // When get throws, this comparison never runs and the catch records the failure instead.
        QCOMPARE(client->get(server.url(u"/r0"_s)).body, QByteArray("<html>moved partner page</html>"));
    } catch (const PlatformError &) {
        failed = true;
    }
    QCOMPARE(failed, !succeeds);
}

PELLWICK_TEST_GUILESS_MAIN(TestPageClient)
#include "tst_pageclient.moc"

#include "core/check/FetchAddresses.h"
#include "core/check/PageClient.h"
#include "core/check/PageFetchAhead.h"
#include "core/register/PrefixNormalisation.h"
#include "harness/TestMain.h"
#include "support/TestHttpServer.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <atomic>
#include <memory>
#include <thread>

using namespace Qt::StringLiterals;

// Which addresses a check asks for a stored partner page: "http://www." in front of a page
// without a scheme, then "http://" when that host is not there at all; a page with a scheme of
// its own as written. Fetched through the run's pool of transfers, one at a time and eight at
// once, from real local servers.
class TestFetchAddresses : public QObject
{
    Q_OBJECT

private slots:
    void addressesForAStoredPage_data();
    void addressesForAStoredPage();
    void normalisationKeepsASchemeOtherThanHttp_data();
    void normalisationKeepsASchemeOtherThanHttp();

    void hostWithoutWwwIsFetchedWithoutIt_data();
    void hostWithoutWwwIsFetchedWithoutIt();
    void refusedConnectionFallsBack_data();
    void refusedConnectionFallsBack();
    void answerOfTheFirstAddressIsTheResult_data();
    void answerOfTheFirstAddressIsTheResult();
    void addressWithASchemeIsFetchedAsWritten_data();
    void addressWithASchemeIsFetchedAsWritten();
    void httpsIsAskedForOverTls();
    void fallbacksKeepOneRequestPerHost();

private:
    static void addTransfers();
};

namespace {

constexpr char Page[] = "<html><p>Links: <a href=\"http://www.mysite.com\">mysite.com</a></p></html>";
constexpr ResultPicture ResultFound = ResultPicture::MinimumFound;
constexpr ResultPicture ResultFetchFailed = ResultPicture::MinimumNotFound;

// A port on the loopback address where nothing listens: connections to it are refused.
quint16 closedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

PageCheck siteAt(int item, const FetchAddresses &addresses)
{
    PageCheck site;
    site.item = item;
    site.url = addresses.first;
    site.fallbackUrl = addresses.fallback;
    site.shortCheck = u"mysite.com"_s;
    return site;
}

// Every outcome of the sites, in their order, as the worker takes them.
QList<PageCheckOutcome> fetchAll(
    const QList<PageCheck> &sites, int transfers, HttpSettings settings = PageClient::settings())
{
    PageFetchAhead pages(sites, settings, transfers, nullptr);
    QList<PageCheckOutcome> outcomes;
    while (pages.upcoming()) {
        const std::optional<PageCheckOutcome> next = pages.takeNext();
        if (!next)
            break;
        outcomes << *next;
    }
    return outcomes;
}

} // namespace

void TestFetchAddresses::addTransfers()
{
    QTest::addColumn<int>("transfers");
}

void TestFetchAddresses::addressesForAStoredPage_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("fallback");

    QTest::newRow("page") << u"partner.example/links.htm"_s << u"http://www.partner.example/links.htm"_s
                          << u"http://partner.example/links.htm"_s;
    QTest::newRow("sub-domain") << u"blog.partner.example"_s << u"http://www.blog.partner.example"_s
                                << u"http://blog.partner.example"_s;
    QTest::newRow("port, no scheme") << u"partner.example:8080/links"_s << u"http://www.partner.example:8080/links"_s
                                     << u"http://partner.example:8080/links"_s;
    QTest::newRow("address") << u"127.0.0.1:8080/links"_s << u"http://www.127.0.0.1:8080/links"_s
                             << u"http://127.0.0.1:8080/links"_s;
    QTest::newRow("https") << u"https://partner.example/links"_s << u"https://partner.example/links"_s << QString();
    QTest::newRow("https in capitals") << u"HTTPS://Partner.example/Links"_s << u"HTTPS://Partner.example/Links"_s
                                       << QString();
    QTest::newRow("http kept in an older register")
        << u"http://partner.example/links"_s << u"http://partner.example/links"_s << QString();
    QTest::newRow("other scheme") << u"ftp://files.partner.example/links"_s << u"ftp://files.partner.example/links"_s
                                  << QString();
    QTest::newRow("scheme later in the address") << u"partner.example/go?to=https://elsewhere.example"_s
                                                 << u"http://www.partner.example/go?to=https://elsewhere.example"_s
                                                 << u"http://partner.example/go?to=https://elsewhere.example"_s;
    QTest::newRow("not a scheme: starts with a digit")
        << u"1x://partner.example"_s << u"http://www.1x://partner.example"_s << u"http://1x://partner.example"_s;
}

void TestFetchAddresses::addressesForAStoredPage()
{
    QFETCH(QString, stored);
    QFETCH(QString, first);
    QFETCH(QString, fallback);

    const FetchAddresses addresses = fetchAddressesFor(stored);
    QCOMPARE(addresses.first, first);
    QCOMPARE(addresses.fallback, fallback);
    QCOMPARE(startsWithScheme(stored), fallback.isEmpty());
}

// What is saved: "http://www.", "http://" and "www." go, any other scheme stays with the address,
// so that the check fetches it as written.
void TestFetchAddresses::normalisationKeepsASchemeOtherThanHttp_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("saved");

    QTest::newRow("https") << u"https://partner.example/links"_s << u"https://partner.example/links"_s;
    QTest::newRow("https with www") << u"https://www.partner.example/links"_s << u"https://www.partner.example/links"_s;
    QTest::newRow("https in capitals") << u"HTTPS://partner.example"_s << u"HTTPS://partner.example"_s;
    QTest::newRow("http with www") << u"http://www.partner.example/links"_s << u"partner.example/links"_s;
    QTest::newRow("http") << u"http://blog.partner.example/links"_s << u"blog.partner.example/links"_s;
    QTest::newRow("www") << u"www.partner.example"_s << u"partner.example"_s;
}

void TestFetchAddresses::normalisationKeepsASchemeOtherThanHttp()
{
    QFETCH(QString, typed);
    QFETCH(QString, saved);
    QCOMPARE(normalisePrefix(typed), saved);
}

void TestFetchAddresses::hostWithoutWwwIsFetchedWithoutIt_data()
{
    addTransfers();
    QTest::newRow("one transfer") << 1;
    QTest::newRow("eight transfers") << 8;
}

// "www." in front of an address is a name that does not resolve: the page comes from the address
// itself, and the outcome says which address that was and which was passed over.
void TestFetchAddresses::hostWithoutWwwIsFetchedWithoutIt()
{
    QFETCH(int, transfers);

    TestHttpServer server;
    server.setRoute(u"/links.htm"_s, 200, Page);
    const QString stored = u"127.0.0.1:%1/links.htm"_s.arg(server.port());
    // A site on the "www." name of its host stays where it was, beside it.
    server.setRoute(u"/www.htm"_s, 200, Page);
    const QString withWww = server.hostAndPort() + u"/www.htm"_s;

    const QList<PageCheckOutcome> outcomes
        = fetchAll({siteAt(0, fetchAddressesFor(stored)), siteAt(1, fetchAddressesFor(withWww))}, transfers);

    QCOMPARE(outcomes.size(), 2);
    QCOMPARE(outcomes.at(0).item, 0);
    QCOMPARE(outcomes.at(0).picture, ResultFound);
    QCOMPARE(outcomes.at(0).fetchedUrl, u"http://"_s + stored);
    QCOMPARE(outcomes.at(0).passedOver, u"http://www."_s + stored);
    QCOMPARE(outcomes.at(1).picture, ResultFound);
    QCOMPARE(outcomes.at(1).fetchedUrl, u"http://www."_s + withWww);
    QVERIFY(outcomes.at(1).passedOver.isEmpty());
    QCOMPARE(server.requestCount(u"/links.htm"_s), 1);
    QCOMPARE(server.requestCount(u"/www.htm"_s), 1);
    QCOMPARE(server.requests().size(), 2);
}

void TestFetchAddresses::refusedConnectionFallsBack_data()
{
    addTransfers();
    QTest::newRow("one transfer") << 1;
    QTest::newRow("eight transfers") << 8;
}

// The first address names a host that refuses the connection: the fallback's page is the result.
// A fallback that is refused as well gives the failed fetch.
void TestFetchAddresses::refusedConnectionFallsBack()
{
    QFETCH(int, transfers);

    TestHttpServer server;
    server.setRoute(u"/links.htm"_s, 200, Page);
    const QString refused = u"http://127.0.0.1:%1/links.htm"_s.arg(closedPort());

    const QList<PageCheckOutcome> outcomes
        = fetchAll({siteAt(0, {refused, server.url(u"/links.htm"_s)}), siteAt(1, {refused, refused})}, transfers);

    QCOMPARE(outcomes.size(), 2);
    QCOMPARE(outcomes.at(0).picture, ResultFound);
    QCOMPARE(outcomes.at(0).fetchedUrl, server.url(u"/links.htm"_s));
    QCOMPARE(outcomes.at(0).passedOver, refused);
    QCOMPARE(outcomes.at(1).picture, ResultFetchFailed);
    QCOMPARE(outcomes.at(1).fetchedUrl, refused);
    QCOMPARE(server.requestCount(), 1);
}

void TestFetchAddresses::answerOfTheFirstAddressIsTheResult_data()
{
    QTest::addColumn<int>("transfers");
    QTest::addColumn<QString>("how");
    QTest::addColumn<ResultPicture>("picture");

    for (const int transfers : {1, 8}) {
        QTest::addRow("404, %d transfers", transfers) << transfers << u"404"_s << ResultFetchFailed;
        QTest::addRow("500, %d transfers", transfers) << transfers << u"500"_s << ResultFetchFailed;
        QTest::addRow("read time-out, %d transfers", transfers) << transfers << u"silent"_s << ResultFetchFailed;
        QTest::addRow("closed without an answer, %d transfers", transfers)
            << transfers << u"closed"_s << ResultFetchFailed;
        // Red and grey: the minimum text is missing, and there is no preferred code to look for.
        QTest::addRow("page without the link, %d transfers", transfers)
            << transfers << u"other"_s << ResultPicture::MinimumNotFound;
    }
}

// A host that is there and answers, however badly, has given the result: the fallback is never
// asked for.
void TestFetchAddresses::answerOfTheFirstAddressIsTheResult()
{
    QFETCH(int, transfers);
    QFETCH(QString, how);
    QFETCH(ResultPicture, picture);

    TestHttpServer first;
    TestHttpServer fallback;
    fallback.setRoute(u"/links.htm"_s, 200, Page);
    if (how == u"404")
        first.setRoute(u"/links.htm"_s, 404, Page);
    else if (how == u"500")
        first.setRoute(u"/links.htm"_s, 500, Page);
    else if (how == u"silent")
        first.setSilent(u"/links.htm"_s);
    else if (how == u"closed")
        first.setRawResponse(u"/links.htm"_s, QByteArray());
    else
        first.setRoute(u"/links.htm"_s, 200, "<html><p>no link of yours here</p></html>");
    HttpSettings settings = PageClient::settings();
    settings.readTimeoutMs = 400;

    const QList<PageCheckOutcome> outcomes
        = fetchAll({siteAt(0, {first.url(u"/links.htm"_s), fallback.url(u"/links.htm"_s)})}, transfers, settings);

    QCOMPARE(outcomes.size(), 1);
    QCOMPARE(outcomes.at(0).picture, picture);
    QCOMPARE(outcomes.at(0).fetchedUrl, first.url(u"/links.htm"_s));
    QVERIFY(outcomes.at(0).passedOver.isEmpty());
    QCOMPARE(first.requestCount(u"/links.htm"_s), 1);
    QCOMPARE(fallback.requestCount(), 0);
}

void TestFetchAddresses::addressWithASchemeIsFetchedAsWritten_data()
{
    addTransfers();
    QTest::newRow("one transfer") << 1;
    QTest::newRow("eight transfers") << 8;
}

// A stored address with its scheme is asked for once, exactly as written; when its host is not
// there, nothing else is tried.
void TestFetchAddresses::addressWithASchemeIsFetchedAsWritten()
{
    QFETCH(int, transfers);

    TestHttpServer server;
    server.setRoute(u"/links.htm"_s, 200, Page);
    const QString written = server.url(u"/links.htm"_s);
    const QString refused = u"http://localhost:%1/links.htm"_s.arg(closedPort());

    const QList<PageCheckOutcome> outcomes
        = fetchAll({siteAt(0, fetchAddressesFor(written)), siteAt(1, fetchAddressesFor(refused))}, transfers);

    QCOMPARE(outcomes.size(), 2);
    QCOMPARE(outcomes.at(0).picture, ResultFound);
    QCOMPARE(outcomes.at(0).fetchedUrl, written);
    QCOMPARE(outcomes.at(1).picture, ResultFetchFailed);
    QCOMPARE(outcomes.at(1).fetchedUrl, refused);
    QVERIFY(outcomes.at(1).passedOver.isEmpty());
    const QList<RecordedRequest> requests = server.requests();
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests.at(0).requestLine, QByteArray("GET /links.htm HTTP/1.0"));
    QCOMPARE(requests.at(0).header("Host"), u"127.0.0.1:%1"_s.arg(server.port()).toLatin1());
}

// An "https://" address is asked for over TLS, at the port written: what reaches the server is a
// TLS handshake, not a plain request. (The local server has no certificate anybody trusts, so
// the fetch then fails as a failed fetch, and nothing else is tried.)
void TestFetchAddresses::httpsIsAskedForOverTls()
{
    QTcpServer listener;
    QVERIFY(listener.listen(QHostAddress::LocalHost, 0));
    const QString address = u"https://127.0.0.1:%1/links.htm"_s.arg(listener.serverPort());

    std::optional<QList<PageCheckOutcome>> outcomes;
    std::thread worker([&] {
        HttpSettings settings = PageClient::settings();
        settings.readTimeoutMs = 1000;
        outcomes = fetchAll({siteAt(0, fetchAddressesFor(address))}, 8, settings);
    });
    QByteArray received;
    if (listener.waitForNewConnection(20000)) {
        std::unique_ptr<QTcpSocket> connection(listener.nextPendingConnection());
        while (received.size() < 3 && connection->waitForReadyRead(20000))
            received += connection->readAll();
        connection->abort();
    }
    worker.join();

    QVERIFY(received.size() >= 3);
    QCOMPARE(quint8(received.at(0)), quint8(0x16)); // a TLS handshake record
    QCOMPARE(quint8(received.at(1)), quint8(0x03)); // of TLS version 1.x
    QVERIFY(!received.startsWith("GET"));
    QVERIFY(outcomes);
    QCOMPARE(outcomes->size(), 1);
    QCOMPARE(outcomes->at(0).picture, ResultFetchFailed);
    QCOMPARE(outcomes->at(0).fetchedUrl, address);
    QVERIFY(!listener.hasPendingConnections());
}

// Sites whose "www." names do not resolve all fall back to one host: with eight transfers they
// are still fetched from it one after another, never two at once.
void TestFetchAddresses::fallbacksKeepOneRequestPerHost()
{
    TestHttpServer server;
    QList<PageCheck> sites;
    for (int i = 0; i < 6; ++i) {
        const QString path = u"/site%1.htm"_s.arg(i);
        server.setRoute(path, 200, Page);
        server.setDelay(path, 100);
        sites << siteAt(i, fetchAddressesFor(u"127.0.0.1:%1%2"_s.arg(server.port()).arg(path)));
    }
    // Other hosts go on meanwhile.
    for (int i = 6; i < 10; ++i) {
        const QString path = u"/site%1.htm"_s.arg(i);
        server.setRoute(path, 200, Page);
        server.setDelay(path, 100);
        sites << siteAt(i, fetchAddressesFor(u"host%1.localhost:%2%3"_s.arg(i).arg(server.port()).arg(path)));
    }

    const QList<PageCheckOutcome> outcomes = fetchAll(sites, 8);

    QCOMPARE(outcomes.size(), 10);
    for (int i = 0; i < 10; ++i) {
        QCOMPARE(outcomes.at(i).item, i);
        QCOMPARE(outcomes.at(i).picture, ResultFound);
        QCOMPARE(outcomes.at(i).passedOver.isEmpty(), i >= 6);
    }
    QCOMPARE(server.requests().size(), 10);
    QCOMPARE(server.mostAtOnce("127.0.0.1"), 1);
    QVERIFY(server.mostAtOnce() > 1);
}

PELLWICK_TEST_GUILESS_MAIN(TestFetchAddresses)
#include "tst_fetchaddresses.moc"

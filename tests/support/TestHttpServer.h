#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <memory>

using HttpHeaderList = QList<QPair<QByteArray, QByteArray>>;

// One request as the test server received it.
struct RecordedRequest
{
    QByteArray requestLine; // e.g. "GET /page.htm HTTP/1.0"
    QByteArray method; // "GET"
    QByteArray target; // as sent, with any query: "/page.htm?x=1"
    QString path; // the target without its query: "/page.htm"
    QByteArray httpVersion; // "HTTP/1.0"
    HttpHeaderList headers; // in the order sent, names as sent

    // The first value of a header, the name compared without regard to case; empty when absent.
    QByteArray header(const QByteArray &name) const;
    bool hasHeader(const QByteArray &name) const;
};

// A real HTTP/1.x server on the loopback address, for tests of code that makes blocking requests.
// It runs on its own thread, so a test may fetch from it on its main thread or on any other.
//
// Started by the constructor on a free port (on 127.0.0.1 and, where the machine has it, on ::1
// with the same port, so "localhost", "www.localhost" and any other name ending in ".localhost"
// reach it whichever address a client tries first); stopped by the destructor, which also ends any connection still
// held open.
//
// Needs the QCoreApplication (QTEST_MAIN and QTEST_GUILESS_MAIN make it) before it is made.
//
// Every answer closes its connection. A path with nothing set gets 404. Paths are matched on the
// request target: first the whole target, then the target without its query. All members may be
// called from any thread, also while requests are being served; a change applies to requests
// that arrive after it.
//
//     TestHttpServer server;
//     server.setRoute("/links.htm", 200, "<a href=\"http://www.example.com\">Example</a>");
//     fetch(server.url("/links.htm"));                         // http://127.0.0.1:PORT/links.htm
//     fetch("http://www." + server.hostAndPort() + "/links.htm"); // http://www.localhost:PORT/...
//     QCOMPARE(server.requestCount("/links.htm"), 1);
class TestHttpServer
{
public:
    TestHttpServer();
    ~TestHttpServer();
    TestHttpServer(const TestHttpServer &) = delete;
    TestHttpServer &operator=(const TestHttpServer &) = delete;

    // False only when no port could be opened; port() is then 0.
    bool isListening() const;
    quint16 port() const;
    // "localhost:PORT": what follows "http://" or "http://www." in an address on this server.
    QString hostAndPort() const;
    // "http://127.0.0.1:PORT" followed by the path.
    QString url(const QString &path) const;

    // Answers the path with this status and body. Content-Type is left out when contentType is
    // empty; Content-Length, Connection: close and any extra headers are always sent.
    void setRoute(const QString &path, int status, const QByteArray &body, const QByteArray &contentType = "text/html",
        const HttpHeaderList &extraHeaders = {});
    // Answers the path with a redirect to location (absolute, or relative to this server).
    void setRedirect(const QString &path, const QString &location, int status = 302);
    // Accepts requests for the path and reads them, but never answers: the connection stays open
    // until the client gives up or the server stops.
    void setSilent(const QString &path);
    // Sends exactly these bytes (status line, headers, body, or any fragment of them), then closes
    // the connection, or with thenClose false holds it open without another byte (an answer that
    // stalls half-way). Empty bytes with thenClose: the connection is closed without an answer.
    void setRawResponse(const QString &path, const QByteArray &bytes, bool thenClose = true);
    // Sends head (status line and headers, blank line included), then `chunk` again and again
    // until `totalBytes` of body have gone (then closes the connection), or for ever with a
    // negative totalBytes. With intervalMs > 0 one chunk goes every intervalMs (a page that drips
    // in); with 0 they go as fast as the client reads them (an endless or huge body), never
    // buffering more than about a megabyte ahead of the client.
    void setStream(
        const QString &path, const QByteArray &head, const QByteArray &chunk, int intervalMs, qint64 totalBytes = -1);
    // A 200 answer of type text/html without a length whose body drips in: `chunk` every
    // intervalMs, for ever.
    void setDrip(const QString &path, const QByteArray &chunk, int intervalMs);
    // A 200 answer of type text/html without a length whose body never ends, sent as fast as the
    // client reads it.
    void setEndless(const QString &path);
    // A 200 answer of type text/html with a body of `bytes` bytes (its Content-Length given),
    // made up as it is sent of `chunk` again and again (of "y" when empty).
    void setLargeBody(const QString &path, qint64 bytes, const QByteArray &chunk = {});
    // Holds back the answer for the path (whatever it is set to, 404 included) for this long.
    // 0 removes the delay.
    void setDelay(const QString &path, int milliseconds);
    // Forgets what was set for the path (answer and delay): it gets 404 again.
    void removeRoute(const QString &path);

    // Every request received so far, in the order received, answered or not.
    QList<RecordedRequest> requests() const;
    // The requests whose path (target without query) is this path.
    int requestCount(const QString &path) const;
    int requestCount() const;
    void clearRequests();

    // The most requests that were open at once, for one host name (as the Host header gives it,
    // without its port) or in all. A request is open from its arrival until its connection closes.
    int mostAtOnce(const QByteArray &hostName) const;
    int mostAtOnce() const;
    // The requests open now.
    int openRequests() const;

private:
    class Private;
    std::unique_ptr<Private> d;
};

#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

// One successful response, after any redirects were followed.
struct HttpResponse
{
    QByteArray body;        // exactly as received: no decoding of any kind
    QByteArray contentType; // the final response's Content-Type header; empty when it had none
    int status = 0;         // the final status, always 2xx
    QString url;            // the address that gave the final response
};

// A blocking HTTP client. One libcurl handle serves every request the client makes, so a long
// series of requests shares its set-up and its caches.
//
// Any failure is an error: every request either returns a 2xx response or throws PlatformError
// whose message says what went wrong (the transport's own text, or "HTTP status 404" and so on).
// Only http and https are spoken, for the first request and for every redirect; certificates are
// verified; no proxy is used, whatever the environment says; no cookie is kept or sent; no
// compressed encoding is asked for, so the body arrives as the server stores it.
//
// Threads: a client belongs to the thread that uses it. Make it, configure it, use it and destroy
// it on one thread; two threads never share a client. Clients on different threads are fine.
class HttpClient
{
public:
    enum class Version { Http10, Http11 };

    HttpClient();
    ~HttpClient();
    HttpClient(const HttpClient &) = delete;
    HttpClient &operator=(const HttpClient &) = delete;

    // Once the connection is up, a request fails when no data arrives for this long (from the
    // request being sent to the first byte of the answer, or between two parts of the answer).
    // The connection attempt itself is not limited here. 0 waits for ever. Default 30000 ms.
    void setReadTimeout(int milliseconds);
    int readTimeout() const;

    // At most this many redirects are followed for one request; one more fails it. 0 follows
    // none, so that any redirect fails. Default 5.
    void setMaxRedirects(int count);
    int maxRedirects() const;

    // The version that requests are sent with. Default HTTP/1.1.
    void setVersion(Version version);

    // The User-Agent and Accept headers of every request. Empty: no User-Agent header, and the
    // transport's usual "Accept: */*".
    void setUserAgent(const QByteArray &userAgent);
    void setAccept(const QByteArray &accept);

    // Fetches the address with GET and returns the final response. Throws PlatformError on any
    // failure: a bad address, a scheme other than http or https (also as a redirect target), a name
    // that does not resolve, a refused or broken connection, a certificate that does not verify,
    // a read time-out, more redirects than allowed, or a final status outside 200-299.
    HttpResponse get(const QString &url);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

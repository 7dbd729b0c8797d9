#pragma once

#include "platform/Errors.h"
#include "platform/HttpSettings.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <atomic>
#include <memory>

class HttpTransfer;

// One header line of an answer, its name as sent.
struct HttpHeader
{
    QByteArray name;
    QByteArray value; // without the spaces around it
};

// One successful response, after any redirects were followed.
struct HttpResponse
{
    QByteArray body; // exactly as received: no decoding of any kind
    QByteArray contentType; // the final response's Content-Type header; empty when it had none
    int status = 0; // the final status, always 2xx
    QString url; // the address that gave the final response
    // The final response's header lines, in the order they came; those of redirects are not kept.
    // At most HttpResponse::MostHeaderBytes of them are kept: a server may send any amount.
    QList<HttpHeader> headers;
    // The body was longer than the settings' cutBodyAtMaxSize kept.
    bool bodyCut = false;

    static constexpr qsizetype MostHeaderBytes = 64 * 1024;

    // The values of every header of this name (case ignored), in the order they came.
    QList<QByteArray> headerValues(const QByteArray &name) const;
};

// Why a request failed, for callers that treat some failures apart (a cancelled request is not
// the server's fault). The message says the same in words.
class HttpError : public PlatformError
{
public:
    enum class Kind {
        BadAddress, // the address cannot be parsed, or names a scheme other than http or https
        NameNotResolved, // the host name does not resolve
        CannotConnect, // no connection could be made to the host: refused, or not reachable
        Transport, // TLS, a broken answer, too many redirects, any other failure on the way
        Status, // the final answer's status is outside 200-299
        ReadTimeout, // no data for longer than the read time-out
        OverallTimeout, // the whole request took longer than the overall limit
        TooLarge, // the body grew past the largest size kept
        Cancelled, // the caller's cancel flag was raised
    };

    HttpError(Kind kind, QString message, int status = 0) :
        PlatformError(std::move(message)), m_kind(kind), m_status(status)
    { }
    Kind kind() const noexcept { return m_kind; }
    // The final answer's status for Kind::Status; 0 otherwise.
    int status() const noexcept { return m_status; }

private:
    Kind m_kind;
    int m_status = 0;
};

// A blocking HTTP client. One libcurl handle serves every request the client makes, so a long
// series of requests shares its set-up and its caches.
//
// Any failure is an error: every request either returns a 2xx response or throws HttpError, whose
// kind says what went wrong and whose message says it in words (the transport's own text, or
// "HTTP status 404" and so on). Every request ends within the overall limit, however slowly the
// server sends, and never holds more than the largest body size in memory.
// Only http and https are spoken, for the first request and for every redirect; certificates are
// verified; no proxy is used, whatever the environment says; no cookie is kept or sent; no
// compressed encoding is asked for, so the body arrives as the server stores it; the user name and
// password part of an address ("user:secret@host") is never sent: it is dropped before the request.
//
// Threads: a client belongs to the thread that uses it. Make it, configure it, use it and destroy
// it on one thread; two threads never share a client. Clients on different threads are fine.
class HttpClient
{
public:
    using Version = HttpSettings::Version;

    explicit HttpClient(const HttpSettings &settings = HttpSettings());
    ~HttpClient();
    HttpClient(const HttpClient &) = delete;
    HttpClient &operator=(const HttpClient &) = delete;

    // Each setter changes one of the settings, which HttpSettings describes; the defaults are
    // HttpSettings' own.
    void setReadTimeout(int milliseconds);
    int readTimeout() const;
    void setOverallTimeout(int milliseconds);
    int overallTimeout() const;
    void setMaxBodySize(qsizetype bytes);
    qsizetype maxBodySize() const;
    void setMaxRedirects(int count);
    int maxRedirects() const;
    void setVersion(Version version);
    void setUserAgent(const QByteArray &userAgent);
    void setAccept(const QByteArray &accept);
    // Every setting at once, as a pool of transfers takes them.
    const HttpSettings &settings() const;

    // While a request is under way the client looks at this flag at least about once a second and
    // ends the request, failing it with HttpError::Kind::Cancelled, once it is set. The flag is the
    // caller's, may be set from any thread, and must outlive the client or be unset first. Null
    // (the default): requests are never cancelled.
    void setCancelFlag(const std::atomic<bool> *flag);

    // Fetches the address with GET and returns the final response. Throws HttpError on any
    // failure: a bad address, a scheme other than http or https (also as a redirect target), a name
    // that does not resolve, a refused or broken connection, a certificate that does not verify,
    // a read time-out, the overall limit, a body over the size limit, a cancellation, more
    // redirects than allowed, or a final status outside 200-299.
    HttpResponse get(const QString &url);

private:
    std::unique_ptr<HttpTransfer> m_transfer;
};

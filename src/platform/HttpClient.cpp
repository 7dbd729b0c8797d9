#include "platform/HttpClient.h"

#include "platform/CurlGlobal.h"
#include "platform/TransferLimits.h"

#include <QUrl>

#include <curl/curl.h>

#include <sys/socket.h>

#include <chrono>
#include <new>
#include <utility>

struct HttpClient::Private
{
    CURL *handle = nullptr;
    curl_slist *headers = nullptr;
    char errorText[CURL_ERROR_SIZE] = {};

    int readTimeoutMs = int(TransferLimits::Silence.count());
    int overallTimeoutMs = int(TransferLimits::Overall.count());
    qsizetype maxBodySize = TransferLimits::MaxBodyBytes;
    int maxRedirects = 5;
    QByteArray accept;
    const std::atomic<bool> *cancelFlag = nullptr;

    // State of the request in progress, touched by libcurl's callbacks on the calling thread.
    // Why a callback stopped the transfer: libcurl itself only reports that one did.
    enum class Stop { None, ReadTimeout, TooLarge, OutOfMemory, Cancelled };
    QByteArray body;
    bool waitingForData = false; // the request is out and its answer is awaited
    Stop stop = Stop::None;
    std::chrono::steady_clock::time_point lastData;

    template <typename T>
    void setOption(CURLoption option, T value)
    {
        if (curl_easy_setopt(handle, option, value) != CURLE_OK)
            throw PlatformError(QStringLiteral("The HTTP library rejected a setting (%1).").arg(int(option)));
    }
    void rebuildHeaders();
    void dataArrived() { lastData = std::chrono::steady_clock::now(); }

    static size_t onBody(char *data, size_t size, size_t count, void *self) noexcept;
    static size_t onHeader(char *, size_t size, size_t count, void *self) noexcept;
    static int onProgress(void *self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) noexcept;
    static curl_socket_t onOpenSocket(void *self, curlsocktype purpose, curl_sockaddr *address) noexcept;
    static int onRequestReady(void *self, char *, char *, int, int) noexcept;
};

void HttpClient::Private::rebuildHeaders()
{
    curl_slist *list = nullptr;
    if (!accept.isEmpty()) {
        list = curl_slist_append(list, QByteArray("Accept: " + accept).constData());
        if (!list)
            throw PlatformError(QStringLiteral("Out of memory while setting the request headers."));
    }
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, list);
    curl_slist_free_all(headers);
    headers = list;
}

// A return value other than the length given makes libcurl end the transfer with an error. No
// exception may leave this function: it is called from libcurl's C code.
size_t HttpClient::Private::onBody(char *data, size_t size, size_t count, void *self) noexcept
{
    auto *d = static_cast<Private *>(self);
    const size_t length = size * count;
    d->dataArrived();
    if (d->maxBodySize > 0 && length > size_t(d->maxBodySize - d->body.size())) {
        d->stop = Stop::TooLarge;
        d->body = QByteArray(); // the part kept so far is of no use to anybody
        return 0;
    }
    try {
        d->body.append(data, qsizetype(length));
    } catch (...) {
        d->stop = Stop::OutOfMemory;
        d->body = QByteArray();
        return 0;
    }
    return length;
}

size_t HttpClient::Private::onHeader(char *, size_t size, size_t count, void *self) noexcept
{
    // Header lines are data too: they keep the read time-out from running out. The bodies of
    // redirects that are followed never reach onBody.
    static_cast<Private *>(self)->dataArrived();
    return size * count;
}

int HttpClient::Private::onProgress(void *self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) noexcept
{
    // libcurl calls this at least about once a second, data or not, which is as fine as the
    // read time-out and the caller's cancellation need to be.
    auto *d = static_cast<Private *>(self);
    if (d->cancelFlag && d->cancelFlag->load()) {
        d->stop = Stop::Cancelled;
        return 1;
    }
    if (d->readTimeoutMs <= 0 || !d->waitingForData)
        return 0;
    if (std::chrono::steady_clock::now() - d->lastData < std::chrono::milliseconds(d->readTimeoutMs))
        return 0;
    d->stop = Stop::ReadTimeout;
    return 1;
}

curl_socket_t HttpClient::Private::onOpenSocket(void *self, curlsocktype, curl_sockaddr *address) noexcept
{
    // A new connection is being made (the first, or one for a redirect): the read time-out does
    // not cover connecting, so it rests until the request has gone out.
    static_cast<Private *>(self)->waitingForData = false;
    // Close-on-exec, so that a program started meanwhile does not inherit the connection.
    return ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
}

int HttpClient::Private::onRequestReady(void *self, char *, char *, int, int) noexcept
{
    // Connected (or a connection reused), request about to be sent: from now on the server has
    // to answer within the read time-out.
    auto *d = static_cast<Private *>(self);
    d->waitingForData = true;
    d->dataArrived();
    return CURL_PREREQFUNC_OK;
}

HttpClient::HttpClient() : d(std::make_unique<Private>())
{
    ensureCurlInitialised();
    d->handle = curl_easy_init();
    if (!d->handle)
        throw PlatformError(QStringLiteral("The HTTP library could not make a connection handle."));

    try {
        d->setOption(CURLOPT_ERRORBUFFER, d->errorText);
        // Worker threads must not have the library raise signals for its own time-outs.
        d->setOption(CURLOPT_NOSIGNAL, 1L);
#if LIBCURL_VERSION_NUM >= 0x075500
        d->setOption(CURLOPT_PROTOCOLS_STR, "http,https");
        d->setOption(CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
#else
        d->setOption(CURLOPT_PROTOCOLS, long(CURLPROTO_HTTP | CURLPROTO_HTTPS));
        d->setOption(CURLOPT_REDIR_PROTOCOLS, long(CURLPROTO_HTTP | CURLPROTO_HTTPS));
#endif
        d->setOption(CURLOPT_FOLLOWLOCATION, 1L);
        d->setOption(CURLOPT_MAXREDIRS, long(d->maxRedirects));
        // A redirect whose target carries a user name would have the library send it along:
        // such a redirect fails instead. The first address is stripped of it before the request.
        d->setOption(CURLOPT_DISALLOW_USERNAME_IN_URL, 1L);
        d->setOption(CURLOPT_TIMEOUT_MS, long(d->overallTimeoutMs));
        // An empty proxy overrides http_proxy and friends from the environment.
        d->setOption(CURLOPT_PROXY, "");
        d->setOption(CURLOPT_SSL_VERIFYPEER, 1L);
        d->setOption(CURLOPT_SSL_VERIFYHOST, 2L);
        d->setOption(CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));

        d->setOption(CURLOPT_WRITEFUNCTION, &Private::onBody);
        d->setOption(CURLOPT_WRITEDATA, static_cast<void *>(d.get()));
        d->setOption(CURLOPT_HEADERFUNCTION, &Private::onHeader);
        d->setOption(CURLOPT_HEADERDATA, static_cast<void *>(d.get()));
        d->setOption(CURLOPT_XFERINFOFUNCTION, &Private::onProgress);
        d->setOption(CURLOPT_XFERINFODATA, static_cast<void *>(d.get()));
        d->setOption(CURLOPT_NOPROGRESS, 0L);
        d->setOption(CURLOPT_OPENSOCKETFUNCTION, &Private::onOpenSocket);
        d->setOption(CURLOPT_OPENSOCKETDATA, static_cast<void *>(d.get()));
        d->setOption(CURLOPT_PREREQFUNCTION, &Private::onRequestReady);
        d->setOption(CURLOPT_PREREQDATA, static_cast<void *>(d.get()));
    } catch (...) {
        curl_easy_cleanup(d->handle);
        throw;
    }
}

HttpClient::~HttpClient()
{
    curl_easy_cleanup(d->handle);
    curl_slist_free_all(d->headers);
}

void HttpClient::setReadTimeout(int milliseconds)
{
    d->readTimeoutMs = qMax(0, milliseconds);
}

int HttpClient::readTimeout() const
{
    return d->readTimeoutMs;
}

void HttpClient::setOverallTimeout(int milliseconds)
{
    d->overallTimeoutMs = qMax(0, milliseconds);
    d->setOption(CURLOPT_TIMEOUT_MS, long(d->overallTimeoutMs));
}

int HttpClient::overallTimeout() const
{
    return d->overallTimeoutMs;
}

void HttpClient::setMaxBodySize(qsizetype bytes)
{
    d->maxBodySize = qMax<qsizetype>(0, bytes);
}

qsizetype HttpClient::maxBodySize() const
{
    return d->maxBodySize;
}

void HttpClient::setCancelFlag(const std::atomic<bool> *flag)
{
    d->cancelFlag = flag;
}

void HttpClient::setMaxRedirects(int count)
{
    d->maxRedirects = qMax(0, count);
    d->setOption(CURLOPT_MAXREDIRS, long(d->maxRedirects));
}

int HttpClient::maxRedirects() const
{
    return d->maxRedirects;
}

void HttpClient::setVersion(Version version)
{
    d->setOption(CURLOPT_HTTP_VERSION,
                 long(version == Version::Http10 ? CURL_HTTP_VERSION_1_0 : CURL_HTTP_VERSION_1_1));
}

void HttpClient::setUserAgent(const QByteArray &userAgent)
{
    // libcurl keeps its own copy of the string.
    d->setOption(CURLOPT_USERAGENT, userAgent.isEmpty() ? static_cast<const char *>(nullptr) : userAgent.constData());
}

void HttpClient::setAccept(const QByteArray &accept)
{
    d->accept = accept;
    d->rebuildHeaders();
}

HttpResponse HttpClient::get(const QString &url)
{
    using Kind = HttpError::Kind;
    // Addresses may hold spaces or letters outside ASCII; send them percent-encoded, with an
    // international host name in its ASCII form. A user name and password in the address are
    // dropped: they would go out readable by anybody on the way.
    QUrl parsed(url, QUrl::TolerantMode);
    if (url.trimmed().isEmpty() || !parsed.isValid())
        throw HttpError(Kind::BadAddress, QStringLiteral("Invalid address: %1").arg(url));
    parsed.setUserInfo(QString());
    const QByteArray encoded = parsed.toEncoded();

    d->body.clear();
    d->stop = Private::Stop::None;
    d->waitingForData = false;
    d->errorText[0] = '\0';

    d->setOption(CURLOPT_URL, encoded.constData());
    d->setOption(CURLOPT_HTTPGET, 1L);
    const CURLcode code = curl_easy_perform(d->handle);
    d->waitingForData = false;
    // The address as the messages show it: without what was dropped from it.
    const QString shown = QString::fromUtf8(encoded);

    if (code != CURLE_OK) {
        d->body = QByteArray();
        switch (d->stop) {
        case Private::Stop::Cancelled:
            throw HttpError(Kind::Cancelled, QStringLiteral("Cancelled: %1").arg(shown));
        case Private::Stop::ReadTimeout:
            throw HttpError(Kind::ReadTimeout,
                            QStringLiteral("Read timed out: no data for %1 ms from %2").arg(d->readTimeoutMs).arg(shown));
        case Private::Stop::TooLarge:
            throw HttpError(Kind::TooLarge,
                            QStringLiteral("The answer from %1 is larger than %2 bytes").arg(shown).arg(d->maxBodySize));
        case Private::Stop::OutOfMemory:
            throw HttpError(Kind::TooLarge, QStringLiteral("Not enough memory for the answer from %1").arg(shown));
        case Private::Stop::None:
            break;
        }
        if (code == CURLE_OPERATION_TIMEDOUT)
            throw HttpError(Kind::OverallTimeout, QStringLiteral("Timed out: %1 did not answer in full within %2 ms")
                                                      .arg(shown)
                                                      .arg(d->overallTimeoutMs));
        const QString detail = d->errorText[0] ? QString::fromUtf8(d->errorText)
                                               : QString::fromUtf8(curl_easy_strerror(code));
        const bool badAddress = code == CURLE_UNSUPPORTED_PROTOCOL || code == CURLE_URL_MALFORMAT;
        throw HttpError(badAddress ? Kind::BadAddress : Kind::Transport, detail);
    }

    long status = 0;
    curl_easy_getinfo(d->handle, CURLINFO_RESPONSE_CODE, &status);
    if (status < 200 || status > 299) {
        d->body = QByteArray();
        throw HttpError(Kind::Status, QStringLiteral("HTTP status %1").arg(status));
    }

    HttpResponse response;
    response.status = int(status);
    response.body = std::exchange(d->body, QByteArray());
    const char *contentType = nullptr;
    if (curl_easy_getinfo(d->handle, CURLINFO_CONTENT_TYPE, &contentType) == CURLE_OK && contentType)
        response.contentType = QByteArray(contentType);
    const char *effectiveUrl = nullptr;
    if (curl_easy_getinfo(d->handle, CURLINFO_EFFECTIVE_URL, &effectiveUrl) == CURLE_OK && effectiveUrl)
        response.url = QString::fromUtf8(effectiveUrl);
    return response;
}

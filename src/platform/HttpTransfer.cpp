#include "platform/HttpTransfer.h"

#include "platform/CurlGlobal.h"

#include <QUrl>

#include <new>
#include <sys/socket.h>
#include <utility>

template <typename T> void HttpTransfer::setOption(CURLoption option, T value)
{
    if (curl_easy_setopt(m_handle, option, value) != CURLE_OK)
        throw PlatformError(QStringLiteral("The HTTP library rejected a setting (%1).").arg(int(option)));
}

void HttpTransfer::rebuildHeaders()
{
    curl_slist *list = nullptr;
    if (!m_settings.accept.isEmpty()) {
        list = curl_slist_append(list, QByteArray("Accept: " + m_settings.accept).constData());
        if (!list)
            throw PlatformError(QStringLiteral("Out of memory while setting the request headers."));
    }
    curl_easy_setopt(m_handle, CURLOPT_HTTPHEADER, list);
    curl_slist_free_all(m_headers);
    m_headers = list;
}

// A return value other than the length given makes libcurl end the transfer with an error. No
// exception may leave this function: it is called from libcurl's C code.
size_t HttpTransfer::onBody(char *data, size_t size, size_t count, void *self) noexcept
{
    auto *t = static_cast<HttpTransfer *>(self);
    const size_t length = size * count;
    t->dataArrived();
    const qsizetype limit = t->m_settings.maxBodySize;
    if (limit > 0 && length > size_t(limit - t->m_body.size())) {
        if (t->m_settings.cutBodyAtMaxSize) {
            // The part up to the limit is what the caller wants; the rest is not waited for.
            t->m_body.append(data, limit - t->m_body.size());
            t->m_stop = Stop::Cut;
            return 0;
        }
        t->m_stop = Stop::TooLarge;
        t->m_body = QByteArray(); // the part kept so far is of no use to anybody
        return 0;
    }
    try {
        t->m_body.append(data, qsizetype(length));
    } catch (...) {
        t->m_stop = Stop::OutOfMemory;
        t->m_body = QByteArray();
        return 0;
    }
    return length;
}

size_t HttpTransfer::onHeader(char *line, size_t size, size_t count, void *self) noexcept
{
    // Header lines are data too: they keep the read time-out from running out. The bodies of
    // redirects that are followed never reach onBody.
    auto *t = static_cast<HttpTransfer *>(self);
    t->dataArrived();
    const size_t length = size * count;
    try {
        const QByteArray text = QByteArray(line, qsizetype(length)).trimmed();
        if (text.startsWith("HTTP/")) {
            // A new answer begins (after a redirect, or a "100 Continue"): only the last one's
            // header lines are kept.
            t->m_responseHeaders.clear();
            t->m_headerBytes = 0;
        } else if (const qsizetype colon = text.indexOf(':'); colon > 0) {
            t->m_headerBytes += text.size();
            if (t->m_headerBytes <= HttpResponse::MostHeaderBytes)
                t->m_responseHeaders.append({text.left(colon).trimmed(), text.mid(colon + 1).trimmed()});
        }
    } catch (...) {
        // Headers are kept for the caller's interest only; without memory the answer goes on.
    }
    return length;
}

int HttpTransfer::onProgress(void *self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) noexcept
{
    // libcurl calls this at least about once a second, data or not, which is as fine as the
    // read time-out and the caller's cancellation need to be.
    auto *t = static_cast<HttpTransfer *>(self);
    if (t->m_cancelFlag && t->m_cancelFlag->load()) {
        t->m_stop = Stop::Cancelled;
        return 1;
    }
    const int readTimeoutMs = t->m_settings.readTimeoutMs;
    if (readTimeoutMs <= 0 || !t->m_waitingForData)
        return 0;
    if (std::chrono::steady_clock::now() - t->m_lastData < std::chrono::milliseconds(readTimeoutMs))
        return 0;
    t->m_stop = Stop::ReadTimeout;
    return 1;
}

curl_socket_t HttpTransfer::onOpenSocket(void *self, curlsocktype, curl_sockaddr *address) noexcept
{
    // A new connection is being made (the first, or one for a redirect): the read time-out does
    // not cover connecting, so it rests until the request has gone out.
    static_cast<HttpTransfer *>(self)->m_waitingForData = false;
    // Close-on-exec, so that a program started meanwhile does not inherit the connection.
    return ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
}

int HttpTransfer::onRequestReady(void *self, char *, char *, int, int) noexcept
{
    // Connected (or a connection reused), request about to be sent: from now on the server has
    // to answer within the read time-out.
    auto *t = static_cast<HttpTransfer *>(self);
    t->m_waitingForData = true;
    t->dataArrived();
    return CURL_PREREQFUNC_OK;
}

HttpTransfer::HttpTransfer(const HttpSettings &settings)
{
    ensureCurlInitialised();
    m_handle = curl_easy_init();
    if (!m_handle)
        throw PlatformError(QStringLiteral("The HTTP library could not make a connection handle."));

    try {
        setOption(CURLOPT_ERRORBUFFER, m_errorText);
        // Worker threads must not have the library raise signals for its own time-outs.
        setOption(CURLOPT_NOSIGNAL, 1L);
#if LIBCURL_VERSION_NUM >= 0x075500
        setOption(CURLOPT_PROTOCOLS_STR, "http,https");
        setOption(CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
#else
        setOption(CURLOPT_PROTOCOLS, long(CURLPROTO_HTTP | CURLPROTO_HTTPS));
        setOption(CURLOPT_REDIR_PROTOCOLS, long(CURLPROTO_HTTP | CURLPROTO_HTTPS));
#endif
        setOption(CURLOPT_FOLLOWLOCATION, 1L);
        // A redirect whose target carries a user name would have the library send it along:
        // such a redirect fails instead. The first address is stripped of it before the request.
        setOption(CURLOPT_DISALLOW_USERNAME_IN_URL, 1L);
        // An empty proxy overrides http_proxy and friends from the environment.
        setOption(CURLOPT_PROXY, "");
        setOption(CURLOPT_SSL_VERIFYPEER, 1L);
        setOption(CURLOPT_SSL_VERIFYHOST, 2L);

        setOption(CURLOPT_WRITEFUNCTION, &HttpTransfer::onBody);
        setOption(CURLOPT_WRITEDATA, static_cast<void *>(this));
        setOption(CURLOPT_HEADERFUNCTION, &HttpTransfer::onHeader);
        setOption(CURLOPT_HEADERDATA, static_cast<void *>(this));
        setOption(CURLOPT_XFERINFOFUNCTION, &HttpTransfer::onProgress);
        setOption(CURLOPT_XFERINFODATA, static_cast<void *>(this));
        setOption(CURLOPT_NOPROGRESS, 0L);
        setOption(CURLOPT_OPENSOCKETFUNCTION, &HttpTransfer::onOpenSocket);
        setOption(CURLOPT_OPENSOCKETDATA, static_cast<void *>(this));
        setOption(CURLOPT_PREREQFUNCTION, &HttpTransfer::onRequestReady);
        setOption(CURLOPT_PREREQDATA, static_cast<void *>(this));
        // The transfer itself is handed to its owner through the handle's private pointer.
        setOption(CURLOPT_PRIVATE, static_cast<void *>(this));
        apply(settings);
    } catch (...) {
        curl_easy_cleanup(m_handle);
        curl_slist_free_all(m_headers);
        throw;
    }
}

HttpTransfer::~HttpTransfer()
{
    curl_easy_cleanup(m_handle);
    curl_slist_free_all(m_headers);
}

void HttpTransfer::apply(const HttpSettings &settings)
{
    const bool headersChanged = settings.accept != m_settings.accept || !m_headers;
    m_settings = settings;
    m_settings.readTimeoutMs = qMax(0, m_settings.readTimeoutMs);
    m_settings.overallTimeoutMs = qMax(0, m_settings.overallTimeoutMs);
    m_settings.maxBodySize = qMax<qsizetype>(0, m_settings.maxBodySize);
    m_settings.maxRedirects = qMax(0, m_settings.maxRedirects);
    setOption(CURLOPT_TIMEOUT_MS, long(m_settings.overallTimeoutMs));
    setOption(CURLOPT_MAXREDIRS, long(m_settings.maxRedirects));
    setOption(CURLOPT_HTTP_VERSION,
        long(m_settings.version == HttpSettings::Version::Http10 ? CURL_HTTP_VERSION_1_0 : CURL_HTTP_VERSION_1_1));
    // libcurl keeps its own copy of the string.
    setOption(CURLOPT_USERAGENT,
        m_settings.userAgent.isEmpty() ? static_cast<const char *>(nullptr) : m_settings.userAgent.constData());
    if (headersChanged)
        rebuildHeaders();
}

void HttpTransfer::prepare(const QString &url)
{
    // Addresses may hold spaces or letters outside ASCII; send them percent-encoded, with an
    // international host name in its ASCII form. A user name and password in the address are
    // dropped: they would go out readable by anybody on the way.
    QUrl parsed(url, QUrl::TolerantMode);
    if (url.trimmed().isEmpty() || !parsed.isValid())
        throw HttpError(HttpError::Kind::BadAddress, QStringLiteral("Invalid address: %1").arg(url));
    parsed.setUserInfo(QString());
    m_url = parsed.toEncoded();

    m_body.clear();
    m_responseHeaders.clear();
    m_headerBytes = 0;
    m_stop = Stop::None;
    m_waitingForData = false;
    m_errorText[0] = '\0';
    setOption(CURLOPT_URL, m_url.constData());
    setOption(CURLOPT_HTTPGET, 1L);
}

HttpResponse HttpTransfer::finish(CURLcode code)
{
    using Kind = HttpError::Kind;
    m_waitingForData = false;
    // The address as the messages show it: without what was dropped from it.
    const QString shown = QString::fromUtf8(m_url);

    const bool cut = m_stop == Stop::Cut && code == CURLE_WRITE_ERROR;
    if (code != CURLE_OK && !cut) {
        m_body = QByteArray();
        switch (m_stop) {
        case Stop::Cancelled:
            throw HttpError(Kind::Cancelled, QStringLiteral("Cancelled: %1").arg(shown));
        case Stop::ReadTimeout:
            throw HttpError(Kind::ReadTimeout,
                QStringLiteral("Read timed out: no data for %1 ms from %2").arg(m_settings.readTimeoutMs).arg(shown));
        case Stop::TooLarge:
            throw HttpError(Kind::TooLarge,
                QStringLiteral("The answer from %1 is larger than %2 bytes").arg(shown).arg(m_settings.maxBodySize));
        case Stop::OutOfMemory:
            throw HttpError(Kind::TooLarge, QStringLiteral("Not enough memory for the answer from %1").arg(shown));
        case Stop::None:
        case Stop::Cut:
            break;
        }
        if (code == CURLE_OPERATION_TIMEDOUT)
            throw HttpError(Kind::OverallTimeout,
                QStringLiteral("Timed out: %1 did not answer in full within %2 ms")
                    .arg(shown)
                    .arg(m_settings.overallTimeoutMs));
        const QString detail
            = m_errorText[0] ? QString::fromUtf8(m_errorText) : QString::fromUtf8(curl_easy_strerror(code));
        switch (code) {
        case CURLE_UNSUPPORTED_PROTOCOL:
        case CURLE_URL_MALFORMAT:
            throw HttpError(Kind::BadAddress, detail);
        case CURLE_COULDNT_RESOLVE_HOST:
            throw HttpError(Kind::NameNotResolved, detail);
        case CURLE_COULDNT_CONNECT:
            throw HttpError(Kind::CannotConnect, detail);
        default:
            throw HttpError(Kind::Transport, detail);
        }
    }

    long status = 0;
    curl_easy_getinfo(m_handle, CURLINFO_RESPONSE_CODE, &status);
    if (status < 200 || status > 299) {
        m_body = QByteArray();
        throw HttpError(Kind::Status, QStringLiteral("HTTP status %1").arg(status), int(status));
    }

    HttpResponse response;
    response.status = int(status);
    response.body = std::exchange(m_body, QByteArray());
    response.bodyCut = cut;
    response.headers = std::exchange(m_responseHeaders, {});
    const char *contentType = nullptr;
    if (curl_easy_getinfo(m_handle, CURLINFO_CONTENT_TYPE, &contentType) == CURLE_OK && contentType)
        response.contentType = QByteArray(contentType);
    const char *effectiveUrl = nullptr;
    if (curl_easy_getinfo(m_handle, CURLINFO_EFFECTIVE_URL, &effectiveUrl) == CURLE_OK && effectiveUrl)
        response.url = QString::fromUtf8(effectiveUrl);
    return response;
}

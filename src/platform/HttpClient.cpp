/*
 * HttpClient hands all of its work to the one HttpTransfer it owns. Each setter copies the
 * transfer's settings, changes one field and applies the whole copy back. Each getter reads the
 * transfer's settings. get() has the transfer prepare its handle for the address, runs the request
 * blocking with curl_easy_perform, and passes libcurl's result code to finish(), which gives the
 * response.
 */
#include "platform/HttpClient.h"

#include "platform/HttpTransfer.h"

HttpClient::HttpClient(const HttpSettings &settings) : m_transfer(std::make_unique<HttpTransfer>(settings))
{ }

HttpClient::~HttpClient() = default;

namespace {

// Copy, change and apply, so apply() always gets a complete set of settings rather than a single
// field.
template <typename Change> void changeSettings(HttpTransfer &transfer, Change change)
{
    HttpSettings settings = transfer.settings();
    change(settings);
    transfer.apply(settings);
}

} // namespace

void HttpClient::setReadTimeout(int milliseconds)
{
    changeSettings(*m_transfer, [&](HttpSettings &s) { s.readTimeoutMs = milliseconds; });
}

int HttpClient::readTimeout() const
{
    return settings().readTimeoutMs;
}

void HttpClient::setOverallTimeout(int milliseconds)
{
    changeSettings(*m_transfer, [&](HttpSettings &s) { s.overallTimeoutMs = milliseconds; });
}

int HttpClient::overallTimeout() const
{
    return settings().overallTimeoutMs;
}

void HttpClient::setMaxBodySize(qsizetype bytes)
{
    changeSettings(*m_transfer, [&](HttpSettings &s) { s.maxBodySize = bytes; });
}

qsizetype HttpClient::maxBodySize() const
{
    return settings().maxBodySize;
}

void HttpClient::setMaxRedirects(int count)
{
    changeSettings(*m_transfer, [&](HttpSettings &s) { s.maxRedirects = count; });
}

int HttpClient::maxRedirects() const
{
    return settings().maxRedirects;
}

void HttpClient::setVersion(Version version)
{
    changeSettings(*m_transfer, [&](HttpSettings &s) { s.version = version; });
}

void HttpClient::setUserAgent(const QByteArray &userAgent)
{
    changeSettings(*m_transfer, [&](HttpSettings &s) { s.userAgent = userAgent; });
}

void HttpClient::setAccept(const QByteArray &accept)
{
    changeSettings(*m_transfer, [&](HttpSettings &s) { s.accept = accept; });
}

const HttpSettings &HttpClient::settings() const
{
    return m_transfer->settings();
}

void HttpClient::setCancelFlag(const std::atomic<bool> *flag)
{
    m_transfer->setCancelFlag(flag);
}

HttpResponse HttpClient::get(const QString &url)
{
    m_transfer->prepare(url);
    // finish() turns the result code and whatever the handle received into a response.
    return m_transfer->finish(curl_easy_perform(m_transfer->handle()));
}

QList<QByteArray> HttpResponse::headerValues(const QByteArray &name) const
{
    QList<QByteArray> values;
    // Names are compared without regard to case, so asking for "content-type" matches
    // "Content-Type". Two Set-Cookie lines give two values, in the order they came.
    for (const HttpHeader &header : headers) {
        if (header.name.compare(name, Qt::CaseInsensitive) == 0)
            values << header.value;
    }
    return values;
}

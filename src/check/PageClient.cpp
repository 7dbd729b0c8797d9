/*
 * Builds an HttpClient with the PageClient limits: read and overall timeouts, body size and
 * redirect caps, HTTP/1.0, and fixed User-Agent and Accept values.
 */
#include "check/PageClient.h"

std::unique_ptr<HttpClient> makePageClient()
{
    auto client = std::make_unique<HttpClient>();
    client->setReadTimeout(PageClient::ReadTimeoutMs);
    client->setOverallTimeout(PageClient::OverallLimitMs);
    client->setMaxBodySize(PageClient::MaxBodyBytes);
    client->setMaxRedirects(PageClient::MaxRedirects);
    client->setVersion(HttpClient::Version::Http10);
    client->setUserAgent(PageClient::UserAgent);
    client->setAccept(PageClient::Accept);
    return client;
}

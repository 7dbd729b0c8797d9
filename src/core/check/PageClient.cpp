/*
 * Gathers the PageClient constants into one HttpSettings and builds each client from it, so every
 * page transfer shares the same limits.
 */
#include "core/check/PageClient.h"

HttpSettings PageClient::settings()
{
    HttpSettings settings;
    settings.readTimeoutMs = ReadTimeoutMs;
    settings.overallTimeoutMs = OverallLimitMs;
    settings.maxBodySize = MaxBodyBytes;
    settings.maxRedirects = MaxRedirects;
    settings.version = HttpSettings::Version::Http10;
    settings.userAgent = UserAgent;
    settings.accept = Accept;
    return settings;
}

std::unique_ptr<HttpClient> makePageClient()
{
    return std::make_unique<HttpClient>(PageClient::settings());
}

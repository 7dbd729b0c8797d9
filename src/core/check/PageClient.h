#pragma once

#include "platform/HttpClient.h"
#include "platform/TransferLimits.h"

#include <memory>

// Partner pages are fetched the way the check run always has: HTTP/1.0 requests, a browser-like
// user agent, redirects followed up to 15 hops, and 10 seconds of waiting for each read. A page
// that trickles in for ever is given up a minute after its request, and one larger than 32 MB as
// soon as it grows past that: both count as a failed fetch.
namespace PageClient {
inline constexpr int ReadTimeoutMs = 10000;
inline constexpr int OverallLimitMs = int(TransferLimits::Overall.count());
inline constexpr qsizetype MaxBodyBytes = TransferLimits::MaxBodyBytes;
inline constexpr int MaxRedirects = 15;
inline constexpr char UserAgent[] = "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT";
inline constexpr char Accept[] = "text/html, */*";

// The settings above, for every transfer of a check run.
HttpSettings settings();
} // namespace PageClient

// Makes an HTTP client set up as above, used on the thread that makes it.
std::unique_ptr<HttpClient> makePageClient();

#pragma once

#include "platform/TransferLimits.h"

#include <QByteArray>

// How requests are made and when they are given up. One set serves a single client
// (HttpClient) and every transfer of a pool (HttpFetchPool) alike, so that a request behaves the
// same whichever of them makes it.
struct HttpSettings
{
    enum class Version { Http10, Http11 };

    // Once the connection is up, a request fails when no data arrives for this long (from the
    // request being sent to the first byte of the answer, or between two parts of the answer).
    // The connection attempt itself is not limited here. 0 waits for ever.
    int readTimeoutMs = int(TransferLimits::Silence.count());
    // A request fails when it has not ended this long after it was made, however steadily data
    // arrives: connecting, every redirect and the whole body included. 0 waits for ever.
    int overallTimeoutMs = int(TransferLimits::Overall.count());
    // A request fails as soon as its body grows past this many bytes. 0 keeps any size.
    qsizetype maxBodySize = TransferLimits::MaxBodyBytes;
    // Instead of failing, a body longer than maxBodySize is cut there and the answer ends
    // successfully (HttpResponse::bodyCut), for files of which the first part is enough.
    bool cutBodyAtMaxSize = false;
    // At most this many redirects are followed; one more fails the request. 0 follows none.
    int maxRedirects = 5;
    Version version = Version::Http11;
    // Empty: no User-Agent header.
    QByteArray userAgent;
    // Empty: the transport's usual "Accept: */*".
    QByteArray accept;

    friend bool operator==(const HttpSettings &, const HttpSettings &) = default;
};

// The body decoder of fetched pages under libFuzzer. The input's first line (at most 200 bytes) is
// the Content-Type header; the rest is the body.

#include "platform/BodyDecoder.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    qsizetype end = input.indexOf('\n');
    if (end < 0 || end > 200)
        end = 0;
    const QByteArray contentType = input.left(end);
    const QByteArray body = input.mid(end > 0 ? end + 1 : 0);
    (void)decodeBody(body, contentType);
    return 0;
}

// The page matcher under libFuzzer. The first byte chooses "Remove Spaces"; the rest is the page,
// the minimum text and the preferred code, split at the first two zero bytes, read as UTF-8.

#include "core/check/PageMatch.h"

#include <QByteArray>
#include <QList>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const bool removeSpaces = data[0] & 1;
    const QByteArray rest(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    const QList<QByteArray> parts = rest.split('\0');
    const QString page = QString::fromUtf8(parts.value(0));
    const QString minimum = QString::fromUtf8(parts.value(1));
    const QString preferred = QString::fromUtf8(parts.value(2));
    const MatchResult result = matchPage(page, minimum, preferred, removeSpaces);
    if (result.resultImage < 1 || result.resultImage > 7 || result.resultImage == 5)
        __builtin_trap();
    (void)stripTags(page);
    return 0;
}

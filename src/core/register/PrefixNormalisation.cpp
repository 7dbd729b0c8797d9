/*
 * Strips known prefixes from the front of a value, case ignored, each tried once in a fixed order.
 */
#include "core/register/PrefixNormalisation.h"

#include <array>

QString normalisePrefix(const QString &value)
{
    static const std::array<QString, 3> prefixes{
        QStringLiteral("http://www."),
        QStringLiteral("http://"),
        QStringLiteral("www."),
    };
    QString result = value;
    for (const QString &prefix : prefixes) {
        // left() returns the whole value when it is shorter than the prefix, so a short value
        // never matches.
        if (result.left(prefix.size()).toLower() == prefix)
            result.remove(0, prefix.size());
    }
    return result;
}

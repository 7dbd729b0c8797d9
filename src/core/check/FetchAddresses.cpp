/*
 * Turns a stored page address into the address to fetch first and, when it has no scheme, a
 * fallback.
 */
#include "core/check/FetchAddresses.h"

#include <QRegularExpression>

bool startsWithScheme(const QString &address)
{
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*://"));
    return scheme.match(address).hasMatch();
}

FetchAddresses fetchAddressesFor(const QString &storedPage)
{
    if (startsWithScheme(storedPage))
        return {storedPage, QString()};
    return {QStringLiteral("http://www.") + storedPage, QStringLiteral("http://") + storedPage};
}

/*
 * Prefixes the message with the native-form file path, when one is given.
 */
#include "FormatError.h"

#include <QDir>

FormatError FormatError::make(Kind kind, const QString &fileName, const QString &what)
{
    return {kind, fileName.isEmpty() ? what : QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(fileName), what)};
}

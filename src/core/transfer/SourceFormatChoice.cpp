/*
 * Picks an import format from a file name by matching the bare name against each format's
 * space-separated wildcard patterns. The current format is tried first, then the import formats in
 * the order importFormats() lists them.
 */
#include "core/transfer/SourceFormatChoice.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace {

bool patternsTake(TransferFormat format, const QString &name)
{
    const QStringList patterns
        = TransferFormats::filePatterns(format, true).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const QString &pattern : patterns) {
        const QRegularExpression wildcard(
            QRegularExpression::wildcardToRegularExpression(pattern), QRegularExpression::CaseInsensitiveOption);
        if (wildcard.match(name).hasMatch())
            return true;
    }
    return false;
}

} // namespace

TransferFormat sourceFormatForFile(const QString &fileName, TransferFormat current)
{
    // Trimming and dropping the directory means only the file name itself is matched; an empty
    // name keeps the current format.
    const QString name = QFileInfo(fileName.trimmed()).fileName();
    if (name.isEmpty() || patternsTake(current, name))
        return current;
    for (TransferFormat format : TransferFormats::importFormats()) {
        if (patternsTake(format, name))
            return format;
    }
    return current;
}

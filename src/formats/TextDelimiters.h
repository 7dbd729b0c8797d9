#pragma once

#include <QChar>
#include <QString>

// The field delimiter of delimited text, the same in both directions: a file the export writes
// with its defaults is read back by the import with its defaults.
namespace TextDelimiters {

inline constexpr char16_t Default = u'\t';

// The delimiter the first lines of `sample` use: comma, semicolon, tab or vertical bar, counted
// outside values enclosed in `qualifier` (none when null). The one that stands the same number
// of times on the most lines wins, then the one that stands there more often; null when none of
// them appears at all. A last line cut off by the end of the sample is not counted.
QChar detect(const QString &sample, QChar qualifier, int maxLines = 20);

} // namespace TextDelimiters

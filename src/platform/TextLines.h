#pragma once

#include <QString>
#include <QStringList>

// Small text files kept as lines: UTF-8 without a byte-order mark, every line ended by CR LF
// when written, any line ending accepted when read, so that files edited by hand on any system
// read back the same.
namespace TextLines {

// The lines of `text`. A line ends at CR LF, at a lone CR or at a lone LF; a break at the very
// end does not start a further, empty line. An empty text has no lines.
QStringList split(const QString &text);

// The lines, each followed by CR LF (the last one too). No lines give an empty text.
QString join(const QStringList &lines);

// The whole content of the file at `path`. Throws PlatformError naming the file when it cannot be
// read.
QByteArray readBytes(const QString &path);

// Reads the file at `path` as UTF-8 (a leading byte-order mark is skipped) and splits it into
// lines. Throws PlatformError naming the file when it cannot be read.
QStringList readFile(const QString &path);

// Creates or replaces the file at `path` with the lines, each followed by CR LF, in UTF-8
// without a byte-order mark. The file is replaced whole: when writing fails, an earlier file of
// that name stays as it was. Throws PlatformError naming the file when it cannot be written.
void writeFile(const QString &path, const QStringList &lines);

} // namespace TextLines

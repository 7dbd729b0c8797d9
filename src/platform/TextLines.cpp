/*
 * Converts between text and lists of lines. It reads whole files and writes them through
 * QSaveFile. Every failure is thrown as PlatformError with the path in native form.
 */
#include "platform/TextLines.h"

#include "platform/Errors.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

namespace {

// Gives paths in the system's own form for messages, so on Windows C:/data/x.txt is shown as
// C:\data\x.txt.
QString shown(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

} // namespace

QStringList TextLines::split(const QString &text)
{
    QStringList lines;
    qsizetype start = 0;
    const qsizetype length = text.size();
    // "a\r\nb\rc\n" gives "a", "b", "c". "a\n\n" gives "a" and "", because the second break ends
    // an empty line.
    for (qsizetype i = 0; i < length; ++i) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('\r') && c != QLatin1Char('\n'))
            continue;
        lines << text.mid(start, i - start);
        if (c == QLatin1Char('\r') && i + 1 < length && text.at(i + 1) == QLatin1Char('\n'))
            ++i;
        start = i + 1;
    }
    // Keeps the last line when the text has no final break.
    if (start < length)
        lines << text.mid(start);
    return lines;
}

QString TextLines::join(const QStringList &lines)
{
    QString text;
    for (const QString &line : lines) {
        text += line;
        text += QLatin1String("\r\n");
    }
    return text;
}

QByteArray TextLines::readBytes(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw PlatformError(QStringLiteral("Cannot open file \"%1\": %2").arg(shown(path), file.errorString()));
    QByteArray bytes = file.readAll();
    // readAll() returns what it got even after a failed read, so the error has to be checked
    // separately.
    if (file.error() != QFileDevice::NoError)
        throw PlatformError(QStringLiteral("Cannot read file \"%1\": %2").arg(shown(path), file.errorString()));
    return bytes;
}

QStringList TextLines::readFile(const QString &path)
{
    QByteArray bytes = readBytes(path);
    // Dropping the mark keeps U+FEFF out of the first line. Invalid UTF-8 decodes to U+FFFD.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    return split(QString::fromUtf8(bytes));
}

void TextLines::writeFile(const QString &path, const QStringList &lines)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw PlatformError(QStringLiteral("Cannot create file \"%1\": %2").arg(shown(path), file.errorString()));
    const QByteArray bytes = join(lines).toUtf8();
    // A short write or a failed commit both throw. QSaveFile then discards its staged copy, and
    // the earlier file is left untouched.
    if (file.write(bytes) != bytes.size() || !file.commit())
        throw PlatformError(QStringLiteral("Cannot write file \"%1\": %2").arg(shown(path), file.errorString()));
}

/*
 * Reads the entries of a zip file through libzip and turns each libzip failure into a FormatError
 * that names the file and its kind. open checks the file on disk and then opens it read-only;
 * contains and read find nothing until open has succeeded. read inflates one entry at a time under
 * a cap, and m_totalRead carries the running total across calls.
 */
#include "ZipArchive.h"

#include "IndefiniteArticle.h"
#include "SourceReader.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <zip.h>

namespace {
QString sizeText(qint64 bytes)
{
    // Sizes of a megabyte or more are shown in whole megabytes, rounded down: 1500000 bytes reads
    // "1 MB", while 900000 reads "900000 bytes".
    return bytes >= 1024 * 1024 ? QStringLiteral("%1 MB").arg(bytes / (1024 * 1024))
                                : QStringLiteral("%1 bytes").arg(bytes);
}
} // namespace

ZipArchive::~ZipArchive()
{
    // Null when open was never called or failed; zip_discard closes the archive without writing
    // anything back.
    if (m_zip)
        zip_discard(m_zip);
}

bool ZipArchive::fail(FormatError::Kind kind, const QString &message)
{
    m_error = FormatError::make(kind, m_fileName, message);
    return false;
}

bool ZipArchive::hasZipSignature(const QString &fileName)
{
    // No name: nothing to look at (a reader is asked for before a file is chosen).
    if (fileName.isEmpty())
        return false;
    QFile file(fileName);
    // A file shorter than four bytes reads fewer bytes and so fails the comparison.
    return file.open(QIODevice::ReadOnly) && file.read(4) == QByteArrayLiteral("PK\x03\x04");
}

bool ZipArchive::open(const QString &fileName, const QString &what)
{
    m_fileName = fileName;
    m_what = what;
    const QFileInfo info(fileName);
    // The file is checked on disk first, so that a missing, empty or oversized file gets its own
    // message rather than a libzip code.
    if (!info.exists())
        return fail(FormatError::Kind::CannotOpen, QStringLiteral("The file does not exist."));
    if (info.size() == 0)
        return fail(FormatError::Kind::Empty, QStringLiteral("The file is empty."));
    if (info.size() > MaxSourceBytes)
        return fail(FormatError::Kind::TooLarge,
            QStringLiteral("The file is larger than %1 MB.").arg(MaxSourceBytes / (1024 * 1024)));
    int code = 0;
    // ZIP_CHECKCONS makes libzip check the directory against the contents on open, which is what
    // yields ZIP_ER_INCONS below.
    m_zip = zip_open(QFile::encodeName(fileName).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
    if (m_zip)
        return true;
    switch (code) {
    case ZIP_ER_NOZIP:
        return fail(FormatError::Kind::Malformed,
            QStringLiteral("The file is not %1 (it is not a zip file).").arg(withIndefiniteArticle(what)));
    case ZIP_ER_INCONS:
        return fail(FormatError::Kind::Truncated,
            QStringLiteral("The file is damaged or cut off: its zip directory does not match its contents."));
    case ZIP_ER_OPEN:
    case ZIP_ER_READ:
    case ZIP_ER_NOENT:
        // Opens the file again with QFile to tell a file that opens but cannot be read from one
        // that cannot be opened at all.
        return fail(FormatError::Kind::CannotOpen,
            QFile(fileName).open(QIODevice::ReadOnly) ? QStringLiteral("The file cannot be read.")
                                                      : QStringLiteral("The file cannot be opened."));
    default: {
        // Other codes become libzip's own text, which needs an error structure set up and released
        // around it.
        zip_error_t error;
        zip_error_init_with_code(&error, code);
        const QString text = QString::fromUtf8(zip_error_strerror(&error));
        zip_error_fini(&error);
        return fail(
            FormatError::Kind::Malformed, QStringLiteral("The file is not a readable %1 (%2).").arg(what, text));
    }
    }
}

bool ZipArchive::contains(const QString &entry) const
{
    return m_zip && zip_name_locate(m_zip, entry.toUtf8().constData(), 0) >= 0;
}

std::optional<QByteArray> ZipArchive::read(const QString &entry, qint64 maxBytes)
{
    if (!m_zip)
        return std::nullopt;
    const zip_int64_t index = zip_name_locate(m_zip, entry.toUtf8().constData(), 0);
    if (index < 0) {
        fail(FormatError::Kind::Malformed,
            QStringLiteral("The file is not %1: it has no part %2.").arg(withIndefiniteArticle(m_what), entry));
        return std::nullopt;
    }
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(m_zip, zip_uint64_t(index), 0, &stat) != 0) {
        fail(FormatError::Kind::Malformed, QStringLiteral("The part %1 cannot be read.").arg(entry));
        return std::nullopt;
    }
    // Takes the smallest of three limits: with 10 MB of the total left, room is 10 MB even though
    // the entry and call limits are 256 MB.
    const qint64 room = std::min({m_maxEntryBytes, maxBytes, MaxSourceBytes - m_totalRead});
    if ((stat.valid & ZIP_STAT_SIZE) && stat.size > zip_uint64_t(room)) {
        fail(FormatError::Kind::TooLarge,
            QStringLiteral("The part %1 unpacks to more than %2.").arg(entry, sizeText(room)));
        return std::nullopt;
    }
    zip_file_t *file = zip_fopen_index(m_zip, zip_uint64_t(index), 0);
    if (!file) {
        fail(FormatError::Kind::Unsupported,
            QStringLiteral("The part %1 cannot be unpacked (%2).").arg(entry, QString::fromUtf8(zip_strerror(m_zip))));
        return std::nullopt;
    }
    // The size the directory states may lie: read in pieces and stop past the cap whatever it says.
    QByteArray bytes;
    // The stated size has already passed the room check, so this reservation stays within the cap.
    if (stat.valid & ZIP_STAT_SIZE)
        bytes.reserve(qsizetype(stat.size));
    char piece[64 * 1024];
    for (;;) {
        const zip_int64_t got = zip_fread(file, piece, sizeof piece);
        if (got < 0) {
            // The message is taken from the file handle, so it must be built before the handle is
            // closed.
            fail(FormatError::Kind::Truncated,
                QStringLiteral("The part %1 is damaged (%2).").arg(entry, QString::fromUtf8(zip_file_strerror(file))));
            zip_fclose(file);
            return std::nullopt;
        }
        if (got == 0)
            break;
        // Checked before appending, so no more than room bytes are ever held: with room 100 KB,
        // the second 64 KB piece fails at 128 KB.
        if (bytes.size() + got > room) {
            zip_fclose(file);
            fail(FormatError::Kind::TooLarge,
                QStringLiteral("The part %1 unpacks to more than %2.").arg(entry, sizeText(room)));
            return std::nullopt;
        }
        bytes.append(piece, qsizetype(got));
    }
    zip_fclose(file);
    // Only reads that succeed count toward the total.
    m_totalRead += bytes.size();
    return bytes;
}

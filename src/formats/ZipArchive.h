#pragma once

#include "FormatError.h"

#include <QByteArray>
#include <QString>

#include <optional>

struct zip;

// A zip file read by entry, for the office formats that are zip files of XML parts. Every entry
// read is capped, and so is the sum of all entries read, so that a small file that inflates to
// gigabytes (a zip bomb) fails with TooLarge instead of filling memory.
class ZipArchive
{
public:
    static constexpr qint64 MaxEntryBytes = 256LL * 1024 * 1024;

    explicit ZipArchive(qint64 maxEntryBytes = MaxEntryBytes) : m_maxEntryBytes(maxEntryBytes) { }
    ~ZipArchive();
    ZipArchive(const ZipArchive &) = delete;
    ZipArchive &operator=(const ZipArchive &) = delete;

    // `what` names the kind of file in messages ("Excel workbook", "Word document"). False with
    // error() set when the file is missing, empty or not a readable zip file.
    bool open(const QString &fileName, const QString &what);
    bool contains(const QString &entry) const;
    // The whole entry; nothing when it is missing (error() Malformed), damaged or over a cap:
    // the archive's, or `maxBytes` when that is smaller.
    std::optional<QByteArray> read(const QString &entry, qint64 maxBytes = MaxEntryBytes);

    const FormatError &error() const { return m_error; }

    // True when the bytes begin like a zip file.
    static bool hasZipSignature(const QString &fileName);

private:
    bool fail(FormatError::Kind kind, const QString &message);

    zip *m_zip = nullptr;
    QString m_fileName;
    QString m_what;
    qint64 m_maxEntryBytes;
    qint64 m_totalRead = 0;
    FormatError m_error;
};

/*
 * Checks a compound document's header before a library reads it. It tests the eight signature
 * bytes, a sector size of 512 or 4096, and that the directory start and the allocation-table
 * sectors listed in the header (at most the first 109) lie within the file's sector count.
 * hasSignature() compares only the first eight bytes.
 */
#include "CompoundFile.h"

#include <QFile>
#include <QtEndian>

namespace {

constexpr char Signature[] = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
constexpr quint32 FreeSector = 0xFFFFFFFF;

} // namespace

namespace CompoundFile {

bool hasSignature(const QString &fileName)
{
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) && file.read(8) == QByteArray(Signature, 8);
}

bool check(const QString &fileName, const QString &formatName, FormatError &error)
{
    using Kind = FormatError::Kind;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        error = FormatError::make(Kind::CannotOpen, fileName, file.errorString());
        return false;
    }
    // The signature is tested before the length, so a short file that is not a compound document
    // is reported as the wrong format rather than as truncated.
    const QByteArray header = file.read(512);
    if (!header.startsWith(QByteArray(Signature, 8))) {
        error = FormatError::make(Kind::Malformed, fileName, QStringLiteral("this is not %1").arg(formatName));
        return false;
    }
    if (header.size() < 512) {
        error = FormatError::make(Kind::Truncated, fileName, QStringLiteral("the file ends inside its header"));
        return false;
    }
    const auto *bytes = reinterpret_cast<const uchar *>(header.constData());
    const quint16 sectorShift = qFromLittleEndian<quint16>(bytes + 0x1E);
    if (sectorShift != 9 && sectorShift != 12) {
        error = FormatError::make(Kind::Malformed, fileName, QStringLiteral("the file's header is damaged"));
        return false;
    }
    const qint64 sectorSize = qint64(1) << sectorShift;
    // Sectors are counted from the end of the header, which takes one sector of the file.
    const qint64 sectors = (file.size() - sectorSize) / sectorSize;
    if (sectors <= 0) {
        error = FormatError::make(Kind::Truncated, fileName, QStringLiteral("the file ends after its header"));
        return false;
    }
    const quint32 fatSectors = qFromLittleEndian<quint32>(bytes + 0x2C);
    const quint32 directoryStart = qFromLittleEndian<quint32>(bytes + 0x30);
    // There must be at least one allocation-table sector, and no more of them than the file has
    // sectors.
    if (fatSectors == 0 || fatSectors > quint32(sectors)) {
        error = FormatError::make(Kind::Malformed, fileName, QStringLiteral("the file's header is damaged"));
        return false;
    }
    // The first 109 allocation-table sectors are listed in the header itself.
    for (quint32 i = 0; i < qMin<quint32>(fatSectors, 109); ++i) {
        // Header entries start at offset 0x4C, four bytes each. A free marker, or an index past
        // the last sector, is refused.
        const quint32 sector = qFromLittleEndian<quint32>(bytes + 0x4C + 4 * i);
        if (sector == FreeSector || qint64(sector) >= sectors) {
            error = FormatError::make(Kind::Truncated, fileName, QStringLiteral("the file is cut short or damaged"));
            return false;
        }
    }
    if (qint64(directoryStart) >= sectors) {
        error = FormatError::make(Kind::Truncated, fileName, QStringLiteral("the file is cut short or damaged"));
        return false;
    }
    return true;
}

} // namespace CompoundFile

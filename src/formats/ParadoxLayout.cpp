/*
 * Checks a Paradox table and reads its memo file. checkTable opens the table and runs the checks
 * in order, each filling more of Table: checkCommonHeader reads the first 0x58 bytes, then the
 * whole header is read for the protection word and code page, checkFields parses the field list,
 * and checkBlocks walks the data block chain. A failure stops at the first problem found; fail
 * records it in the FormatError with a Kind that tells a short file from a malformed or
 * unsupported one. MemoFile is used in three steps: open checks the header block, locate turns a
 * memo pointer into an offset and size inside one block, and read fetches those bytes.
 */
#include "ParadoxLayout.h"

#include "SourceReader.h"

#include <QSet>
#include <QtEndian>

namespace {

using Kind = FormatError::Kind;

// The part of the header checkCommonHeader reads. It is also the smallest header size accepted,
// and where field types start before version 5.
constexpr int CommonHeaderSize = 0x58;
// Memo files are laid out in blocks of this size. The first block is the file's header, so a
// memo's block starts at a nonzero multiple of it.
constexpr int MemoBlockSize = 4096;

// Has no bounds check, so the caller must know that at + 2 lies inside bytes.
quint16 u16(const QByteArray &bytes, int at)
{
    return qFromLittleEndian<quint16>(reinterpret_cast<const uchar *>(bytes.constData()) + at);
}

// Has no bounds check, so the caller must know that at + 4 lies inside bytes.
quint32 u32(const QByteArray &bytes, int at)
{
    return qFromLittleEndian<quint32>(reinterpret_cast<const uchar *>(bytes.constData()) + at);
}

// The length each field type takes in a record; 0 where the table chooses.
bool lengthFits(int type, int length)
{
    // A type not listed is refused, which checkFields reports as Unsupported and names the field.
    // Listed types must have exactly the length shown, or a length inside the range shown: a short
    // field of 4 bytes is refused.
    switch (type) {
    case 0x01:
        return length >= 1 && length <= 255; // alpha
    case 0x02:
    case 0x04:
    case 0x14:
    case 0x16:
        return length == 4; // date, long, time, autoinc
    case 0x03:
        return length == 2; // short
    case 0x05:
    case 0x06:
    case 0x15:
        return length == 8; // currency, number, timestamp
    case 0x09:
        return length == 1; // logical
    case 0x0C:
    case 0x0D:
    case 0x0E:
    case 0x0F:
    case 0x10: // memo, blob, formatted memo, OLE, graphic
        return length >= 10 && length <= 250;
    case 0x17:
        return length == 17; // BCD
    case 0x18:
        return length >= 1 && length <= 255; // bytes
    default:
        return false;
    }
}

// Returns false so that a check can end with return fail(...).
bool fail(FormatError &error, Kind kind, const QString &fileName, const QString &what)
{
    error = FormatError::make(kind, fileName, what);
    return false;
}

// What the common header says beyond the table's own fields.
struct CommonHeader
{
    // Read from the byte at 0x39; only 3 to 12 pass.
    int version = 0;
    // The number of blocks after the header that the file must hold.
    int fileBlocks = 0;
    // The 1-based number of the chain's first block; 0 means the table has no data blocks.
    int firstBlock = 0;
    int lastBlock = 0;
    // Read from 0x21 and limited to 1 to 255, which bounds the offsets checkFields computes.
    int fieldCount = 0;
};

// The header every Paradox file starts with: a data file of a table of a version the checks know,
// whose header fits the file.
bool checkCommonHeader(
    QFile &file, const QString &fileName, ParadoxLayout::Table &table, CommonHeader &common, FormatError &error)
{
    // Kept so that a header size past the end of the file can be told apart as truncation.
    const qint64 fileSize = file.size();
    const QByteArray bytes = file.read(CommonHeaderSize);
    const QString notParadox = QStringLiteral("this is not a Paradox table");
    // With fewer than six bytes even the type and block-size bytes are missing, so the file is
    // refused as not Paradox rather than as truncated.
    if (bytes.size() < 6)
        return fail(error, Kind::Malformed, fileName, notParadox);

    table.recordSize = u16(bytes, 0x00);
    table.headerSize = u16(bytes, 0x02);
    const int fileType = static_cast<uchar>(bytes[0x04]);
    // The block size in kilobytes; only 1, 2, 3, 4, 8, 16 and 32 are accepted.
    const int blockKilobytes = static_cast<uchar>(bytes[0x05]);
    // Only the data files of a table: an index (.px, .xnn) is not read as a table.
    if ((fileType != 0 && fileType != 2) || table.recordSize == 0
        || !(blockKilobytes == 1 || blockKilobytes == 2 || blockKilobytes == 3 || blockKilobytes == 4
            || blockKilobytes == 8 || blockKilobytes == 16 || blockKilobytes == 32))
        return fail(error, Kind::Malformed, fileName, notParadox);
    // Truncation is reported only once the first six bytes have passed the checks above.
    if (bytes.size() < CommonHeaderSize)
        return fail(error, Kind::Truncated, fileName, QStringLiteral("the file ends inside the table's header"));
    common.version = static_cast<uchar>(bytes[0x39]);
    if (common.version < 3 || common.version > 12)
        return fail(error, Kind::Malformed, fileName, notParadox);
    // The header must cover the common header and fit in the file. A header larger than the file
    // counts as truncated; one smaller than 0x58 counts as malformed.
    if (table.headerSize < CommonHeaderSize || table.headerSize > fileSize)
        return fail(error, fileSize < table.headerSize ? Kind::Truncated : Kind::Malformed, fileName,
            QStringLiteral("the table's header size does not fit the file"));
    // For example, a size byte of 2 gives 2048-byte blocks.
    table.blockSize = blockKilobytes * 1024;
    table.recordCount = u32(bytes, 0x06);
    common.fileBlocks = u16(bytes, 0x0C);
    common.firstBlock = u16(bytes, 0x0E);
    common.lastBlock = u16(bytes, 0x10);
    common.fieldCount = u16(bytes, 0x21);
    if (common.fieldCount < 1 || common.fieldCount > 255)
        return fail(error, Kind::Malformed, fileName, QStringLiteral("the table's field count is damaged"));
    return true;
}

// Field types and lengths, the table name and the field names all lie inside the header, and the
// fields fill the record exactly.
bool checkFields(const QByteArray &header, const CommonHeader &common, const QString &fileName,
    ParadoxLayout::Table &table, FormatError &error)
{
    // From version 5 on, 32 more header bytes come before the field types (0x78 instead of 0x58).
    const bool hasDataHeader = common.version >= 5;
    const int typesAt = hasDataHeader ? 0x78 : 0x58;
    const int tableNameLength = common.version == 12 ? 261 : 79;
    // Skips the type bytes (2 per field), 4 bytes and then 4 bytes per field to reach the table
    // name's slot. For version 4 with three fields this gives 0x58 + 6 + 4 + 12 = 110, and with
    // the 79-byte name slot the header must hold at least 189 bytes.
    int at = typesAt + 2 * common.fieldCount + 4 + 4 * common.fieldCount;
    if (at + tableNameLength > table.headerSize)
        return fail(error, Kind::Malformed, fileName, QStringLiteral("the table's header is damaged"));
    // The name must end with a NUL inside its slot. The slot lies inside the header, as the check
    // above ensures.
    if (header.indexOf('\0', at) < 0 || header.indexOf('\0', at) >= at + tableNameLength)
        return fail(error, Kind::Malformed, fileName, QStringLiteral("the table's name is damaged"));
    at += tableNameLength;
    int recordLength = 0;
    table.fields.clear();
    for (int i = 0; i < common.fieldCount; ++i) {
        ParadoxLayout::Field field;
        field.type = static_cast<uchar>(header[typesAt + 2 * i]);
        field.length = static_cast<uchar>(header[typesAt + 2 * i + 1]);
        if (field.type == 0x17)
            field.length = 17; // a BCD field's size byte holds its decimal places
        // Field names follow the slot as NUL-ended strings, one after another. Each must end
        // inside the header and be at most 255 bytes long.
        const qsizetype end = header.indexOf('\0', at);
        if (end < 0 || end - at > 255)
            return fail(error, Kind::Malformed, fileName, QStringLiteral("the table's field names are damaged"));
        field.name = header.mid(at, end - at);
        at = int(end) + 1;
        // Checked after the name is read so that the message can name the field.
        if (!lengthFits(field.type, field.length))
            return fail(error, Kind::Unsupported, fileName,
                QStringLiteral("the field %1 has a type or length that cannot be read")
                    .arg(QString::fromLatin1(field.name)));
        recordLength += field.length;
        table.fields.append(field);
    }
    // The field lengths must add up to the record size exactly: alpha 20 + long 4 + date 4 needs
    // 28-byte records. The reader relies on this when it steps through a record by field lengths.
    if (recordLength != table.recordSize)
        return fail(error, Kind::Malformed, fileName, QStringLiteral("the fields do not add up to the record size"));
    return true;
}

// The data blocks: all inside the file, chained without loops, each holding no more records
// than fit, and together the records the header announces.
bool checkBlocks(QFile &file, const CommonHeader &common, const QString &fileName, const ParadoxLayout::Table &table,
    FormatError &error)
{
    // Computed in qint64: 65535 blocks of 32 KB plus a 65535-byte header would pass the int range.
    if (qint64(table.headerSize) + qint64(common.fileBlocks) * table.blockSize > file.size())
        return fail(error, Kind::Truncated, fileName, QStringLiteral("the file ends before its last data block"));
    if (common.firstBlock > common.fileBlocks || common.lastBlock > common.fileBlocks)
        return fail(error, Kind::Malformed, fileName, QStringLiteral("the table's block list is damaged"));
    // Each block starts with 6 bytes of its own. With 2048-byte blocks and 28-byte records, (2048
    // - 6) / 28 = 72 records fit.
    const int perBlock = (table.blockSize - 6) / table.recordSize;
    quint64 counted = 0;
    QSet<int> seen;
    // Follows each block's next number (its first two bytes) until 0. The seen set stops a loop,
    // so the walk visits each block at most once.
    for (int block = common.firstBlock; block != 0;) {
        if (block > common.fileBlocks || seen.contains(block))
            return fail(error, Kind::Malformed, fileName, QStringLiteral("the table's block list is damaged"));
        seen.insert(block);
        // Block numbers are 1-based: block 1 starts right after the header.
        file.seek(qint64(table.headerSize) + qint64(block - 1) * table.blockSize);
        const QByteArray head = file.read(6);
        if (head.size() != 6)
            return fail(error, Kind::Truncated, fileName, QStringLiteral("the file ends inside a data block"));
        // The signed offset of the block's last record. Any negative value from -recordSize to -1
        // means an empty block; otherwise the count is offset / recordSize + 1, so offset 56 with
        // 28-byte records means 3 records.
        const auto lastOffset = static_cast<qint16>(u16(head, 4));
        const int records = lastOffset < 0 ? 0 : lastOffset / table.recordSize + 1;
        if (lastOffset < -table.recordSize || records > perBlock
            || (lastOffset >= 0 && lastOffset % table.recordSize != 0))
            return fail(error, Kind::Malformed, fileName, QStringLiteral("data block %1 is damaged").arg(block));
        counted += records;
        block = u16(head, 0);
    }
    // The sum over the chain must equal the count in the header.
    if (counted != table.recordCount)
        return fail(error, Kind::Malformed, fileName,
            QStringLiteral("the table announces %1 records but its blocks hold %2")
                .arg(table.recordCount)
                .arg(counted));
    return true;
}

} // namespace

namespace ParadoxLayout {

// On failure, Table may already be partly filled by the checks that ran.
bool checkTable(const QString &fileName, Table &table, FormatError &error)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return fail(error, Kind::CannotOpen, fileName, file.errorString());
    CommonHeader common;
    if (!checkCommonHeader(file, fileName, table, common, error))
        return false;

    // Rewinds because checkCommonHeader has already read past the start.
    file.seek(0);
    const QByteArray header = file.read(table.headerSize);
    const bool hasDataHeader = common.version >= 5;
    const quint32 encryption = u32(header, 0x25);
    // Any protection word other than the two accepted values is refused. From version 5 on, the
    // second value also needs a zero word at 0x5C.
    if ((encryption != 0 && encryption != 0xFF00FF00)
        || (hasDataHeader && encryption == 0xFF00FF00 && u32(header, 0x5C) != 0))
        return fail(error, Kind::Unsupported, fileName, QStringLiteral("the table is protected by a password"));
    // Tables before version 5 report 0, which the reader maps to a default code page.
    table.codePage = hasDataHeader ? u16(header, 0x6A) : 0;

    // The && order makes checkBlocks run only once the record size is known to match the fields.
    return checkFields(header, common, fileName, table, error) && checkBlocks(file, common, fileName, table, error);
}

// Each call replaces the last problem with this one.
bool MemoFile::failWith(const QString &problem)
{
    m_problem = problem;
    return false;
}

bool MemoFile::open(const QString &path)
{
    m_file.setFileName(path);
    if (!m_file.open(QIODevice::ReadOnly))
        return failWith(QStringLiteral("the memo file cannot be opened"));
    m_size = m_file.size();
    // The size limit is checked before anything else is read.
    if (m_size > MaxSourceBytes)
        return failWith(QStringLiteral("the memo file is too large"));
    // The first block is the file's header block, of type 0.
    const QByteArray head = m_file.read(3);
    // The file must hold at least one whole block, and its first byte must be 0.
    if (m_size < MemoBlockSize || head.size() != 3 || head[0] != '\0')
        return failWith(QStringLiteral("this is not a Paradox memo file"));
    return true;
}

bool MemoFile::locate(const char *pointer, MemoPlace &place)
{
    const auto *bytes = reinterpret_cast<const uchar *>(pointer);
    // The low byte is an index and the upper 24 bits are the block's offset, so 0x3002 names
    // offset 0x3000 (block 3), index 2. The size follows in the next four bytes; the last two
    // pointer bytes are not read.
    const quint32 where = qFromLittleEndian<quint32>(bytes);
    const qint64 size = qFromLittleEndian<quint32>(bytes + 4);
    const qint64 blockStart = where & 0xFFFFFF00u;
    const int index = where & 0xFF;
    // The block must lie past the header block, start on a block boundary, and have its 12-byte
    // head inside the file.
    if (blockStart < MemoBlockSize || blockStart % MemoBlockSize != 0 || blockStart + 12 > m_size)
        return failWith(QStringLiteral("a memo points outside the memo file"));
    m_file.seek(blockStart);
    const QByteArray head = m_file.read(12);
    if (head.size() != 12)
        return failWith(QStringLiteral("a memo points outside the memo file"));
    const auto *h = reinterpret_cast<const uchar *>(head.constData());
    if (h[0] == 2) {
        // A block given to one memo: type, 4K chunks, length, modification count, then the text.
        const qint64 chunks = qFromLittleEndian<quint16>(h + 1);
        const qint64 stored = qFromLittleEndian<quint32>(h + 3);
        // A block given to one memo takes no index (0xFF), and its stored length must equal the
        // pointer's. The text starts 9 bytes in and must fit in its chunks and in the file: three
        // chunks allow up to 12279 bytes.
        if (index != 0xFF || stored != size || 9 + size > chunks * MemoBlockSize || blockStart + 9 + size > m_size)
            return failWith(QStringLiteral("a memo's block does not match its pointer"));
        place = {blockStart + 9, size};
        return true;
    }
    if (h[0] == 3) {
        // A block shared by small memos: 64 five-byte entries after a 12-byte header, each
        // giving the memo's start and length in 16-byte units.
        if (index >= 64 || blockStart + MemoBlockSize > m_size)
            return failWith(QStringLiteral("a memo's block does not match its pointer"));
        m_file.seek(blockStart + 12 + 5 * index);
        const QByteArray entry = m_file.read(5);
        if (entry.size() != 5)
            return failWith(QStringLiteral("a memo's block does not match its pointer"));
        const auto *e = reinterpret_cast<const uchar *>(entry.constData());
        const qint64 start = qint64(e[0]) * 16;
        // The start is in 16-byte units, and the length is whole units less one plus the last
        // byte. For entry bytes 21, 3, -, -, 5 this gives start 336 and length 37. The two middle
        // bytes are not read.
        const qint64 length = (qint64(e[1]) - 1) * 16 + e[4];
        // The start must lie past the 332 bytes of header and entries, and the memo must end
        // inside the block.
        if (e[0] == 0 || e[1] == 0 || length != size || start < 12 + 64 * 5 || start + size > MemoBlockSize)
            return failWith(QStringLiteral("a memo's block does not match its pointer"));
        place = {blockStart + start, size};
        return true;
    }
    return failWith(QStringLiteral("a memo points to a block that holds no memo"));
}

// Returns fewer bytes if the file is shorter than place says, so the caller compares the size.
QByteArray MemoFile::read(const MemoPlace &place)
{
    m_file.seek(place.offset);
    return m_file.read(place.size);
}

} // namespace ParadoxLayout

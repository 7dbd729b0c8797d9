/*
 * Reads dBase and FoxPro table files row by row as text. open() checks the file, then readHeader()
 * reads the fixed header, settles the character set from the language byte, and reads the field
 * descriptors. It lays the fields out at offsets inside each record and checks that the file is
 * long enough for the announced records, leaving the file at the first record. The caller's
 * encoding, or a UTF-8 guess when the header names none, may then replace the character set; only
 * after that are field names decoded into titles and the memo file looked for. readRow() reads one
 * fixed-size record at a time, skips deleted records and those RowWindow leaves out, and valueText
 * turns each field's bytes into text, fetching memos through DbfMemoFile.
 */
#include "DbfReader.h"

#include "platform/TextCodecs.h"

#include "NumberText.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QStringDecoder>
#include <QtEndian>

#include <cstring>

namespace {

using Kind = FormatError::Kind;

// The first byte of every table file the dBase and FoxPro families write.
bool isKnownVersion(quint8 version)
{
    // Only these leading bytes are accepted; any other first byte makes readHeader report the file
    // as not a dBase table.
    switch (version) {
    case 0x02: // FoxBASE
    case 0x03: // dBase III, IV, 5 without memo; FoxPro, other writers
    case 0x04: // dBase 7 without memo
    case 0x05: // dBase 5 without memo
    case 0x30: // Visual FoxPro
    case 0x31: // Visual FoxPro with an auto-increment field
    case 0x32: // Visual FoxPro with varchar fields
    case 0x43: // dBase IV SQL table
    case 0x63: // dBase IV SQL system file
    case 0x83: // dBase III with memo
    case 0x8B: // dBase IV with memo
    case 0x8C: // dBase 7 with memo
    case 0xCB: // dBase IV SQL table with memo
    case 0xE5: // dBase IV with SMT memo
    case 0xF5: // FoxPro 2 with memo
    case 0xFB: // FoxBASE with memo
        return true;
    default:
        return false;
    }
}

bool isVisualFoxPro(quint8 version)
{
    return version == 0x30 || version == 0x31 || version == 0x32;
}

// FoxBASE, FoxPro 2 and Visual FoxPro tables look for a .fpt memo file first; all others look for
// .dbt first.
bool usesFptMemos(quint8 version)
{
    return isVisualFoxPro(version) || version == 0xF5 || version == 0xFB;
}

bool isMemoType(char type, bool visualFoxPro)
{
    // In Visual FoxPro B is a double; elsewhere it is a binary memo.
    return type == 'M' || type == 'G' || type == 'P' || (type == 'B' && !visualFoxPro);
}

// Field lengths that their type fixes; 0 where the table chooses.
int fixedLength(char type, bool level7, bool visualFoxPro)
{
    switch (type) {
    case 'D':
        return 8;
    case 'I':
        return 4;
    case '+':
        return 4;
    case 'O':
        return 8;
    case '@':
        return 8;
    case 'Y':
        return 8;
    case 'T':
        return 8;
    case 'B':
        return visualFoxPro ? 8 : 0;
    default:
        return level7 ? 0 : 0;
    }
}

bool isKnownType(char type)
{
    // strchr also finds the string's terminating NUL, so the explicit test keeps a zero type byte
    // out.
    return std::strchr("CNFDLMGPBI+O@YTVQW0X", type) != nullptr && type != '\0';
}

// dBase 7 stores integers and doubles big-endian with the sign bit flipped, so that they sort
// as bytes.
qint32 level7Integer(const uchar *bytes)
{
    // Flipping the top bit undoes the stored offset: bytes 80 00 00 05 give 5, and 7F FF FF FF
    // give -1.
    return static_cast<qint32>(qFromBigEndian<quint32>(bytes) ^ 0x80000000u);
}

double level7Double(const uchar *bytes)
{
    quint64 bits = qFromBigEndian<quint64>(bytes);
    // A positive value was stored with its sign bit set, so clearing the bit restores it; a
    // negative value was stored with every bit inverted, so inverting again restores it. For
    // example, stored 0xBFF0000000000000 gives 1.0.
    bits = (bits & 0x8000000000000000ull) ? (bits ^ 0x8000000000000000ull) : ~bits;
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

QString julianDateTime(qint32 julianDay, qint32 milliseconds)
{
    // Day 0 or less, or a day QDate rejects, means no date. A time of 0 ms, or of a whole day or
    // more, gives the date alone; any other time gives the date and HH:mm:ss.
    if (julianDay <= 0)
        return {};
    const QDate date = QDate::fromJulianDay(julianDay);
    if (!date.isValid())
        return {};
    if (milliseconds <= 0 || milliseconds >= 86400000)
        return date.toString(Qt::ISODate);
    const QTime time = QTime::fromMSecsSinceStartOfDay(milliseconds);
    return date.toString(Qt::ISODate) + QLatin1Char(' ') + time.toString(QStringLiteral("HH:mm:ss"));
}

QString trimmedAscii(const char *data, int length)
{
    // Numbers and dates are stored as ASCII digits, so Latin-1 decoding is enough; spaces on both
    // sides are trimmed.
    return QString::fromLatin1(data, length).trimmed();
}

} // namespace

// Maps the header's language byte to a codec name. A byte not listed, including 0, gives an empty
// name, which chooseCharacterSet treats as a header that names no character set.
QByteArray DbfReader::codecForLanguageDriver(quint8 driver)
{
    switch (driver) {
    case 0x01:
    case 0x09:
    case 0x0B:
    case 0x0D:
    case 0x0F:
    case 0x11:
    case 0x15:
    case 0x18:
    case 0x19:
    case 0x1B:
        return "IBM437";
    case 0x02:
    case 0x0A:
    case 0x0E:
    case 0x10:
    case 0x12:
    case 0x14:
    case 0x16:
    case 0x1A:
    case 0x1D:
    case 0x25:
    case 0x37:
        return "IBM850";
    case 0x03:
    case 0x57:
    case 0x58:
    case 0x59:
        return "windows-1252";
    case 0x08:
    case 0x17:
    case 0x66:
        return "IBM865";
    case 0x1C:
        return "IBM863";
    case 0x1F:
    case 0x22:
    case 0x23:
    case 0x40:
    case 0x64:
        return "IBM852";
    case 0x24:
        return "IBM860";
    case 0x26:
    case 0x65:
        return "IBM866";
    case 0x67:
        return "IBM861";
    case 0x6A:
        return "IBM737";
    case 0x6B:
        return "IBM857";
    case 0x13:
    case 0x7B:
        return "Shift_JIS";
    case 0x4D:
    case 0x7A:
        return "GBK";
    case 0x4E:
    case 0x79:
        return "windows-949";
    case 0x4F:
    case 0x78:
        return "Big5";
    case 0x50:
    case 0x7C:
        return "windows-874";
    case 0x7D:
        return "windows-1255";
    case 0x7E:
        return "windows-1256";
    case 0xC8:
        return "windows-1250";
    case 0xC9:
        return "windows-1251";
    case 0xCA:
        return "windows-1254";
    case 0xCB:
        return "windows-1253";
    case 0xCC:
        return "windows-1257";
    case 0x04:
        return "macintosh";
    default:
        return {};
    }
}

bool DbfReader::open(const SourceOptions &options)
{
    m_fileName = options.fileName;
    // Error, notes and window are reset before any check, so a failure reports only this file.
    m_error = {};
    m_notes.clear();
    m_window = RowWindow(options);
    // checkFile fills m_error itself, so false is returned without calling fail().
    if (!SourceRows::checkFile(m_fileName, m_error))
        return false;
    m_file.setFileName(m_fileName);
    if (!m_file.open(QIODevice::ReadOnly))
        return fail(Kind::CannotOpen, m_fileName, m_file.errorString());
    if (!readHeader())
        return false;

    // A character set the caller names overrides the header. Only a header that named none is
    // tested for UTF-8; otherwise the header's choice stands.
    if (!options.encoding.isEmpty()) {
        if (!TextCodecs::isKnown(options.encoding))
            return fail(Kind::Unsupported, m_fileName,
                QStringLiteral("the character set %1 is not known").arg(QString::fromLatin1(options.encoding)));
        m_codec = options.encoding;
    } else if (m_unmarked && textLooksLikeUtf8()) {
        // Programs that write UTF-8 tables leave the language byte empty.
        m_codec = "UTF-8";
    }
    m_titles.clear();
    // Names are decoded only now that the character set is final; an empty name gets a generated
    // title for its position.
    for (const QByteArray &name : m_fieldNames) {
        const QString title = TextCodecs::decode(name, m_codec).trimmed();
        m_titles.append(title.isEmpty() ? SourceColumns::generatedTitle(m_titles.size()) : title);
    }
    // A missing or damaged memo file only adds a note; open() still succeeds.
    openMemoFile();
    return true;
}

bool DbfReader::textLooksLikeUtf8()
{
    // The names and the character fields of the first records, as much as a glance needs.
    constexpr qint64 Budget = 1024 * 1024;
    // multiByte stays false until a valid sequence of two or more bytes is seen, so pure ASCII
    // text is not called UTF-8 and the Windows-1252 default stays.
    bool multiByte = false;
    auto check = [&multiByte](QByteArrayView bytes, bool mayBeCut) {
        qsizetype i = 0;
        while (i < bytes.size()) {
            const auto lead = quint8(bytes[i]);
            // The lead byte gives the sequence length: C2–DF give two bytes, E0–EF three and F0–F4
            // four. C0, C1, F5 and above, and stray continuation bytes give 0, which ends the
            // test.
            const int length = lead < 0x80              ? 1
                : (lead & 0xE0) == 0xC0 && lead >= 0xC2 ? 2
                : (lead & 0xF0) == 0xE0                 ? 3
                : (lead & 0xF8) == 0xF0 && lead <= 0xF4 ? 4
                                                        : 0;
            if (length == 0)
                return false;
            if (i + length > bytes.size())
                return mayBeCut; // a writer that cuts by bytes may end a full field mid-character
            for (int k = 1; k < length; ++k)
                if ((quint8(bytes[i + k]) & 0xC0) != 0x80)
                    return false;
            // The decoder also rejects overlong and surrogate forms that the bit patterns alone
            // let through, such as E0 80 80.
            if (length > 1) {
                QStringDecoder decoder(QStringDecoder::Utf8);
                const QString one = decoder.decode(bytes.sliced(i, length));
                if (decoder.hasError() || one.contains(QChar::ReplacementCharacter))
                    return false;
                multiByte = true;
            }
            i += length;
        }
        return true;
    };
    for (const QByteArray &name : m_fieldNames)
        if (!check(name, false))
            return false;
    // The position just after the header is saved and restored, so this glance does not move where
    // readRow starts.
    const qint64 start = m_file.pos();
    QByteArray record(m_recordSize, '\0');
    qint64 seen = 0;
    bool valid = true;
    // Records are read up to the budget; a short read ends the glance without failing.
    for (quint32 r = 0; valid && r < m_recordCount && seen < Budget; ++r) {
        if (m_file.read(record.data(), m_recordSize) != m_recordSize)
            break;
        seen += m_recordSize;
        for (const Field &field : m_fields) {
            if (field.type != 'C' && field.type != 'V')
                continue;
            // The +1 skips the deletion flag at the start of each record.
            const char *data = record.constData() + 1 + field.offset;
            int length = field.length;
            // Trailing spaces and NULs are padding. A field filled to its full length may end in
            // the middle of a character, which check then accepts.
            while (length > 0 && (data[length - 1] == ' ' || data[length - 1] == '\0'))
                --length;
            if (!check(QByteArrayView(data, length), length == field.length)) {
                valid = false;
                break;
            }
        }
    }
    m_file.seek(start);
    return valid && multiByte;
}

bool DbfReader::readHeader()
{
    const qint64 fileSize = m_file.size();
    const QByteArray lead = m_file.read(32);
    // An empty file is reported before its first byte is tested as a version.
    if (lead.isEmpty())
        return fail(Kind::Empty, m_fileName, QStringLiteral("the file is empty"));
    m_version = static_cast<quint8>(lead[0]);
    if (!isKnownVersion(m_version))
        return fail(Kind::Malformed, m_fileName, QStringLiteral("this is not a dBase table"));
    if (lead.size() < 32)
        return fail(Kind::Truncated, m_fileName, QStringLiteral("the file ends inside the table's header"));

    const auto *bytes = reinterpret_cast<const uchar *>(lead.constData());
    // Low three bits equal to 4 mark dBase 7 (04 and 8C among the accepted versions), whose
    // descriptors start at byte 68 and are 48 bytes long.
    m_level7 = (m_version & 0x07) == 0x04;
    m_visualFoxPro = isVisualFoxPro(m_version);
    m_recordCount = qFromLittleEndian<quint32>(bytes + 4);
    m_headerSize = qFromLittleEndian<quint16>(bytes + 8);
    m_recordSize = qFromLittleEndian<quint16>(bytes + 10);
    const int fieldsStart = m_level7 ? 68 : 32;
    const int descriptorSize = m_level7 ? 48 : 32;
    // The header must have room for at least one descriptor, and a record must hold its flag byte
    // and at least one byte of data.
    if (m_headerSize < fieldsStart + descriptorSize || m_recordSize < 2)
        return fail(Kind::Malformed, m_fileName, QStringLiteral("the table's header is damaged"));
    if (m_headerSize > fileSize)
        return fail(Kind::Truncated, m_fileName, QStringLiteral("the file ends inside the table's header"));

    // The whole header is read again from its start so that descriptor offsets index it directly.
    m_file.seek(0);
    const QByteArray header = m_file.read(m_headerSize);
    if (header.size() != m_headerSize)
        return fail(Kind::Truncated, m_fileName, QStringLiteral("the file ends inside the table's header"));

    // Byte 29 of the header is the language byte.
    chooseCharacterSet(bytes[29], header);
    std::vector<Descriptor> descriptors;
    if (!readDescriptors(header, fieldsStart, descriptorSize, descriptors) || !layOutFields(descriptors))
        return false;

    // Header size plus count times record size must fit in the file. For example a 97-byte header
    // with 10 records of 20 bytes needs 297 bytes; bytes beyond that are allowed.
    const qint64 needed = qint64(m_headerSize) + qint64(m_recordCount) * m_recordSize;
    if (needed > fileSize)
        return fail(Kind::Truncated, m_fileName,
            QStringLiteral("the file ends before its last record (%1 records are announced)").arg(m_recordCount));
    m_record.resize(m_recordSize);
    // Leaves the file at the first record, where readRow starts.
    return m_file.seek(m_headerSize) || fail(Kind::CannotOpen, m_fileName, m_file.errorString());
}

void DbfReader::chooseCharacterSet(quint8 languageDriver, const QByteArray &header)
{
    m_codec = codecForLanguageDriver(languageDriver);
    if (m_codec.isEmpty() && m_level7) {
        // dBase 7 names its driver in the header instead ("DBWINUS0", "DB437US0", ...).
        const QByteArray driverName = header.mid(32, 32).toUpper();
        if (driverName.contains("437"))
            m_codec = "IBM437";
        else if (driverName.contains("850"))
            m_codec = "IBM850";
    }
    // m_unmarked records that the header named no character set, before the default fills it in;
    // open() uses it to allow the UTF-8 guess.
    m_unmarked = m_codec.isEmpty();
    if (m_codec.isEmpty())
        m_codec = "windows-1252";
    // A mapped name the platform cannot decode adds a note and falls back as well, but leaves
    // m_unmarked false.
    if (!TextCodecs::isKnown(m_codec)) {
        note(m_fileName,
            QStringLiteral("the table's character set %1 is not available here; its text is read as Windows-1252")
                .arg(QString::fromLatin1(m_codec)));
        m_codec = "windows-1252";
    }
}

bool DbfReader::readDescriptors(
    const QByteArray &header, int fieldsStart, int descriptorSize, std::vector<Descriptor> &descriptors)
{
    // Descriptors follow one another until the 0x0D terminator, or until the next one would pass
    // the header's end.
    for (int at = fieldsStart; at + descriptorSize <= m_headerSize && header[at] != '\x0D'; at += descriptorSize) {
        const char *d = header.constData() + at;
        const int nameLength = m_level7 ? 32 : 11;
        // The name is cut at its first NUL within the name area.
        const QByteArray name(d, qstrnlen(d, nameLength));
        const int typeAt = m_level7 ? 32 : 11;
        const int lengthAt = m_level7 ? 33 : 16;
        // Length and decimal count are single unsigned bytes, so a field is at most 255 bytes long
        // unless the wide-character rule in layOutFields applies.
        Descriptor field{name, d[typeAt], static_cast<uchar>(d[lengthAt]), static_cast<uchar>(d[lengthAt + 1]),
            // Visual FoxPro marks its own columns (the null flags) as system columns.
            m_visualFoxPro && (static_cast<uchar>(d[18]) & 0x01)};
        // An unknown type stops open(), since its width and meaning cannot be judged.
        if (!isKnownType(field.type))
            return fail(Kind::Unsupported, m_fileName,
                QStringLiteral("the field %1 has a type (%2) that cannot be read")
                    .arg(TextCodecs::decode(name, m_codec), QString::fromLatin1(QByteArray(1, field.type).toHex())));
        descriptors.push_back(field);
    }
    if (descriptors.empty())
        return fail(Kind::Malformed, m_fileName, QStringLiteral("the table has no fields"));
    return true;
}

bool DbfReader::layOutFields(const std::vector<Descriptor> &descriptors)
{
    // Clipper and FoxPro keep the high byte of a long character field's length in its decimal
    // count; take it so only when the plain lengths do not fill the record.
    auto recordLength = [&](bool wideCharacters) {
        // The total starts at 1 for the deletion flag.
        int total = 1;
        for (const Descriptor &field : descriptors)
            total += field.length + (wideCharacters && field.type == 'C' ? field.decimals * 256 : 0);
        return total;
    };
    bool wideCharacters = false;
    // For example a C field with length 0x2C and decimals 1 is 44 bytes plain but 300 wide. Wide
    // is taken only when the plain sum misses the record size and the wide sum meets it exactly.
    if (recordLength(false) != m_recordSize) {
        if (recordLength(true) != m_recordSize)
            return fail(Kind::Malformed, m_fileName, QStringLiteral("the fields do not add up to the record size"));
        wideCharacters = true;
    }

    int offset = 0;
    for (const Descriptor &descriptor : descriptors) {
        Field field;
        field.type = descriptor.type;
        field.offset = offset;
        field.length = descriptor.length;
        field.decimals = descriptor.decimals;
        // A wide field's decimal count has been used as length, so it is reset to 0.
        if (wideCharacters && field.type == 'C') {
            field.length += field.decimals * 256;
            field.decimals = 0;
        }
        offset += field.length;
        const int required = fixedLength(field.type, m_level7, m_visualFoxPro);
        // A zero length is refused for every type, and a type with a fixed width must have exactly
        // that width.
        if (field.length == 0 || (required != 0 && field.length != required))
            return fail(Kind::Malformed, m_fileName,
                QStringLiteral("the field %1 has a length that its type does not allow")
                    .arg(TextCodecs::decode(descriptor.name, m_codec)));
        // A hidden system column keeps its place in the record, so later offsets stay right. Its
        // type becomes '0', which readRow skips and which gets no title.
        if (descriptor.hidden)
            field.type = '0';
        m_fields.push_back(field);
        if (!descriptor.hidden)
            m_fieldNames.push_back(descriptor.name); // decoded once the character set is settled
    }
    return true;
}

void DbfReader::openMemoFile()
{
    bool hasMemos = false;
    for (const Field &field : m_fields)
        hasMemos = hasMemos || isMemoType(field.type, m_visualFoxPro);
    if (!hasMemos)
        return;

    const QFileInfo table(m_fileName);
    const QDir folder = table.dir();
    const QString base = table.completeBaseName();
    const QStringList extensions = usesFptMemos(m_version) ? QStringList{QStringLiteral("fpt"), QStringLiteral("dbt")}
                                                           : QStringList{QStringLiteral("dbt"), QStringLiteral("fpt")};
    // The memo file's name differs from the table's only by its extension, in either case.
    QString memoPath;
    // The folder is listed rather than a path built: an entry must match the table's base name
    // exactly, while its extension is compared ignoring case.
    const QStringList entries = folder.entryList(QDir::Files);
    for (const QString &extension : extensions) {
        for (const QString &entry : entries) {
            const QFileInfo candidate(entry);
            if (candidate.completeBaseName() == base
                && candidate.suffix().compare(extension, Qt::CaseInsensitive) == 0) {
                memoPath = folder.filePath(entry);
                break;
            }
        }
        if (!memoPath.isEmpty())
            break;
    }
    if (memoPath.isEmpty()) {
        // The note names the extension looked for first.
        note(m_fileName,
            QStringLiteral("the memo file (.%1) is missing; memo fields are read as empty").arg(extensions.first()));
        return;
    }
    // A .fpt file is read as FoxPro, and a .dbt beside a 03 or 83 table as dBase III. Any other
    // .dbt is read as dBase IV, whose reader falls back to plain text when a block lacks the dBase
    // IV mark.
    DbfMemoFile::Layout layout = DbfMemoFile::Layout::DBase4;
    if (memoPath.endsWith(QLatin1String("fpt"), Qt::CaseInsensitive))
        layout = DbfMemoFile::Layout::FoxPro;
    else if (m_version == 0x83 || m_version == 0x03)
        layout = DbfMemoFile::Layout::DBase3;
    m_memo = std::make_unique<DbfMemoFile>();
    // A memo file that will not open is dropped after a note, and memo fields then read as empty.
    if (!m_memo->open(memoPath, layout)) {
        note(memoPath, m_memo->problem() + QStringLiteral("; memo fields are read as empty"));
        m_memo.reset();
    }
}

bool DbfReader::readRow(QStringList &values)
{
    values.clear();
    // Once fail() has set m_error, no more rows are read.
    if (m_error)
        return false;
    // m_recordsRead counts deleted and skipped records too, so reading ends at the header's count.
    while (m_recordsRead < m_recordCount) {
        if (m_window.done())
            return false;
        const qint64 got = m_file.read(m_record.data(), m_recordSize);
        ++m_recordsRead;
        if (got != m_recordSize)
            return fail(
                Kind::Truncated, m_fileName, QStringLiteral("the file ends inside record %1").arg(m_recordsRead));
        // The first byte of a record is its flag: a space marks a live record and '*' a deleted
        // one.
        const char flag = m_record[0];
        if (flag == '\x1A') // an end-of-file mark before the announced count
            return false;
        if (flag == '*')
            continue; // deleted
        // Any other flag stops reading with an error naming the record's number.
        if (flag != ' ')
            return fail(Kind::Malformed, m_fileName, QStringLiteral("record %1 is damaged").arg(m_recordsRead));
        // The window counts only live records, never deleted ones.
        if (!m_window.take())
            continue;
        values.reserve(m_titles.size());
        // Hidden '0' fields are left out, so the values line up with the titles.
        for (const Field &field : m_fields)
            if (field.type != '0')
                values.append(valueText(field, m_record.constData() + 1 + field.offset));
        return true;
    }
    return false;
}

QString DbfReader::valueText(const Field &field, const char *data)
{
    const auto *bytes = reinterpret_cast<const uchar *>(data);
    switch (field.type) {
    case 'C':
    case 'V': {
        int length = field.length;
        while (length > 0 && (data[length - 1] == ' ' || data[length - 1] == '\0'))
            --length;
        return TextCodecs::decode(QByteArrayView(data, length), m_codec);
    }
    case 'N':
    case 'F':
        // N and F values are kept as the stored digits, trimmed, without being parsed.
        return trimmedAscii(data, field.length);
    case 'D': {
        const QString text = trimmedAscii(data, field.length);
        // Blank or all-zero dates give an empty value; a date QDate rejects is returned as stored.
        if (text.isEmpty() || text == QLatin1String("00000000"))
            return {};
        const QDate date = QDate::fromString(text, QStringLiteral("yyyyMMdd"));
        return date.isValid() ? date.toString(Qt::ISODate) : text;
    }
    case 'L':
        // An L field is one byte; '?', a space or any other unlisted byte gives an empty value.
        switch (data[0]) {
        case 'T':
        case 't':
        case 'Y':
        case 'y':
            return QStringLiteral("True");
        case 'F':
        case 'f':
        case 'N':
        case 'n':
            return QStringLiteral("False");
        default:
            return {};
        }
    case 'I':
    case '+':
        // Integer and auto-increment fields are little-endian, except in dBase 7, which uses its
        // sort-ordered form.
        return QString::number(m_level7 ? level7Integer(bytes) : qFromLittleEndian<qint32>(bytes));
    case 'O':
        return numberText(level7Double(bytes));
    case 'B':
        if (m_visualFoxPro) {
            double value;
            std::memcpy(&value, data, sizeof value);
            return numberText(value);
        }
        return memoText(field, data);
    case 'Y': {
        // Currency is a 64-bit count of ten-thousandths: 123450000 gives 12345.
        const qint64 units = qFromLittleEndian<qint64>(bytes);
        return numberText(double(units) / 10000.0);
    }
    case 'T':
        // A T field holds a Julian day number followed by milliseconds since midnight, both
        // little-endian.
        return julianDateTime(qFromLittleEndian<qint32>(bytes), qFromLittleEndian<qint32>(bytes + 4));
    case '@': {
        // Milliseconds since the start of 1 January 1 (counted from the day before it).
        const double milliseconds = level7Double(bytes);
        // The negated test also catches NaN, so NaN, values of one day or less, and values beyond
        // 4e14 are all read as empty.
        if (!(milliseconds > 86400000.0) || milliseconds > 4e14)
            return {};
        const auto whole = static_cast<qint64>(milliseconds);
        // For example 2 × 86400000 ms gives 1 January 1's Julian day plus 2 − 1, which is the day
        // after 1 January 1, at 00:00.
        const qint64 julianDay = QDate(1, 1, 1).toJulianDay() + whole / 86400000 - 1;
        return julianDateTime(static_cast<qint32>(julianDay), static_cast<qint32>(whole % 86400000));
    }
    case 'M':
    case 'G':
    case 'P':
        return memoText(field, data);
    default:
        return {};
    }
}

QString DbfReader::memoText(const Field &field, const char *data)
{
    quint32 block = 0;
    // A 4-byte memo field holds the block number as a little-endian integer. A wider one holds it
    // as text, so "        12" gives block 12 and blanks give no memo.
    if (field.length == 4) {
        block = qFromLittleEndian<quint32>(reinterpret_cast<const uchar *>(data));
    } else {
        const QString text = trimmedAscii(data, field.length);
        if (text.isEmpty())
            return {};
        bool ok = false;
        block = text.toUInt(&ok);
        if (!ok) {
            note(m_fileName, QStringLiteral("some memo references are damaged; those memos are read as empty"));
            return {};
        }
    }
    // A block number is worked out for every memo type, but only M fields are fetched, and only
    // when a memo file is open; G, P and binary B memos read as empty.
    if (block == 0 || !m_memo || field.type != 'M')
        return {};
    QByteArray bytes;
    if (!m_memo->read(block, bytes)) {
        note(m_memo->path(), m_memo->problem() + QStringLiteral("; such memos are read as empty"));
        return {};
    }
    // End marks and NULs left at the tail of a memo are cut before decoding.
    while (bytes.endsWith('\x1A') || bytes.endsWith('\0'))
        bytes.chop(1);
    return TextCodecs::decode(bytes, m_codec);
}

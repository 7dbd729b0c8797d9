/*
 * Implements SourceReader for Paradox tables. open runs SourceRows::checkFile and
 * ParadoxLayout::checkTable before the library sees the file, picks a codec, builds titles from
 * the field names, then opens the table through the library and, when the table has memo fields,
 * the memo file through MemoFile. readRow fetches records by number into m_record, lets RowWindow
 * choose which to return, and converts each field with fieldText. Four-byte numbers and long memos
 * are read by this code itself. Problems that do not stop reading become notes, and such values
 * come out empty.
 */
#include "ParadoxReader.h"

#include "platform/TextCodecs.h"

#include "NumberText.h"
#include "ParadoxLayout.h"
#include "SourceRows.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QtEndian>
#include <QTime>

// The library's header declares its functions without C linkage.
extern "C" {
#include <paradox.h>
}

#include <cstdio>
#include <optional>

namespace {

using Kind = FormatError::Kind;

// Paradox counts days from 1 January of year 1; the library converts from the serial day
// number that starts 4713 BC.
constexpr long SerialDayOfYearOne = 1721425;

// Names for a code page, such as 1251 → "windows-1251" or 866 → "IBM866". open checks whether a
// name is known and falls back if not.
QByteArray codecForCodePage(int codePage)
{
    switch (codePage) {
    case 0:
        return "IBM437"; // Paradox 3 and earlier: the DOS code page
    case 437:
        return "IBM437";
    case 850:
        return "IBM850";
    case 1252:
        return "windows-1252";
    default:
        if (codePage >= 1250 && codePage <= 1258)
            return "windows-" + QByteArray::number(codePage);
        return "IBM" + QByteArray::number(codePage);
    }
}

// A 4-byte whole number as Paradox keeps it: big-endian with the sign bit flipped, and all four
// bytes zero for an empty field. Read here, not through the library, whose reader takes a C long's
// width on 64-bit systems and so reads past the field: an empty number came out as -2147483648.
std::optional<qint32> wholeNumber(const char *data, int length)
{
    // checkFields already makes date, long, time and autoinc fields 4 bytes long.
    if (length != 4)
        return std::nullopt;
    const auto *bytes = reinterpret_cast<const unsigned char *>(data);
    if ((bytes[0] | bytes[1] | bytes[2] | bytes[3]) == 0)
        return std::nullopt;
    const quint32 stored = (quint32(bytes[0]) << 24) | (quint32(bytes[1]) << 16) | (quint32(bytes[2]) << 8) | bytes[3];
    // Flipping the sign bit decodes the value: bytes 80 00 00 05 give 5, and 7F FF FF FF give -1.
    return qint32(stored ^ 0x80000000u);
}

QString isoDate(long days)
{
    int year = 0, month = 0, day = 0;
    PX_SdnToGregorian(days + SerialDayOfYearOne, &year, &month, &day);
    const QDate date(year, month, day);
    // A day the conversion turns into no real date gives empty text.
    return date.isValid() ? date.toString(Qt::ISODate) : QString();
}

class ParadoxReader : public SourceReader
{
public:
    ~ParadoxReader() override { close(); }

    bool open(const SourceOptions &options) override;
    QStringList columnTitles() const override { return m_titles; }
    bool readRow(QStringList &values) override;

private:
    // The library calls this with the `this` pointer given to PX_new3 as user data. Only the last
    // message is kept; open puts it into its error.
    static void onLibraryError(pxdoc_t *, int, const char *message, void *data)
    {
        static_cast<ParadoxReader *>(data)->m_libraryMessage = QString::fromLocal8Bit(message);
    }
    void close();
    void openMemoFile();
    QString fieldText(const ParadoxLayout::Field &field, char *data);
    QString memoText(char *data, int length);
    void memoProblem(const QString &problem);

    QString m_fileName;
    QByteArray m_codec;
    ParadoxLayout::Table m_table;
    QStringList m_titles;
    std::FILE *m_stream = nullptr;
    pxdoc_t *m_doc = nullptr;
    std::unique_ptr<ParadoxLayout::MemoFile> m_memo;
    bool m_memoFileRefused = false;
    QByteArray m_record;
    quint32 m_next = 0;
    RowWindow m_window;
    QString m_libraryMessage;
};

void ParadoxReader::close()
{
    // The document is deleted before the stream it was opened on is closed.
    if (m_doc)
        PX_delete(m_doc);
    m_doc = nullptr;
    if (m_stream)
        std::fclose(m_stream);
    m_stream = nullptr;
    // Clears the memo state too, so that a later open looks for the memo file afresh.
    m_memo.reset();
    m_memoFileRefused = false;
}

bool ParadoxReader::open(const SourceOptions &options)
{
    close();
    m_fileName = options.fileName;
    m_error = {};
    m_notes.clear();
    m_titles.clear();
    m_next = 0;
    m_window = RowWindow(options);
    if (!SourceRows::checkFile(m_fileName, m_error))
        return false;
    if (!ParadoxLayout::checkTable(m_fileName, m_table, m_error))
        return false;

    // An encoding given in the options wins over the table's code page. If that encoding is
    // unknown, open fails; if the one taken from the code page is unknown, a note is added and
    // Windows-1252 is used.
    m_codec = options.encoding.isEmpty() ? codecForCodePage(m_table.codePage) : options.encoding;
    if (!TextCodecs::isKnown(m_codec)) {
        if (!options.encoding.isEmpty())
            return fail(Kind::Unsupported, m_fileName,
                QStringLiteral("the character set %1 is not known").arg(QString::fromLatin1(options.encoding)));
        note(m_fileName,
            QStringLiteral("the table's code page %1 is not available here; its text is read as Windows-1252")
                .arg(m_table.codePage));
        m_codec = "windows-1252";
    }
    for (const ParadoxLayout::Field &field : m_table.fields) {
        const QString title = TextCodecs::decode(field.name, m_codec).trimmed();
        // A blank name gets a generated title from its position; m_titles.size() is that column's
        // index.
        m_titles.append(title.isEmpty() ? SourceColumns::generatedTitle(m_titles.size()) : title);
    }

    // encodeName gives fopen the file name in the system's file-name bytes.
    m_stream = std::fopen(QFile::encodeName(m_fileName).constData(), "rb");
    if (!m_stream)
        return fail(Kind::CannotOpen, m_fileName, QStringLiteral("the file cannot be opened"));
    m_doc = PX_new3(&ParadoxReader::onLibraryError, nullptr, nullptr, nullptr, this);
    if (!m_doc || PX_open_fp(m_doc, m_stream) < 0) {
        const QString why = m_libraryMessage;
        close();
        return fail(Kind::Malformed, m_fileName,
            why.isEmpty() ? QStringLiteral("the table cannot be read")
                          : QStringLiteral("the table cannot be read (%1)").arg(why));
    }
    // Sized to the checked record size, which equals the sum of field lengths, so the offsets in
    // readRow stay inside it.
    m_record.resize(m_table.recordSize);
    openMemoFile();
    return true;
}

void ParadoxReader::openMemoFile()
{
    bool hasMemos = false;
    for (const ParadoxLayout::Field &field : m_table.fields)
        hasMemos = hasMemos || field.type == pxfMemoBLOb || field.type == pxfFmtMemoBLOb;
    if (!hasMemos)
        return;
    const QFileInfo table(m_fileName);
    QString memoPath;
    const QStringList entries = table.dir().entryList(QDir::Files);
    for (const QString &entry : entries) {
        const QFileInfo candidate(entry);
        // The base name must match exactly, but the "mb" suffix may be in any case, so "orders.db"
        // finds "orders.MB". If several files match, the last one listed is used.
        if (candidate.completeBaseName() == table.completeBaseName()
            && candidate.suffix().compare(QLatin1String("mb"), Qt::CaseInsensitive) == 0)
            memoPath = table.dir().filePath(entry);
    }
    if (memoPath.isEmpty()) {
        // Short memos live in the record itself; only the longer ones need the file.
        return;
    }
    // The memo file is not handed to the library: its reading of the memo file's header
    // overruns a buffer on the stack even for files it wrote itself. Each memo's pointer is
    // checked against the memo file here and its bytes read from the place the check found.
    m_memo = std::make_unique<ParadoxLayout::MemoFile>();
    if (!m_memo->open(memoPath)) {
        note(memoPath, m_memo->problem() + QStringLiteral("; memos longer than their field are read as empty"));
        m_memo.reset();
        // Remembered so that memoText does not add a second note about a missing file after this
        // one.
        m_memoFileRefused = true;
    }
}

void ParadoxReader::memoProblem(const QString &problem)
{
    note(m_memo ? m_memo->path() : m_fileName, problem + QStringLiteral("; such memos are read as empty"));
}

bool ParadoxReader::readRow(QStringList &values)
{
    values.clear();
    if (m_error || !m_doc)
        return false;
    while (m_next < m_table.recordCount && !m_window.done()) {
        // m_next advances before the read, so a record that fails is not tried again. Record
        // numbers go to the library 0-based and into messages 1-based.
        const int recordNumber = static_cast<int>(m_next++);
        if (!PX_get_record(m_doc, recordNumber, m_record.data()))
            return fail(Kind::Malformed, m_fileName, QStringLiteral("record %1 cannot be read").arg(recordNumber + 1));
        // Records outside the window are still read, then skipped.
        if (!m_window.take())
            continue;
        int offset = 0;
        values.reserve(m_table.fields.size());
        for (const ParadoxLayout::Field &field : m_table.fields) {
            values.append(fieldText(field, m_record.data() + offset));
            offset += field.length;
        }
        return true;
    }
    return false;
}

QString ParadoxReader::fieldText(const ParadoxLayout::Field &field, char *data)
{
    switch (field.type) {
    case pxfAlpha: {
        char *value = nullptr;
        // A result of zero or less, or no string, gives empty text.
        if (PX_get_data_alpha(m_doc, data, field.length, &value) <= 0 || !value)
            return {};
        // The field is filled with NULs after the value, so spaces at its ends are the value's own.
        const QString text = TextCodecs::decode(QByteArrayView(value, qstrnlen(value, field.length)), m_codec);
        m_doc->free(m_doc, value);
        return text;
    }
    case pxfDate: {
        const std::optional<qint32> days = wholeNumber(data, field.length);
        return days ? isoDate(*days) : QString();
    }
    case pxfShort: {
        short value = 0;
        return PX_get_data_short(m_doc, data, field.length, &value) > 0 ? QString::number(value) : QString();
    }
    case pxfLong:
    case pxfAutoInc: {
        const std::optional<qint32> value = wholeNumber(data, field.length);
        return value ? QString::number(*value) : QString();
    }
    case pxfCurrency:
    case pxfNumber: {
        double value = 0;
        return PX_get_data_double(m_doc, data, field.length, &value) > 0 ? numberText(value) : QString();
    }
    case pxfLogical: {
        char value = 0;
        if (PX_get_data_byte(m_doc, data, field.length, &value) <= 0)
            return {};
        return value ? QStringLiteral("True") : QStringLiteral("False");
    }
    case pxfTime: {
        const std::optional<qint32> milliseconds = wholeNumber(data, field.length);
        // Milliseconds since midnight, below one day's 86400000: 45296000 gives 12:34:56.
        if (!milliseconds || *milliseconds < 0 || *milliseconds >= 86400000)
            return {};
        return QTime::fromMSecsSinceStartOfDay(*milliseconds).toString(QStringLiteral("HH:mm:ss"));
    }
    case pxfTimestamp: {
        double milliseconds = 0;
        // The !(x > 0) test also refuses NaN. The 4e14 limit keeps the day count and the
        // millisecond remainder inside long and int.
        if (PX_get_data_double(m_doc, data, field.length, &milliseconds) <= 0 || !(milliseconds > 0)
            || milliseconds > 4e14)
            return {};
        const auto whole = static_cast<qint64>(milliseconds);
        const QString date = isoDate(static_cast<long>(whole / 86400000));
        const QString time
            = QTime::fromMSecsSinceStartOfDay(static_cast<int>(whole % 86400000)).toString(QStringLiteral("HH:mm:ss"));
        // A day that gives no date leaves the whole value empty, not just a time.
        return date.isEmpty() ? QString() : date + QLatin1Char(' ') + time;
    }
    case pxfBCD: {
        char *value = nullptr;
        // checkFields has already forced a BCD field's length to 17.
        if (PX_get_data_bcd(m_doc, reinterpret_cast<unsigned char *>(data), field.length, &value) <= 0 || !value)
            return {};
        // The library writes the decimal point of the process's locale.
        QString text = QString::fromLatin1(value).replace(QLatin1Char(','), QLatin1Char('.'));
        m_doc->free(m_doc, value);
        return text;
    }
    case pxfMemoBLOb:
    case pxfFmtMemoBLOb:
        return memoText(data, field.length);
    default:
        return {}; // pictures, OLE objects and raw bytes are not text
    }
}

QString ParadoxReader::memoText(char *data, int length)
{
    // The field holds the memo's first bytes, then a pointer into the memo file: offset and
    // index (4 bytes), length (4 bytes), modification number (2 bytes).
    const int leader = length - 10;
    const qint64 size = qFromLittleEndian<quint32>(reinterpret_cast<const uchar *>(data) + leader + 4);
    // A size of zero means an empty memo.
    if (size == 0)
        return {};
    QByteArray bytes;
    if (size <= leader) {
        bytes = QByteArray(data, size);
    } else {
        if (!m_memo) {
            if (!m_memoFileRefused)
                note(m_fileName,
                    QStringLiteral("the memo file (.mb) is missing; memos longer than their field are read as empty"));
            return {};
        }
        ParadoxLayout::MemoPlace place;
        if (!m_memo->locate(data + leader, place)) {
            memoProblem(m_memo->problem());
            return {};
        }
        // A memo larger than this limit is refused before it is read.
        if (place.size > MaxSourceBytes / 16) {
            memoProblem(QStringLiteral("a memo is too large"));
            return {};
        }
        bytes = m_memo->read(place);
        // A short read from the memo file gives an empty value and a note.
        if (bytes.size() != size) {
            memoProblem(QStringLiteral("a memo cannot be read"));
            return {};
        }
    }
    // Trailing NULs are dropped before decoding.
    while (bytes.endsWith('\0'))
        bytes.chop(1);
    return TextCodecs::decode(bytes, m_codec);
}

} // namespace

// Returns a new reader, not yet opened; open() must succeed before readRow() returns rows.
std::unique_ptr<SourceReader> makeParadoxReader()
{
    return std::make_unique<ParadoxReader>();
}

/*
 * Writes rows as Lotus 1-2-3 or Quattro Pro records into a staged file. begin opens the staging
 * file, writes the begin record and a placeholder range record, and can add a title row. Each
 * writeRow turns its values into integer, number or label records at row d->row. finish appends
 * the end record, rewrites the range record in place, commits the staged file and builds the
 * notice. Calls must come in the order begin, writeRow, finish; every failure goes through stop,
 * which closes the file and releases the staged file.
 */
#include "WorksheetWriter.h"

#include "platform/TextCodecs.h"

#include "StagedFile.h"
#include "WriterText.h"

#include <QDate>
#include <QFile>
#include <QtEndian>

#include <optional>

namespace {

enum Opcode : quint16 {
    Bof = 0x0000,
    Eof = 0x0001,
    Range = 0x0006,
    Integer = 0x000D,
    Number = 0x000E,
    Label = 0x000F,
};

constexpr quint16 LotusVersion = 0x0406;
constexpr quint16 QuattroVersion = 0x5120;
// Cell format bytes: protected, special format; 1 general, 9 the month/day/year date.
constexpr quint8 GeneralFormat = 0xF1;
constexpr quint8 DateFormat = 0xF9;
constexpr quint8 DefaultFormat = 0xFF;

// Gives two little-endian bytes; for example, 0x0406 becomes 06 04.
QByteArray le16(quint16 v)
{
    char b[2];
    qToLittleEndian(v, b);
    return QByteArray(b, 2);
}

// A cell header is 5 bytes: the format byte, then the column, then the row, each of the last two
// little-endian. For example, cellHead(0xF1, 3, 2) gives F1 02 00 03 00.
QByteArray cellHead(quint8 format, quint16 row, quint16 col)
{
    return QByteArray(1, char(format)) + le16(col) + le16(row);
}

} // namespace

// rangeAt is the file offset of the range record, and row is the next row to write. cut counts
// labels that were shortened, and replaced counts values written with replacement characters.
struct WorksheetWriter::State
{
    Flavour flavour;
    TargetOptions options;
    std::unique_ptr<StagedFile> staged;
    QFile file;
    qint64 rangeAt = 0;
    quint32 row = 0;
    int cut = 0;
    qsizetype replaced = 0;

    void drop()
    {
        file.close();
        staged.reset();
    }
};

WorksheetWriter::WorksheetWriter(Flavour flavour) : d(std::make_unique<State>())
{
    d->flavour = flavour;
}

WorksheetWriter::~WorksheetWriter() = default;

// Every failure path ends here, so that no file stays open after an error.
bool WorksheetWriter::stop(FormatError::Kind kind, const QString &what)
{
    d->drop();
    return fail(kind, d->options.fileName, what);
}

bool WorksheetWriter::put(quint16 opcode, const QByteArray &data)
{
    // The length is stored in 16 bits; labels are limited in size, so a record body stays short.
    const QByteArray bytes = le16(opcode) + le16(quint16(data.size())) + data;
    if (!StagedFile::writeFully(d->file, bytes))
        return stop(FormatError::Kind::WriteFailed, d->file.errorString());
    return true;
}

bool WorksheetWriter::begin(const TargetOptions &options)
{
    d->options = options;
    if (options.columns.isEmpty())
        return stop(FormatError::Kind::WriteFailed, QStringLiteral("no columns to write"));
    if (options.columns.size() > MaxColumns)
        return stop(
            FormatError::Kind::TooLarge, QStringLiteral("a worksheet holds at most %1 columns").arg(MaxColumns));
    d->staged = std::make_unique<StagedFile>(options.fileName);
    if (!d->staged->prepare())
        return stop(
            FormatError::Kind::CannotOpen, QStringLiteral("cannot be created: %1").arg(d->staged->errorString()));
    d->file.setFileName(d->staged->stagingPath());
    // The file is opened for reading and writing because finish seeks back to rewrite the range
    // record. Truncate clears anything left at the staging path.
    if (!d->file.open(QIODevice::ReadWrite | QIODevice::Truncate))
        return stop(FormatError::Kind::CannotOpen, QStringLiteral("cannot be created: %1").arg(d->file.errorString()));
    if (!put(Bof, le16(d->flavour == Flavour::Lotus ? LotusVersion : QuattroVersion)))
        return false;
    // The range of used cells is known at the end; finish() fills it in.
    d->rangeAt = d->file.pos();
    // Reserves the 8 bytes of the final range: start column, start row, end column and end row,
    // each 2 bytes. finish rewrites it at the same size, so the records after it do not move.
    if (!put(Range, QByteArray(8, '\0')))
        return false;
    if (options.addTitle) {
        // The titles go in row 0. An empty title writes no cell, and data then starts at row 1.
        for (qsizetype c = 0; c < options.columns.size(); ++c) {
            if (!label(0, quint16(c), options.columns.at(c).title))
                return false;
        }
        d->row = 1;
    }
    return true;
}

bool WorksheetWriter::label(quint16 row, quint16 col, const QString &value)
{
    if (value.isEmpty())
        return true;
    // A label is one line.
    QString text = value;
    text.replace(QLatin1String("\r\n"), QLatin1String(" "))
        .replace(QLatin1Char('\n'), QLatin1Char(' '))
        .replace(QLatin1Char('\r'), QLatin1Char(' '));
    qsizetype badAt = -1;
    // On failure, encode reports the position of the first character code page 850 cannot hold.
    // When replacement is allowed, the text is encoded again with '?' and the value is counted
    // once, however many characters were replaced.
    std::optional<QByteArray> bytes = TextCodecs::encode(text, "IBM850", &badAt);
    if (!bytes && d->options.replaceUnencodable) {
        bytes = TextCodecs::encodeReplacing(text, "IBM850", nullptr);
        ++d->replaced;
    }
    if (!bytes) {
        return stop(FormatError::Kind::WriteFailed,
            QStringLiteral(
                "the value \"%1\" holds the character \"%2\", which a DOS worksheet (code page 850) cannot hold")
                .arg(value.left(60), text.mid(badAt, text.at(badAt).isHighSurrogate() ? 2 : 1)));
    }
    // Code page 850 uses one byte per character, so bytes equal characters. A 300-character value
    // keeps its first 239 and adds one to cut.
    if (bytes->size() > LabelLimit) {
        bytes->truncate(LabelLimit);
        ++d->cut;
    }
    // A NUL would end the label early.
    bytes->replace('\0', ' ');
    // The label's alignment prefix: ' for left-aligned. In a Quattro Pro worksheet a length byte
    // follows it, as the readers of that format expect (LabelLimit keeps it within a byte).
    QByteArray prefix("'");
    if (d->flavour == Flavour::Quattro)
        prefix.append(char(quint8(bytes->size())));
    // The body is the 5-byte head, the prefix, the text and a closing NUL. For example, "ab" in a
    // Lotus file takes 9 bytes.
    return put(Label, cellHead(DefaultFormat, row, col) + prefix + *bytes + '\0');
}

bool WorksheetWriter::writeRow(const QVariantList &values)
{
    if (!d->file.isOpen())
        return stop(FormatError::Kind::WriteFailed, QStringLiteral("the export was not started"));
    // The limit counts the title row, so a titled export holds at most 8191 data rows.
    if (d->row >= quint32(MaxRows))
        return stop(FormatError::Kind::TooLarge,
            QStringLiteral("a worksheet of this format holds at most %1 rows").arg(MaxRows));
    const quint16 row = quint16(d->row);
    // Values beyond the column list are ignored, missing values leave cells blank, and null values
    // write nothing.
    for (qsizetype c = 0; c < d->options.columns.size() && c < values.size(); ++c) {
        const QVariant &value = values.at(c);
        if (value.isNull())
            continue;
        const quint16 col = quint16(c);
        bool ok = true;
        switch (d->options.columns.at(c).kind) {
        case ExportColumn::Kind::Integer: {
            const qlonglong number = value.toLongLong();
            // Values within 16 bits take an integer record. Larger ones, such as 40000, become a
            // number record holding 40000.0.
            if (number >= -32768 && number <= 32767) {
                ok = put(Integer, cellHead(GeneralFormat, row, col) + le16(quint16(qint16(number))));
            } else {
                char b[8];
                qToLittleEndian(double(number), b);
                ok = put(Number, cellHead(GeneralFormat, row, col) + QByteArray(b, 8));
            }
            break;
        }
        case ExportColumn::Kind::Date: {
            const QDate date = value.toDate();
            // An invalid date leaves the cell blank without failing the row.
            if (!date.isValid())
                break;
            // Day 1 is 1 January 1900, with the 29 February 1900 these formats count.
            char b[8];
            // Days are counted from 30 December 1899, so 1 January 2000 becomes 36526.
            qToLittleEndian(double(QDate(1899, 12, 30).daysTo(date)), b);
            ok = put(Number, cellHead(DateFormat, row, col) + QByteArray(b, 8));
            break;
        }
        case ExportColumn::Kind::Text:
        case ExportColumn::Kind::Memo:
            ok = label(row, col, value.toString());
            break;
        }
        if (!ok)
            return false;
    }
    // The row advances even when every value was null, so blank rows keep their place.
    ++d->row;
    return true;
}

bool WorksheetWriter::finish()
{
    if (!d->file.isOpen())
        return stop(FormatError::Kind::WriteFailed, QStringLiteral("the export was not started"));
    if (!put(Eof, {}))
        return false;
    // With no rows written, the range ends at row 0. A title plus 3 rows gives d->row 4 and
    // lastRow 3.
    const quint16 lastRow = quint16(qMax<quint32>(d->row, 1) - 1);
    // The whole record, header included, is written over the placeholder. With 5 columns the range
    // ends at column 4.
    const QByteArray range
        = le16(Range) + le16(8) + le16(0) + le16(0) + le16(quint16(d->options.columns.size() - 1)) + le16(lastRow);
    // Buffered records are flushed before the seek so they reach the file. The rewritten range is
    // flushed too before the file closes and is committed.
    if (!StagedFile::flushFully(d->file) || !d->file.seek(d->rangeAt) || !StagedFile::writeFully(d->file, range)
        || !StagedFile::flushFully(d->file))
        return stop(FormatError::Kind::WriteFailed, d->file.errorString());
    d->file.close();
    if (!d->staged->commit())
        return stop(FormatError::Kind::WriteFailed, d->staged->errorString());
    if (d->cut == 1)
        m_notice = QStringLiteral("%1 value was longer than a label holds (%2 characters) and was cut.")
                       .arg(d->cut)
                       .arg(LabelLimit);
    else if (d->cut > 1)
        m_notice = QStringLiteral("%1 values were longer than a label holds (%2 characters) and were cut.")
                       .arg(d->cut)
                       .arg(LabelLimit);
    // The cut notice and the replaced notice are joined; the result is empty when neither applies.
    m_notice = WriterText::joinNotices(m_notice, WriterText::replacedNotice(d->replaced));
    return true;
}

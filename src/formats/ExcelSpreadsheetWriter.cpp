/*
 * Writes an .xls workbook in three stages through temporary files. begin() checks the columns,
 * prepares the staged target and opens two temporary files. Each writeRow() appends its cell
 * records to the cells file and its texts to the strings file, and starts a new Sheet range when
 * the current one reaches MaxRows. finish() has assemble() write the workbook globals (formats,
 * fonts, sheet list and shared strings) into a third temporary file, streams the globals and then
 * each sheet's records into the compound file's Workbook stream, and commits the staged target.
 * Any failure goes through stop(), which drops every file, so later calls report that the export
 * was not started.
 */
#include "ExcelSpreadsheetWriter.h"

#include "StagedFile.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QTemporaryFile>
#include <QtEndian>

#include <cstring>
#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-stdio.h>
#include <gsf/gsf-utils.h>
#include <initializer_list>

namespace {

// "no room for temporary files", with the system's reason from the first of `files` that
// failed: a full disk must say so.
QString temporaryTrouble(std::initializer_list<const QFileDevice *> files)
{
    for (const QFileDevice *file : files) {
        if (file && file->error() != QFileDevice::NoError)
            return QStringLiteral("no room for temporary files (%1)").arg(file->errorString());
    }
    return QStringLiteral("no room for temporary files");
}

// The first error a gsf output recorded, empty when none did.
QString outputTrouble(std::initializer_list<GsfOutput *> outputs)
{
    for (GsfOutput *output : outputs) {
        // Null outputs are skipped, so an output that failed to be created can be passed in as it
        // is.
        const GError *error = output ? gsf_output_error(output) : nullptr;
        if (error && error->message)
            return QString::fromUtf8(error->message);
    }
    return {};
}

// The most data one record carries; longer data goes on in CONTINUE records.
constexpr int MaxRecordData = 8224;
// The longest text one cell takes; writeString cuts anything longer.
constexpr int MaxCellCharacters = 32767;
// begin refuses more columns than this before any file is made.
constexpr int MaxColumns = 256;

enum Record : quint16 {
    Bof = 0x0809,
    Eof = 0x000A,
    CodePage = 0x0042,
    Window1 = 0x003D,
    DateMode = 0x0022,
    Font = 0x0031,
    Format = 0x041E,
    Xf = 0x00E0,
    Style = 0x0293,
    BoundSheet = 0x0085,
    Sst = 0x00FC,
    Continue = 0x003C,
    ExtSst = 0x00FF,
    ColInfo = 0x007D,
    Dimensions = 0x0200,
    Window2 = 0x023E,
    LabelSst = 0x00FD,
    Number = 0x0203,
};

// The cell formats after the 16 every workbook starts with: the title row's bold text, and dates.
constexpr quint16 DefaultXf = 15;
constexpr quint16 TitleXf = 16;
constexpr quint16 DateXf = 17;
constexpr quint16 DateFormatIndex = 164; // the first number for a format of the workbook's own
constexpr quint16 BoldFont = 6; // the sixth font record: font number 4 is never used

// Builds record data in little-endian order. Each method appends its bytes and returns the
// builder, so fields chain in the order they sit in the record.
class Bytes
{
public:
    Bytes &u8(quint8 v)
    {
        m_data.append(char(v));
        return *this;
    }
    Bytes &u16(quint16 v)
    {
        char b[2];
        qToLittleEndian(v, b);
        m_data.append(b, 2);
        return *this;
    }
    Bytes &u32(quint32 v)
    {
        char b[4];
        qToLittleEndian(v, b);
        m_data.append(b, 4);
        return *this;
    }
    Bytes &f64(double v)
    {
        char b[8];
        qToLittleEndian(v, b);
        m_data.append(b, 8);
        return *this;
    }
    Bytes &raw(const QByteArray &b)
    {
        m_data.append(b);
        return *this;
    }
    const QByteArray &data() const { return m_data; }
    qsizetype size() const { return m_data.size(); }

private:
    QByteArray m_data;
};

// Frames data as one record: a 4-byte header (type, then data length) followed by the data. The
// sheet positions in assemble count this 4-byte overhead for every record.
QByteArray record(quint16 type, const QByteArray &data)
{
    Bytes b;
    b.u16(type).u16(quint16(data.size())).raw(data);
    return b.data();
}

// True when every UTF-16 unit is at most 0xFF. A surrogate pair always fails, so such text is
// stored as UTF-16.
bool fitsLatin1(QStringView text)
{
    for (const QChar c : text) {
        if (c.unicode() > 0xFF)
            return false;
    }
    return true;
}

// Characters as BIFF8 stores them: one byte each when every one fits, otherwise UTF-16LE.
QByteArray characters(QStringView text, bool compressed)
{
    // The compressed form is only correct after fitsLatin1 has returned true. "é" keeps one byte,
    // but a single "€" in a string makes every character of it two bytes.
    if (compressed)
        return text.toLatin1();
    QByteArray out(text.size() * 2, '\0');
    for (qsizetype i = 0; i < text.size(); ++i)
        qToLittleEndian(text.at(i).unicode(), out.data() + 2 * i);
    return out;
}

// A string with a one-byte length (font and sheet names).
QByteArray shortString(const QString &text)
{
    // The one-byte length counts characters. The names given here, "Arial" and "SheetN", are far
    // below 256 characters.
    const bool compressed = fitsLatin1(text);
    return Bytes().u8(quint8(text.size())).u8(compressed ? 0 : 1).raw(characters(text, compressed)).data();
}

// assemble writes five plain fonts and one bold one. They differ only in weight: 700 for bold, 400
// otherwise.
QByteArray fontRecord(bool bold)
{
    Bytes b;
    b.u16(200)
        .u16(0)
        .u16(0x7FFF)
        .u16(bold ? 700 : 400)
        .u16(0)
        .u8(0)
        .u8(0)
        .u8(0)
        .u8(0)
        .raw(shortString(QStringLiteral("Arial")));
    return record(Font, b.data());
}

// font and format are indexes into the font and format records written by assemble. used goes
// unchanged into the last byte of the group.
QByteArray xfRecord(quint16 font, quint16 format, bool style, quint8 used)
{
    Bytes b;
    b.u16(font).u16(format);
    // Locked; a style format has no parent (0xFFF), a cell format takes the Normal style's.
    b.u16(style ? 0xFFF5 : 0x0001);
    b.u8(0x20).u8(0).u8(0).u8(used);
    b.u32(0).u32(0).u16(0x20C0);
    return record(Xf, b.data());
}

// The longest line in characters, with lines split at '\n'. "ab\ncdef" gives 4, and an empty text
// gives 0.
int widestLine(const QString &text)
{
    int widest = 0;
    for (const QStringView line : QStringView(text).split(QLatin1Char('\n')))
        widest = qMax(widest, int(line.size()));
    return widest;
}

// Days since 30 December 1899, the serial number a 1900-based workbook gives a date.
double serial(const QDate &date)
{
    // 1 January 1900 gives 2, and dates before the base give negative numbers.
    return double(QDate(1899, 12, 30).daysTo(date));
}

// Where one worksheet's cell records lie in the cells file, and how many rows the sheet has, the
// title row included. finish copies exactly that byte range.
struct Sheet
{
    qint64 cellsFrom = 0; // in the cell file
    qint64 cellsTo = 0;
    quint32 rows = 0;
};

} // namespace

struct ExcelSpreadsheetWriter::State
{
    TargetOptions options;
    std::unique_ptr<StagedFile> staged;
    std::unique_ptr<QTemporaryFile> cells; // every sheet's cell records, one sheet after the other
    std::unique_ptr<QTemporaryFile> strings; // the string table: per string its length and UTF-16
    // One entry per worksheet; the last entry is the sheet being filled.
    QList<Sheet> sheets;
    // Column widths in characters. They widen as rows are written and become COLINFO records in
    // finish.
    QList<int> widths;
    // The next shared-string index. Every text gets its own entry, so this is also the table's
    // total count.
    quint32 stringCount = 0;
    // How many texts were cut to MaxCellCharacters; the notice reports it.
    int cut = 0;

    // Resetting the temporary files removes them, so nothing of the export stays open afterwards.
    void drop()
    {
        cells.reset();
        strings.reset();
        staged.reset();
    }
};

ExcelSpreadsheetWriter::ExcelSpreadsheetWriter() : d(std::make_unique<State>())
{ }
ExcelSpreadsheetWriter::~ExcelSpreadsheetWriter() = default;

// Every failure path goes through here. Afterwards d->cells is null, so writeRow and finish report
// that the export was not started.
bool ExcelSpreadsheetWriter::stop(FormatError::Kind kind, const QString &what)
{
    d->drop();
    return fail(kind, d->options.fileName, what);
}

bool ExcelSpreadsheetWriter::begin(const TargetOptions &options)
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
    // QTemporaryFile replaces XXXXXX with a unique suffix. The files sit in the system temporary
    // folder and are removed when reset.
    d->cells = std::make_unique<QTemporaryFile>(QDir::temp().filePath(QStringLiteral("pellwick-xls-XXXXXX")));
    d->strings = std::make_unique<QTemporaryFile>(QDir::temp().filePath(QStringLiteral("pellwick-xls-XXXXXX")));
    if (!d->cells->open() || !d->strings->open())
        return stop(FormatError::Kind::WriteFailed, temporaryTrouble({d->cells.get(), d->strings.get()}));
    for (const ExportColumn &column : options.columns) {
        // Date columns start 10 characters wide and others 1. With titles, each column is at least
        // as wide as the widest line of its title.
        int width = column.kind == ExportColumn::Kind::Date ? 10 : 1;
        if (options.addTitle)
            width = qMax(width, widestLine(column.title));
        d->widths.append(width);
    }
    return startSheet();
}

bool ExcelSpreadsheetWriter::startSheet()
{
    // The previous sheet's byte range ends at the current end of the cells file, so the ranges
    // follow each other with no gaps.
    if (!d->sheets.isEmpty())
        d->sheets.last().cellsTo = d->cells->pos();
    Sheet sheet;
    sheet.cellsFrom = d->cells->pos();
    d->sheets.append(sheet);
    if (d->options.addTitle) {
        for (qsizetype c = 0; c < d->options.columns.size(); ++c) {
            // Titles go into row 0 with TitleXf. An empty title writes no cell, but the row still
            // counts, so data starts at row 1.
            if (!writeString(0, quint16(c), d->options.columns.at(c).title, TitleXf))
                return false;
        }
        d->sheets.last().rows = 1;
    }
    return true;
}

bool ExcelSpreadsheetWriter::writeString(quint16 row, quint16 col, QString text, quint16 xf)
{
    // Empty text writes no cell and takes no string index.
    if (text.isEmpty())
        return true;
    // Cutting at 32767 may leave half of a surrogate pair. That high half is dropped, so such a
    // text ends up 32766 characters long.
    if (text.size() > MaxCellCharacters) {
        text.truncate(MaxCellCharacters);
        if (text.back().isHighSurrogate())
            text.chop(1);
        ++d->cut;
    }
    Bytes entry;
    // The strings file always holds UTF-16 with a 4-byte length. Whether a string is stored
    // compressed is decided only when assemble reads it back.
    entry.u32(quint32(text.size())).raw(characters(text, false));
    Bytes cell;
    // A LABELSST record has 10 data bytes (row, column, format, 4-byte string index), 14 with the
    // header. The index is taken before stringCount grows.
    cell.u16(LabelSst).u16(10).u16(row).u16(col).u16(xf).u32(d->stringCount++);
    if (!StagedFile::writeFully(*d->strings, entry.data()) || !StagedFile::writeFully(*d->cells, cell.data()))
        return stop(FormatError::Kind::WriteFailed, temporaryTrouble({d->strings.get(), d->cells.get()}));
    return true;
}

bool ExcelSpreadsheetWriter::writeRow(const QVariantList &values)
{
    if (!d->cells)
        return stop(FormatError::Kind::WriteFailed, QStringLiteral("the export was not started"));
    // rows includes the title row. A sheet that has reached 65536 rows therefore starts a new one,
    // which repeats the titles when there are any.
    if (d->sheets.last().rows >= quint32(MaxRows) && !startSheet())
        return false;
    // rows is below MaxRows here, so it fits in quint16.
    const quint16 row = quint16(d->sheets.last().rows);
    // Values past the column count are ignored. Missing values and null values leave their cells
    // empty.
    for (qsizetype c = 0; c < d->options.columns.size() && c < values.size(); ++c) {
        const QVariant &value = values.at(c);
        if (value.isNull())
            continue;
        const quint16 col = quint16(c);
        switch (d->options.columns.at(c).kind) {
        case ExportColumn::Kind::Integer:
        case ExportColumn::Kind::Date: {
            const bool isDate = d->options.columns.at(c).kind == ExportColumn::Kind::Date;
            // An invalid date writes nothing.
            if (isDate && !value.toDate().isValid())
                continue;
            // A date becomes its day serial with DateXf (2 January 1900 gives 3). An integer keeps
            // DefaultXf.
            const double number = isDate ? serial(value.toDate()) : double(value.toLongLong());
            if (!isDate)
                d->widths[c] = qMax(d->widths[c], int(QString::number(value.toLongLong()).size()));
            Bytes cell;
            // A NUMBER record has 14 data bytes: row, column, format, then the 8-byte double.
            cell.u16(Number).u16(14).u16(row).u16(col).u16(isDate ? DateXf : DefaultXf).f64(number);
            if (!StagedFile::writeFully(*d->cells, cell.data()))
                return stop(FormatError::Kind::WriteFailed, temporaryTrouble({d->cells.get()}));
            break;
        }
        case ExportColumn::Kind::Text:
        case ExportColumn::Kind::Memo: {
            const QString text = value.toString();
            // Text width is its widest line, capped at 80 characters.
            d->widths[c] = qMax(d->widths[c], qMin(widestLine(text), 80));
            if (!writeString(row, col, text, DefaultXf))
                return false;
            break;
        }
        }
    }
    // The row advances even when every value was null, so blank rows keep their place.
    ++d->sheets.last().rows;
    return true;
}

bool ExcelSpreadsheetWriter::finish()
{
    if (!d->cells)
        return stop(FormatError::Kind::WriteFailed, QStringLiteral("the export was not started"));
    // This closes the last sheet's range. Both files are then flushed so that reading them back
    // sees every byte.
    d->sheets.last().cellsTo = d->cells->pos();
    if (!StagedFile::flushFully(*d->cells) || !StagedFile::flushFully(*d->strings))
        return stop(FormatError::Kind::WriteFailed, temporaryTrouble({d->cells.get(), d->strings.get()}));

    // The globals go to their own file because the sheet positions in BOUNDSHEET can only be
    // patched in once the string table's size is known.
    QTemporaryFile globals(QDir::temp().filePath(QStringLiteral("pellwick-xls-XXXXXX")));
    if (!globals.open() || !assemble(globals))
        return d->staged
            ? stop(FormatError::Kind::WriteFailed, temporaryTrouble({&globals, d->cells.get(), d->strings.get()}))
            : false;

    // The workbook stream: the globals, then each worksheet.
    gsf_init();
    GError *error = nullptr;
    // The compound file is written at the staging path, not under the target name.
    GsfOutput *sink = gsf_output_stdio_new(QFile::encodeName(d->staged->stagingPath()).constData(), &error);
    if (!sink) {
        const QString reason = error ? QString::fromUtf8(error->message) : QString();
        if (error)
            g_error_free(error);
        return stop(FormatError::Kind::CannotOpen, QStringLiteral("cannot be created: %1").arg(reason));
    }
    GsfOutfile *compound = gsf_outfile_msole_new(sink);
    GsfOutput *stream = gsf_outfile_new_child(compound, "Workbook", FALSE);
    bool ok = stream != nullptr;
    // put and copy chain through ok. After the first failure no more bytes are written, but the
    // loops and the closing steps still run.
    const auto put = [&](const QByteArray &bytes) {
        ok = ok && gsf_output_write(stream, size_t(bytes.size()), reinterpret_cast<const guint8 *>(bytes.constData()));
    };
    const auto copy = [&](QIODevice &from, qint64 begin, qint64 end) {
        ok = ok && from.seek(begin);
        for (qint64 at = begin; ok && at < end;) {
            // Copies in pieces of at most 1 MiB. A read that returns nothing before end stops the
            // copy with ok false.
            const QByteArray chunk = from.read(qMin<qint64>(1 << 20, end - at));
            ok = !chunk.isEmpty();
            put(chunk);
            at += chunk.size();
        }
    };
    // The globals come first, so their size is the first sheet's offset in the stream, as assemble
    // assumed.
    copy(globals, 0, globals.size());
    for (qsizetype s = 0; ok && s < d->sheets.size(); ++s) {
        const Sheet &sheet = d->sheets.at(s);
        // Each sheet's records must match the sizes assemble adds up: BOF 20 bytes, COLINFO 16 per
        // column, DIMENSIONS 18, the cell range, WINDOW2 22 and EOF 4. Changing any record here
        // means changing that sum too.
        put(record(Bof, Bytes().u16(0x0600).u16(0x0010).u16(0x0DBB).u16(0x07CC).u32(0).u32(6).data()));
        for (qsizetype c = 0; c < d->widths.size(); ++c) {
            // The width is characters plus 2, held to 6..82, times 256. A widest value of 10 gives
            // 12 × 256 = 3072.
            const int width = qBound(6, d->widths.at(c) + 2, 82) * 256;
            put(record(ColInfo,
                Bytes().u16(quint16(c)).u16(quint16(c)).u16(quint16(width)).u16(DefaultXf).u16(0).u16(0).data()));
        }
        put(record(Dimensions, Bytes().u32(0).u32(sheet.rows).u16(0).u16(quint16(d->widths.size())).u16(0).data()));
        copy(*d->cells, sheet.cellsFrom, sheet.cellsTo);
        // Grid lines, headers, zeros shown; only the first sheet is selected.
        const quint16 flags = s == 0 ? 0x06B6 : 0x04B6;
        put(record(Window2, Bytes().u16(flags).u16(0).u16(0).u32(64).u16(0).u16(0).u32(0).data()));
        put(record(Eof, {}));
    }
    if (stream) {
        // The stream is closed before the compound file, and either close failing clears ok.
        ok = gsf_output_close(stream) && ok;
        g_object_unref(stream);
    }
    ok = gsf_output_close(GSF_OUTPUT(compound)) && ok;
    // The file's own refusal (a full disk) is kept by the sink; the compound file only says it failed.
    const QString reason = ok ? QString() : outputTrouble({sink, GSF_OUTPUT(compound)});
    // The temporary files' errors are read before the files are released, in case copying from
    // them failed.
    const QString readTrouble = ok ? QString() : temporaryTrouble({&globals, d->cells.get()});
    g_object_unref(compound);
    g_object_unref(sink);
    if (!ok && !reason.isEmpty())
        return stop(
            FormatError::Kind::WriteFailed, QStringLiteral("the workbook could not be written (%1)").arg(reason));
    // temporaryTrouble with no files gives the bare text, so any different text means a temporary
    // file gave its reason.
    if (!ok && readTrouble != temporaryTrouble({}))
        return stop(FormatError::Kind::WriteFailed, readTrouble);
    if (!ok)
        return stop(FormatError::Kind::WriteFailed, QStringLiteral("the workbook could not be written"));

    // The temporary files are removed before commit; their data is already in the staged file.
    d->cells.reset();
    d->strings.reset();
    if (!d->staged->commit())
        return stop(FormatError::Kind::WriteFailed, d->staged->errorString());
    QStringList notes;
    // For example, 100000 data rows plus a title row fill two sheets and give the note about 2
    // worksheets.
    if (d->sheets.size() > 1)
        notes.append(QStringLiteral("A worksheet holds %1 rows, so the rows continue over %2 worksheets.")
                         .arg(MaxRows)
                         .arg(d->sheets.size()));
    if (d->cut == 1)
        notes.append(
            QStringLiteral("1 value was longer than a cell holds (%1 characters) and was cut.").arg(MaxCellCharacters));
    else if (d->cut > 1)
        notes.append(QStringLiteral("%1 values were longer than a cell holds (%2 characters) and were cut.")
                         .arg(d->cut)
                         .arg(MaxCellCharacters));
    // Notes are joined by spaces; with neither note the notice is empty.
    m_notice = notes.join(QLatin1Char(' '));
    return true;
}

// Writes the workbook globals: formats, fonts, the sheet list (whose stream positions are
// known once the globals' own size is) and the shared strings.
bool ExcelSpreadsheetWriter::assemble(QIODevice &globals)
{
    bool ok = true;
    const auto put = [&](const QByteArray &bytes) { ok = ok && StagedFile::writeFully(globals, bytes); };

    // This is the globals BOF. The sheets' BOF in finish differs from it only in its second field.
    put(record(Bof, Bytes().u16(0x0600).u16(0x0005).u16(0x0DBB).u16(0x07CC).u32(0).u32(6).data()));
    put(record(CodePage, Bytes().u16(1200).data()));
    put(record(
        Window1, Bytes().u16(0).u16(0).u16(0x4000).u16(0x2000).u16(0x0038).u16(0).u16(0).u16(1).u16(0x0258).data()));
    put(record(DateMode, Bytes().u16(0).data()));
    // Five plain fonts come first and then the bold one, which makes the bold font number 6 (see
    // BoldFont).
    for (int i = 0; i < 5; ++i)
        put(fontRecord(false));
    put(fontRecord(true));
    const QString dateFormat = QStringLiteral("m/d/yyyy");
    // The date format takes the number DateFormatIndex and is stored compressed: 8 characters, one
    // byte each.
    put(record(
        Format, Bytes().u16(DateFormatIndex).u16(quint16(dateFormat.size())).u8(0).raw(dateFormat.toLatin1()).data()));
    // Fifteen style formats, 0 to 14, come first. The three cell formats after them therefore get
    // DefaultXf 15, TitleXf 16 and DateXf 17, so this order must not change.
    put(xfRecord(0, 0, true, 0));
    for (int i = 1; i < 15; ++i)
        put(xfRecord(i <= 2 ? 1 : i <= 4 ? 2 : 0, 0, true, 0xF4));
    put(xfRecord(0, 0, false, 0));
    put(xfRecord(BoldFont, 0, false, 0x08));
    put(xfRecord(0, DateFormatIndex, false, 0x04));
    put(record(Style, Bytes().u16(0x8000).u8(0).u8(0xFF).data()));

    QList<qint64> positionFields;
    for (qsizetype s = 0; s < d->sheets.size(); ++s) {
        // Each BOUNDSHEET's 4-byte position field sits just after its 4-byte header. It is written
        // as 0 here and patched at the end.
        positionFields.append(globals.pos() + 4);
        put(record(BoundSheet, Bytes().u32(0).u16(0).raw(shortString(QStringLiteral("Sheet%1").arg(s + 1))).data()));
    }

    // The shared strings, split over CONTINUE records where they pass a record's size; a string
    // whose characters are split starts its part in the next record with its own width byte.
    const quint32 count = d->stringCount;
    // Strings per ExtSst bucket: at least 8, and count/128 + 1 keeps the bucket count near 128.
    // For example, 2000 strings give 16 per bucket.
    const quint32 perBucket = qMax<quint32>(8, count / 128 + 1);
    Bytes buckets;
    buckets.u16(quint16(perBucket));
    // The SST starts with the total count and the unique count. They are equal because no text is
    // shared.
    QByteArray current = Bytes().u32(count).u32(count).data();
    quint16 currentType = Sst;
    // The stream offset where the record being filled starts. It equals the offset in the globals
    // file because the globals are copied to the stream first.
    qint64 currentStart = globals.pos();
    // Writes the filled record and starts a CONTINUE record; only the first record is the SST
    // itself.
    const auto flush = [&] {
        put(record(currentType, current));
        current.clear();
        currentType = Continue;
        currentStart = globals.pos();
    };
    ok = ok && d->strings->seek(0);
    for (quint32 i = 0; ok && i < count; ++i) {
        const QByteArray lengthBytes = d->strings->read(4);
        ok = lengthBytes.size() == 4;
        if (!ok)
            break;
        const quint32 length = qFromLittleEndian<quint32>(lengthBytes.constData());
        // Reads back exactly what writeString wrote. A short read stops assembling with ok false.
        const QByteArray utf16 = d->strings->read(qint64(length) * 2);
        ok = utf16.size() == qsizetype(length) * 2;
        if (!ok)
            break;
        const QString text(reinterpret_cast<const QChar *>(utf16.constData()), qsizetype(length));
        const bool compressed = fitsLatin1(text);
        const int unit = compressed ? 1 : 2;
        // If not even the 3-byte string header plus one character fits, the record is flushed
        // first, so a header never splits across records.
        if (current.size() + 3 + unit > MaxRecordData)
            flush();
        if (i % perBucket == 0)
            buckets.u32(quint32(currentStart + 4 + current.size())).u16(quint16(4 + current.size())).u16(0);
        current.append(Bytes().u16(quint16(length)).u8(compressed ? 0 : 1).data());
        qsizetype done = 0;
        while (true) {
            // For example, take a compressed 100-character string whose header brings current to
            // 8203 bytes: 21 characters fit. The record is then flushed, the CONTINUE record gets
            // flag byte 0, and the remaining 79 characters follow.
            const qsizetype fit = qMin<qsizetype>(text.size() - done, (MaxRecordData - current.size()) / unit);
            current.append(characters(QStringView(text).mid(done, fit), compressed));
            done += fit;
            if (done >= text.size())
                break;
            flush();
            current.append(char(compressed ? 0 : 1));
        }
    }
    // The last record is flushed even when count is 0, so an SST holding only its two counts is
    // still written.
    flush();
    put(record(ExtSst, buckets.data()));
    put(record(Eof, {}));

    // Now the sheets' positions in the stream are known.
    qint64 position = globals.pos();
    for (qsizetype s = 0; ok && s < d->sheets.size(); ++s) {
        char field[4];
        qToLittleEndian(quint32(position), field);
        ok = globals.seek(positionFields.at(s)) && StagedFile::writeFully(globals, QByteArrayView(field, 4));
        const Sheet &sheet = d->sheets.at(s);
        position += 20 + 16 * d->widths.size() + 18 + (sheet.cellsTo - sheet.cellsFrom) + 22 + 4;
    }
    // Seeks back to the end, so the globals file is left positioned after its last byte for finish
    // to copy.
    ok = ok && globals.seek(globals.size());
    return ok;
}

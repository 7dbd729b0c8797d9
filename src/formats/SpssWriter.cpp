/*
 * Writes an SPSS SAV file through ReadStat in two passes. writeRow cannot write directly, because
 * the SAV header needs the row count and each string variable's width before any row; so it
 * serialises each row into a temporary file and records the widest UTF-8 string in each column.
 * finish then declares the variables, reads the kept rows back in the same order and types, and
 * passes them to ReadStat, which writes them to the staging path of a StagedFile. The staged file
 * replaces the target only after every step has succeeded. Any failure drops both files.
 */
#include "SpssWriter.h"

#include "platform/Clock.h"

#include "FieldNames.h"
#include "StagedFile.h"

#include <QDataStream>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QTemporaryFile>

#include <ctime>
#include <readstat.h>

namespace {

// SPSS counts time in seconds from the start of the Gregorian calendar, 14 October 1582.
double spssSeconds(const QDate &date)
{
    // The epoch day itself is 0 seconds, so 15 October 1582 gives 86400.
    return double(QDate(1582, 10, 14).daysTo(date)) * 86400.0;
}

// ReadStat's data writer callback; context is the QFile that finish() passes to
// readstat_begin_writing_sav.
ssize_t writeData(const void *data, size_t length, void *context)
{
    auto *file = static_cast<QFile *>(context);
    // All or nothing, so that a refusal leaves the file with the system's reason.
    return StagedFile::writeFully(*file, QByteArrayView(static_cast<const char *>(data), qsizetype(length)))
        ? ssize_t(length)
        : ssize_t(-1);
}

} // namespace

// Carries everything from begin() through writeRow() to finish(); d is built once in the
// constructor.
struct SpssWriter::State
{
    TargetOptions options;
    QStringList names;
    // Each starts at 1 and grows to the longest UTF-8 value written to that column.
    QList<int> widths; // of the string variables, in bytes
    std::unique_ptr<StagedFile> staged;
    // The rows in QDataStream form, kept until finish() can write the header.
    std::unique_ptr<QTemporaryFile> rows;
    QDataStream out;
    long rowCount = 0;
    // How many string values were shortened to MaxStringBytes; reported in m_notice.
    int cut = 0;

    // Releases the kept rows and the staged file without committing it.
    void drop()
    {
        rows.reset();
        staged.reset();
    }
};

SpssWriter::SpssWriter() : d(std::make_unique<State>())
{ }
SpssWriter::~SpssWriter() = default;

// Every failure goes through here, so nothing partial is committed and the error names the target
// file.
bool SpssWriter::stop(FormatError::Kind kind, const QString &what)
{
    d->drop();
    return fail(kind, d->options.fileName, what);
}

// Column titles fall back to the field name, and SPSS variable names are made from them under
// ASCII-only, letter-first, 64-character rules that avoid SPSS's reserved words.
bool SpssWriter::begin(const TargetOptions &options)
{
    d->options = options;
    if (options.columns.isEmpty())
        return stop(FormatError::Kind::WriteFailed, QStringLiteral("no columns to write"));
    QStringList titles;
    for (const ExportColumn &column : options.columns)
        titles.append(column.title.isEmpty() ? column.field : column.title);
    FieldNames::Rules rules;
    rules.maxLength = 64;
    rules.letterFirst = true;
    rules.prefix = QStringLiteral("V");
    rules.fallback = QStringLiteral("VAR");
    rules.allowed = [](QChar c) { return c.unicode() < 128 && (c.isLetterOrNumber() || c == QLatin1Char('_')); };
    rules.reserved = {QStringLiteral("ALL"), QStringLiteral("AND"), QStringLiteral("BY"), QStringLiteral("EQ"),
        QStringLiteral("GE"), QStringLiteral("GT"), QStringLiteral("LE"), QStringLiteral("LT"), QStringLiteral("NE"),
        QStringLiteral("NOT"), QStringLiteral("OR"), QStringLiteral("TO"), QStringLiteral("WITH")};
    d->names = FieldNames::make(titles, rules);
    // Width 1 is the floor, so a string column whose values are all empty still gets a valid
    // width.
    for (qsizetype i = 0; i < options.columns.size(); ++i)
        d->widths.append(1);

    d->staged = std::make_unique<StagedFile>(options.fileName);
    if (!d->staged->prepare())
        return stop(
            FormatError::Kind::CannotOpen, QStringLiteral("cannot be created: %1").arg(d->staged->errorString()));
    d->rows = std::make_unique<QTemporaryFile>(QDir::temp().filePath(QStringLiteral("pellwick-sav-XXXXXX")));
    if (!d->rows->open())
        return stop(FormatError::Kind::WriteFailed,
            QStringLiteral("no room for a temporary file: %1").arg(d->rows->errorString()));
    d->out.setDevice(d->rows.get());
    return true;
}

bool SpssWriter::writeRow(const QVariantList &values)
{
    if (!d->rows)
        return stop(FormatError::Kind::WriteFailed, QStringLiteral("the export was not started"));
    // Values missing from the end of a short row are written as null.
    for (qsizetype c = 0; c < d->options.columns.size(); ++c) {
        const QVariant value = c < values.size() ? values.at(c) : QVariant();
        switch (d->options.columns.at(c).kind) {
        case ExportColumn::Kind::Integer:
            // Numbers are kept as a presence flag and a value; a null becomes a flag of false with
            // 0.
            d->out << bool(!value.isNull()) << qint64(value.toLongLong());
            break;
        case ExportColumn::Kind::Date:
            // A date is kept as its Julian day, and an invalid or null date is marked absent.
            d->out << bool(value.toDate().isValid()) << qint64(value.toDate().toJulianDay());
            break;
        case ExportColumn::Kind::Text:
        case ExportColumn::Kind::Memo: {
            QByteArray utf8 = value.toString().toUtf8();
            // If MaxStringBytes falls on a continuation byte (10xxxxxx), end steps back to the
            // character's first byte and that whole character is dropped; e.g. a cut landing on
            // the second byte of "é" removes the "é".
            if (utf8.size() > MaxStringBytes) {
                // Cut on a character's first byte.
                qsizetype end = MaxStringBytes;
                while (end > 0 && (quint8(utf8.at(end)) & 0xC0) == 0x80)
                    --end;
                utf8.truncate(end);
                ++d->cut;
            }
            // The string variable's width must hold its longest value, so the width is taken from
            // the already truncated bytes.
            d->widths[c] = qMax(d->widths[c], int(utf8.size()));
            d->out << utf8;
            break;
        }
        }
    }
    if (d->out.status() != QDataStream::Ok) {
        // A write the disk took only in part leaves no reason; offering the rest again gives it.
        StagedFile::flushFully(*d->rows);
        return stop(FormatError::Kind::WriteFailed,
            QStringLiteral("no room for a temporary file (%1)").arg(d->rows->errorString()));
    }
    ++d->rowCount;
    return true;
}

bool SpssWriter::finish()
{
    if (!d->rows)
        return stop(FormatError::Kind::WriteFailed, QStringLiteral("the export was not started"));
    // Everything written must reach the temporary file before it is read back.
    if (!StagedFile::flushFully(*d->rows))
        return stop(FormatError::Kind::WriteFailed,
            QStringLiteral("no room for a temporary file (%1)").arg(d->rows->errorString()));
    // ReadStat writes into the staging path; the target itself changes only at commit().
    QFile target(d->staged->stagingPath());
    if (!target.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return stop(FormatError::Kind::CannotOpen, QStringLiteral("cannot be created: %1").arg(target.errorString()));

    readstat_writer_t *writer = readstat_writer_init();
    readstat_set_data_writer(writer, writeData);
    // The file label is the generator label, at most 64 bytes.
    readstat_writer_set_file_label(writer, d->options.generator.toUtf8().left(64).constData());
    // The file's date comes from the program's clock, so that two exports of the same records are
    // the same file.
    readstat_writer_set_file_timestamp(writer, time_t(Clock::now().toSecsSinceEpoch()));
    QList<readstat_variable_t *> variables;
    readstat_error_t result = READSTAT_OK;
    // Variables are added in column order, which the read-back below also follows; any other order
    // would misalign the values.
    for (qsizetype c = 0; c < d->options.columns.size(); ++c) {
        const ExportColumn &column = d->options.columns.at(c);
        readstat_variable_t *variable = nullptr;
        const QByteArray name = d->names.at(c).toUtf8();
        switch (column.kind) {
        case ExportColumn::Kind::Integer:
            variable = readstat_add_variable(writer, name.constData(), READSTAT_TYPE_DOUBLE, 0);
            readstat_variable_set_format(variable, "F8.0");
            readstat_variable_set_measure(variable, READSTAT_MEASURE_SCALE);
            break;
        case ExportColumn::Kind::Date:
            variable = readstat_add_variable(writer, name.constData(), READSTAT_TYPE_DOUBLE, 0);
            readstat_variable_set_format(variable, "DATE11");
            readstat_variable_set_measure(variable, READSTAT_MEASURE_SCALE);
            break;
        case ExportColumn::Kind::Text:
        case ExportColumn::Kind::Memo:
            // The width is the longest value seen by writeRow(), never below 1.
            variable = readstat_add_variable(writer, name.constData(), READSTAT_TYPE_STRING, size_t(d->widths.at(c)));
            readstat_variable_set_measure(variable, READSTAT_MEASURE_NOMINAL);
            break;
        }
        readstat_variable_set_label(variable, column.title.toUtf8().constData());
        variables.append(variable);
    }
    // ReadStat checks the names, widths and formats here.
    result = readstat_begin_writing_sav(writer, &target, d->rowCount);

    // Rewinding and reattaching the stream reads the rows back exactly as writeRow() stored them:
    // flag and number for integers and dates, a byte array for text.
    d->rows->seek(0);
    d->out.setDevice(d->rows.get());
    // Stops at the first library error, or at the first row that cannot be read back.
    for (long r = 0; result == READSTAT_OK && r < d->rowCount; ++r) {
        result = readstat_begin_row(writer);
        for (qsizetype c = 0; result == READSTAT_OK && c < variables.size(); ++c) {
            switch (d->options.columns.at(c).kind) {
            case ExportColumn::Kind::Integer:
            case ExportColumn::Kind::Date: {
                bool present = false;
                qint64 number = 0;
                d->out >> present >> number;
                // Dates go from Julian day to SPSS seconds here, so a stored day of 2299160 (14
                // October 1582) becomes 0.
                const double value = d->options.columns.at(c).kind == ExportColumn::Kind::Date
                    ? spssSeconds(QDate::fromJulianDay(number))
                    : double(number);
                result = present ? readstat_insert_double_value(writer, variables.at(c), value)
                                 : readstat_insert_missing_value(writer, variables.at(c));
                break;
            }
            case ExportColumn::Kind::Text:
            case ExportColumn::Kind::Memo: {
                QByteArray utf8;
                d->out >> utf8;
                // A null pointer is never passed to the library; an empty C string is sent
                // instead.
                result
                    = readstat_insert_string_value(writer, variables.at(c), utf8.constData() ? utf8.constData() : "");
                break;
            }
            }
        }
        if (result == READSTAT_OK)
            result = readstat_end_row(writer);
        if (d->out.status() != QDataStream::Ok)
            break;
    }
    // A failed read-back skips readstat_end_writing, leaving the file unfinished; it is never
    // committed.
    const bool readBack = d->out.status() == QDataStream::Ok;
    if (result == READSTAT_OK && readBack)
        result = readstat_end_writing(writer);
    // The writer is freed and the file closed on every path before any error is reported.
    readstat_writer_free(writer);
    target.close();
    // The file's own refusal (a full disk) says more than the library's "unable to write".
    if (target.error() != QFileDevice::NoError)
        return stop(FormatError::Kind::WriteFailed,
            QStringLiteral("the data file could not be written (%1)").arg(target.errorString()));
    // The file's own error is reported first, then ReadStat's, then a failed read-back.
    if (result != READSTAT_OK) {
        return stop(FormatError::Kind::WriteFailed, QString::fromUtf8(readstat_error_message(result)));
    }
    if (!readBack)
        return stop(FormatError::Kind::WriteFailed,
            QStringLiteral("the data file could not be written (the rows kept aside cannot be read back: %1)")
                .arg(d->rows->errorString()));
    // The kept rows are released before the target is replaced.
    d->rows.reset();
    if (!d->staged->commit())
        return stop(FormatError::Kind::WriteFailed, d->staged->errorString());
    // The notice is set only after a successful commit, in singular or plural by count.
    if (d->cut == 1)
        m_notice = QStringLiteral("%1 value was longer than a string variable holds (%2 bytes) and was cut.")
                       .arg(d->cut)
                       .arg(MaxStringBytes);
    else if (d->cut > 1)
        m_notice = QStringLiteral("%1 values were longer than a string variable holds (%2 bytes) and were cut.")
                       .arg(d->cut)
                       .arg(MaxStringBytes);
    return true;
}

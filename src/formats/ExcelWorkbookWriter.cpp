/*
 * Writes an .xlsx workbook through libxlsxwriter in a single pass. begin() prepares the staged
 * target and creates the workbook at the staging path in constant-memory mode, with one sheet, a
 * bold title format and a date format, then writes the frozen title row. writeRow() writes each
 * value at d->row and moves on to the next row. finish() applies the column widths measured along
 * the way, closes the workbook to write it out, and commits the staged target. Rows past MaxRows
 * are refused rather than spread over further sheets. Any failure goes through stop(), which drops
 * the workbook and the staged file.
 */
#include "ExcelWorkbookWriter.h"

#include "platform/Clock.h"

#include "StagedFile.h"

#include <QDate>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <xlsxwriter.h>

namespace {

// What one cell holds; a longer text is cut and counted.
constexpr int MaxCellCharacters = 32767;
// Rows one worksheet holds, the title row included; writeRow refuses the next one.
constexpr int MaxRows = 1048576;
// Width limits in characters, applied after finish adds 2.
constexpr double MinWidth = 6;
constexpr double MaxWidth = 80;

// The widest line of a text, in characters.
int widestLine(const QString &text)
{
    // start <= size lets a trailing newline count as a last, empty line. "ab\ncdef" gives 4, and
    // an empty text gives 0.
    int widest = 0;
    int start = 0;
    while (start <= text.size()) {
        int end = int(text.indexOf(QLatin1Char('\n'), start));
        if (end < 0)
            end = int(text.size());
        widest = qMax(widest, end - start);
        start = end + 1;
    }
    return widest;
}

} // namespace

struct ExcelWorkbookWriter::State
{
    TargetOptions options;
    std::unique_ptr<StagedFile> staged;
    // Owned by State until closed. workbook_close both writes and frees it, after which the
    // pointer is set to null.
    lxw_workbook *workbook = nullptr;
    lxw_worksheet *sheet = nullptr;
    lxw_format *titleFormat = nullptr;
    lxw_format *dateFormat = nullptr;
    QList<int> widths;
    // The next row to write; 1 after a title row.
    lxw_row_t row = 0;
    int cut = 0;

    void drop()
    {
        if (workbook) {
            // Closing is the only way to free the workbook; what it writes is discarded below.
            workbook_close(workbook);
            workbook = nullptr;
        }
        staged.reset();
    }
    // A writer destroyed in the middle of an export still closes its workbook.
    ~State() { drop(); }
};

ExcelWorkbookWriter::ExcelWorkbookWriter() : d(std::make_unique<State>())
{ }
ExcelWorkbookWriter::~ExcelWorkbookWriter() = default;

bool ExcelWorkbookWriter::stop(FormatError::Kind kind, const QString &what)
{
    d->drop();
    return fail(kind, d->options.fileName, what);
}

bool ExcelWorkbookWriter::begin(const TargetOptions &options)
{
    d->options = options;
    if (options.columns.isEmpty())
        return stop(FormatError::Kind::WriteFailed, QStringLiteral("no columns to write"));
    d->staged = std::make_unique<StagedFile>(options.fileName);
    if (!d->staged->prepare())
        return stop(
            FormatError::Kind::CannotOpen, QStringLiteral("cannot be created: %1").arg(d->staged->errorString()));

    lxw_workbook_options bookOptions{};
    // Constant-memory mode writes each row out as soon as the next one starts, so rows must be
    // written in increasing order, which d->row keeps.
    bookOptions.constant_memory = LXW_TRUE;
    bookOptions.use_zip64 = LXW_FALSE; // plain zip headers, which every reader of workbooks takes
    d->workbook = workbook_new_opt(QFile::encodeName(d->staged->stagingPath()).constData(), &bookOptions);
    if (!d->workbook)
        return stop(FormatError::Kind::CannotOpen, QStringLiteral("cannot be created"));
    // The workbook's date, which the library also gives its parts, comes from the program's clock,
    // so that two exports of the same records are the same file.
    lxw_doc_properties properties{};
    properties.created = time_t(Clock::now().toSecsSinceEpoch());
    if (workbook_set_properties(d->workbook, &properties) != LXW_NO_ERROR)
        return stop(FormatError::Kind::WriteFailed, QStringLiteral("the workbook could not be set up"));
    // The sheet and the formats belong to the workbook and are freed with it; only null results
    // are checked.
    d->sheet = workbook_add_worksheet(d->workbook, "Sheet1");
    d->titleFormat = workbook_add_format(d->workbook);
    format_set_bold(d->titleFormat);
    d->dateFormat = workbook_add_format(d->workbook);
    format_set_num_format(d->dateFormat, "m/d/yyyy");
    if (!d->sheet || !d->titleFormat || !d->dateFormat)
        return stop(FormatError::Kind::WriteFailed, QStringLiteral("the workbook could not be set up"));

    for (const ExportColumn &column : options.columns)
        d->widths.append(column.kind == ExportColumn::Kind::Date ? 10 : 0);
    if (options.addTitle) {
        for (qsizetype c = 0; c < options.columns.size(); ++c) {
            const QString title = options.columns.at(c).title;
            d->widths[c] = qMax(d->widths[c], widestLine(title));
            const lxw_error result
                = worksheet_write_string(d->sheet, 0, lxw_col_t(c), title.toUtf8().constData(), d->titleFormat);
            if (result != LXW_NO_ERROR)
                return stop(FormatError::Kind::WriteFailed, QString::fromUtf8(lxw_strerror(result)));
        }
        // Freezing the first row keeps the titles in view while scrolling.
        worksheet_freeze_panes(d->sheet, 1, 0);
        d->row = 1;
    }
    return true;
}

bool ExcelWorkbookWriter::writeRow(const QVariantList &values)
{
    if (!d->sheet)
        return stop(FormatError::Kind::WriteFailed, QStringLiteral("the export was not started"));
    // With titles the limit counts the title row too, so at most 1,048,575 data rows fit.
    if (d->row >= lxw_row_t(MaxRows))
        return stop(FormatError::Kind::TooLarge, QStringLiteral("a worksheet holds at most %1 rows").arg(MaxRows));
    for (qsizetype c = 0; c < d->options.columns.size() && c < values.size(); ++c) {
        const QVariant &value = values.at(c);
        if (value.isNull())
            continue;
        const lxw_col_t col = lxw_col_t(c);
        lxw_error result = LXW_NO_ERROR;
        switch (d->options.columns.at(c).kind) {
        case ExportColumn::Kind::Integer: {
            const qlonglong number = value.toLongLong();
            d->widths[c] = qMax(d->widths[c], int(QString::number(number).size()));
            // Integers go in as plain numbers with the default format; their width counts digits
            // and sign.
            result = worksheet_write_number(d->sheet, d->row, col, double(number), nullptr);
            break;
        }
        case ExportColumn::Kind::Date: {
            const QDate date = value.toDate();
            if (!date.isValid())
                continue;
            // Stored as midnight of that day; the date format shows only the date.
            lxw_datetime when{date.year(), date.month(), date.day(), 0, 0, 0.0};
            result = worksheet_write_datetime(d->sheet, d->row, col, &when, d->dateFormat);
            break;
        }
        case ExportColumn::Kind::Text:
        case ExportColumn::Kind::Memo: {
            QString text = value.toString();
            // Empty text writes no cell.
            if (text.isEmpty())
                continue;
            // Cut as in the .xls writer: a high surrogate left at the end is dropped, and each cut
            // value is counted once.
            if (text.size() > MaxCellCharacters) {
                text.truncate(MaxCellCharacters);
                if (text.back().isHighSurrogate())
                    text.chop(1);
                ++d->cut;
            }
            d->widths[c] = qMax(d->widths[c], widestLine(text));
            result = worksheet_write_string(d->sheet, d->row, col, text.toUtf8().constData(), nullptr);
            break;
        }
        }
        if (result != LXW_NO_ERROR)
            return stop(FormatError::Kind::WriteFailed, QString::fromUtf8(lxw_strerror(result)));
    }
    // The row moves on even when every value was null or skipped.
    ++d->row;
    return true;
}

bool ExcelWorkbookWriter::finish()
{
    if (!d->workbook)
        return stop(FormatError::Kind::WriteFailed, QStringLiteral("the export was not started"));
    // Column widths go into the sheet when the workbook is put together, so the widths measured
    // over every row can still be given here.
    for (qsizetype c = 0; c < d->widths.size(); ++c) {
        // The widest value plus 2, held to 6..80: a widest value of 3 gives 6, and 100 gives 80.
        const double width = qBound(MinWidth, double(d->widths.at(c)) + 2, MaxWidth);
        worksheet_set_column(d->sheet, lxw_col_t(c), lxw_col_t(c), width, nullptr);
    }
    // errno is cleared so that a value seen after close comes from close, and it is saved at once
    // before other calls can change it.
    errno = 0;
    const lxw_error result = workbook_close(d->workbook);
    const int systemError = errno;
    // Close frees the workbook whatever its result, so the pointer is cleared to keep drop from
    // closing it again.
    d->workbook = nullptr;
    // The library's message names the step; the system's reason (a full disk) is only in errno.
    if (result != LXW_NO_ERROR && systemError != 0)
        return stop(FormatError::Kind::WriteFailed,
            QStringLiteral("%1 (%2)").arg(
                QString::fromUtf8(lxw_strerror(result)), QString::fromLocal8Bit(std::strerror(systemError))));
    if (result != LXW_NO_ERROR)
        return stop(FormatError::Kind::WriteFailed, QString::fromUtf8(lxw_strerror(result)));
    // Commit happens only after the workbook was written in full.
    if (!d->staged->commit())
        return stop(FormatError::Kind::WriteFailed, d->staged->errorString());
    // The notice stays empty when nothing was cut.
    if (d->cut > 0)
        m_notice
            = (d->cut == 1 ? QStringLiteral("%1 value was longer than a cell holds (%2 characters) and was cut.")
                           : QStringLiteral("%1 values were longer than a cell holds (%2 characters) and were cut."))
                  .arg(d->cut)
                  .arg(MaxCellCharacters);
    return true;
}

/*
 * Reads binary Excel workbooks through the FreeXL library. open() checks the file and opens it,
 * rejects workbooks protected by a password, and lists the sheet names. It then selects and checks
 * the asked-for sheet and gives its size to startSheet(). cellText() turns one typed FreeXL cell
 * into text. The FreeXL handle is held from open() to close(), which both the destructor and each
 * new open() call.
 */
#include "XlsReader.h"

#include "CompoundFile.h"
#include "SheetReader.h"
#include "SourceRows.h"

#include <QFile>

#include <freexl.h>

#include <cmath>

namespace {

using Kind = FormatError::Kind;

// Whole values below 1e15 in size print as integers, a range where a double is exact and fits
// qint64: 42.0 gives "42". Others use 'g' with 15 significant digits, so 0.1 gives "0.1" and 1e20
// gives "1e+20". NaN and infinities give an empty string.
QString numberText(double value)
{
    if (!std::isfinite(value))
        return {};
    if (value == std::floor(value) && std::fabs(value) < 1e15)
        return QString::number(static_cast<qint64>(value));
    return QString::number(value, 'g', 15);
}

class XlsReader : public SheetReader
{
public:
    ~XlsReader() override { close(); }

    bool open(const SourceOptions &options) override;
    QStringList tableNames() const override { return m_sheets; }

protected:
    QString cellText(int row, int column) override;

private:
    void close()
    {
        if (m_handle)
            freexl_close(m_handle);
        m_handle = nullptr;
    }

    QString m_fileName;
    const void *m_handle = nullptr;
    QStringList m_sheets;
};

bool XlsReader::open(const SourceOptions &options)
{
    close();
    m_fileName = options.fileName;
    m_error = {};
    m_sheets.clear();
    if (!SourceRows::checkFile(m_fileName, m_error))
        return false;
    if (!CompoundFile::check(m_fileName, QStringLiteral("an Excel workbook"), m_error))
        return false;

    const int opened = freexl_open(QFile::encodeName(m_fileName).constData(), &m_handle);
    // close() runs on failure too, since the handle may already be set. The FreeXL code picks the
    // kind: memory shortage is too large, a missing file cannot be opened, anything else is
    // damaged.
    if (opened != FREEXL_OK) {
        close();
        if (opened == FREEXL_INSUFFICIENT_MEMORY)
            return fail(Kind::TooLarge, m_fileName, QStringLiteral("the workbook is too large to read"));
        if (opened == FREEXL_FILE_NOT_FOUND)
            return fail(Kind::CannotOpen, m_fileName, QStringLiteral("the file cannot be opened"));
        return fail(Kind::Malformed, m_fileName, QStringLiteral("the workbook is damaged or not an Excel 5 to 2003 workbook"));
    }
    unsigned int info = 0;
    if (freexl_get_info(m_handle, FREEXL_BIFF_PASSWORD, &info) == FREEXL_OK && info == FREEXL_BIFF_OBFUSCATED)
        return fail(Kind::Unsupported, m_fileName, QStringLiteral("the workbook is protected by a password"));
    unsigned int sheetCount = 0;
    if (freexl_get_info(m_handle, FREEXL_BIFF_SHEET_COUNT, &sheetCount) != FREEXL_OK || sheetCount == 0)
        return fail(Kind::Empty, m_fileName, QStringLiteral("the workbook has no worksheet"));
    // Sheet indexes go to FreeXL as unsigned short, so the loop stops below 0xFFFF rather than
    // wrap.
    for (unsigned int i = 0; i < sheetCount && i < 0xFFFF; ++i) {
        const char *name = nullptr;
        if (freexl_get_worksheet_name(m_handle, static_cast<unsigned short>(i), &name) != FREEXL_OK || !name)
            return fail(Kind::Malformed, m_fileName, QStringLiteral("the workbook's list of sheets is damaged"));
        m_sheets.append(QString::fromUtf8(name));
    }

    // With no table named, the first sheet is read. A named table must equal a sheet name exactly,
    // since indexOf() compares with letter case.
    qsizetype sheet = 0;
    if (!options.table.isEmpty()) {
        sheet = m_sheets.indexOf(options.table);
        if (sheet < 0)
            return fail(Kind::Malformed, m_fileName, QStringLiteral("the workbook has no sheet named \"%1\"").arg(options.table));
    }
    unsigned int rows = 0;
    unsigned short columns = 0;
    if (freexl_select_active_worksheet(m_handle, static_cast<unsigned short>(sheet)) != FREEXL_OK
        || freexl_worksheet_dimensions(m_handle, &rows, &columns) != FREEXL_OK)
        return fail(Kind::Malformed, m_fileName, QStringLiteral("the sheet \"%1\" cannot be read").arg(m_sheets[sheet]));
    if (rows == 0 || columns == 0)
        return fail(Kind::Empty, m_fileName, QStringLiteral("the sheet \"%1\" is empty").arg(m_sheets[sheet]));
    // BIFF8 holds at most 65,536 rows and 256 columns; a larger extent means a damaged sheet.
    if (rows > 65536 || columns > 256)
        return fail(Kind::Malformed, m_fileName, QStringLiteral("the sheet \"%1\" is damaged").arg(m_sheets[sheet]));
    startSheet(options, static_cast<int>(rows), columns);
    // The result is whether m_error stayed unset through startSheet().
    return !m_error;
}

QString XlsReader::cellText(int row, int column)
{
    FreeXL_CellValue cell;
    // An unreadable cell records the error and gives empty text. Rows and columns are 0-based here
    // and shown 1-based in the message.
    if (freexl_get_cell_value(m_handle, static_cast<unsigned int>(row), static_cast<unsigned short>(column), &cell) != FREEXL_OK) {
        fail(Kind::Malformed, m_fileName, QStringLiteral("the cell at row %1, column %2 cannot be read").arg(row + 1).arg(column + 1));
        return {};
    }
    switch (cell.type) {
    case FREEXL_CELL_INT:
        return QString::number(cell.value.int_value);
    case FREEXL_CELL_DOUBLE:
        return numberText(cell.value.double_value);
    case FREEXL_CELL_TEXT:
    case FREEXL_CELL_SST_TEXT:
    case FREEXL_CELL_TIME:
        return cell.value.text_value ? QString::fromUtf8(cell.value.text_value) : QString();
    case FREEXL_CELL_DATE:
        // Dates stored as serial numbers with a date format come out as YYYY-MM-DD.
        return cell.value.text_value ? QString::fromUtf8(cell.value.text_value) : QString();
    case FREEXL_CELL_DATETIME: {
        // A date-and-time format on a whole day shows the date alone.
        QString text = cell.value.text_value ? QString::fromUtf8(cell.value.text_value) : QString();
        // chop(9) drops exactly the nine characters of " 00:00:00", leaving the date; any other
        // time stays.
        if (text.endsWith(QLatin1String(" 00:00:00")))
            text.chop(9);
        return text;
    }
    // Any other type, FreeXL's null cell among them, gives empty text.
    default:
        return {};
    }
}

} // namespace

std::unique_ptr<SourceReader> makeXlsReader()
{
    return std::make_unique<XlsReader>();
}

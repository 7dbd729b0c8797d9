/*
 * Fills the sheets from the parser's calls. openSheet() starts a sheet, openSheetCell() records a
 * cell's position and typed value, the text calls append to the cell's text, and closeSheetCell()
 * stores that text, or the typed value when there is no text, at its row and column in the last
 * sheet.
 */
#include "WorksheetCells.h"

#include "NumberText.h"

#include <QDate>
#include <QTime>

namespace {

// Beyond these a worksheet is damaged: the formats hold at most 8,192 rows (Lotus 1-2-3
// release 2) and 256 columns.
constexpr int MaxRows = 1 << 20;
constexpr int MaxColumns = 1 << 14;

// Returns fallback when the property is absent; the default -1 marks a missing row or column.
int intProperty(const librevenge::RVNGPropertyList &properties, const char *name, int fallback = -1)
{
    const librevenge::RVNGProperty *property = properties[name];
    return property ? property->getInt() : fallback;
}

} // namespace

void WorksheetCells::openSheet(const librevenge::RVNGPropertyList &properties)
{
    Sheet sheet;
    if (const librevenge::RVNGProperty *name = properties["librevenge:sheet-name"])
        sheet.name = QString::fromUtf8(name->getStr().cstr());
    // A sheet without a name is named by its position: the third such sheet opened becomes Sheet3.
    if (sheet.name.isEmpty())
        sheet.name = QStringLiteral("Sheet%1").arg(m_sheets.size() + 1);
    m_sheets.append(sheet);
}

void WorksheetCells::openSheetCell(const librevenge::RVNGPropertyList &properties)
{
    m_inCell = true;
    m_row = intProperty(properties, "librevenge:row");
    m_column = intProperty(properties, "librevenge:column");
    m_text.clear();
    m_value.clear();
    m_paragraphOpen = false;

    // A cell with no value type keeps only its text. Missing date or time parts read as 0, which
    // makes a date invalid and leaves the value empty; string values stay empty since the text
    // carries them.
    const librevenge::RVNGProperty *type = properties["librevenge:value-type"];
    if (!type)
        return;
    const QByteArray kind(type->getStr().cstr());
    if (kind == "date") {
        const QDate date(intProperty(properties, "librevenge:year", 0), intProperty(properties, "librevenge:month", 0),
            intProperty(properties, "librevenge:day", 0));
        m_value = date.isValid() ? date.toString(Qt::ISODate) : QString();
    } else if (kind == "time") {
        const QTime time(intProperty(properties, "librevenge:hours", 0),
            intProperty(properties, "librevenge:minutes", 0), intProperty(properties, "librevenge:seconds", 0));
        m_value = time.isValid() ? time.toString(QStringLiteral("HH:mm:ss")) : QString();
    } else if (const librevenge::RVNGProperty *value = properties["librevenge:value"]) {
        if (kind == "boolean")
            m_value = value->getDouble() != 0 ? QStringLiteral("True") : QStringLiteral("False");
        else if (kind != "string")
            m_value = numberText(value->getDouble());
    }
}

void WorksheetCells::appendText(const QString &text)
{
    if (m_inCell && m_ignored == 0)
        m_text.append(text);
}

void WorksheetCells::insertText(const librevenge::RVNGString &text)
{
    appendText(QString::fromUtf8(text.cstr()));
}

void WorksheetCells::closeParagraph()
{
    // Paragraphs of one cell are its lines.
    if (m_inCell && m_ignored == 0)
        m_text.append(QLatin1Char('\n'));
}

void WorksheetCells::closeSheetCell()
{
    m_inCell = false;
    // Trailing line feeds from closed paragraphs are dropped, and text wins over the typed value.
    while (m_text.endsWith(QLatin1Char('\n')))
        m_text.chop(1);
    const QString cell = m_text.isEmpty() ? m_value : m_text;
    // Cells that come before any sheet, that have neither text nor value, or that fall outside the
    // limits are dropped; the others pad the row list and the row with empty entries up to their
    // position.
    if (m_sheets.isEmpty() || cell.isEmpty() || m_row < 0 || m_column < 0 || m_row >= MaxRows || m_column >= MaxColumns)
        return;
    Sheet &sheet = m_sheets.last();
    while (sheet.rows.size() <= m_row)
        sheet.rows.append(QStringList());
    QStringList &row = sheet.rows[m_row];
    while (row.size() <= m_column)
        row.append(QString());
    row[m_column] = cell;
    sheet.columnCount = qMax(sheet.columnCount, m_column + 1);
}

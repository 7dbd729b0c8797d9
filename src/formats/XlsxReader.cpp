/*
 * Reads one sheet of an .xlsx archive as text, row by row. open first reads xl/workbook.xml for
 * the date system and the sheet list, then the workbook relationships to find the other parts. It
 * then reads the shared strings and the styles, and last the chosen sheet, which stays parsed in
 * m_sheet over the bytes in m_sheetBytes for the reader's lifetime. The first non-blank row gives
 * the titles, and m_next points at the row after it; each readRow call walks m_next forward
 * through the sibling row elements. cellValue turns each cell into text using the shared strings,
 * the style kinds and m_system1904, all filled by open, so open must succeed before any row is
 * read.
 */
#include "XlsxReader.h"

#include "SourceColumns.h"
#include "XmlNames.h"
#include "ZipArchive.h"

#include <QDateTime>
#include <QDir>
#include <QHash>

#include <cmath>
#include <cstring>

namespace {

// parse_ws_pcdata keeps text nodes made only of white space, so a shared or inline string of
// spaces reads as those spaces instead of an empty text.
constexpr unsigned ParseOptions = pugi::parse_default | pugi::parse_ws_pcdata;
// Cells at or past this column are dropped by cellRow, and it is the width used while searching
// for the title row, so no title is cut off.
constexpr int MaxColumns = 16384; // the widest sheet the format allows

// A relationship target is relative to the part's folder unless it begins with a slash.
QString resolveTarget(const QString &base, const QString &target)
{
    // "/xl/styles.xml" gives "xl/styles.xml", since archive entries carry no leading slash;
    // "worksheets/sheet1.xml" under base "xl" gives "xl/worksheets/sheet1.xml", and cleanPath
    // folds any ".." in the joined path.
    if (target.startsWith(QLatin1Char('/')))
        return target.mid(1);
    return QDir::cleanPath(base + QLatin1Char('/') + target);
}

// The column of a cell reference ("C5" is 2), or -1 when it has none.
int referenceColumn(const char *reference)
{
    // Letters are read in base 26 with A as 1, so "AA10" gives 1*26+1 = 27 and returns 26; the
    // first non-letter ends the scan. A reference that starts with a digit or any other character
    // gives -1, as does a fourth letter, since no column name within MaxColumns needs more than
    // three.
    int column = 0;
    int letters = 0;
    for (const char *p = reference; *p; ++p) {
        const char c = *p;
        if (c >= 'A' && c <= 'Z')
            column = column * 26 + (c - 'A' + 1);
        else if (c >= 'a' && c <= 'z')
            column = column * 26 + (c - 'a' + 1);
        else
            break;
        if (++letters > 3)
            return -1;
    }
    return letters == 0 ? -1 : column - 1;
}

// The text of a string item: its <t>, or the <t> of each rich-text run; phonetic guides left out.
QString stringItemText(const pugi::xml_node &item)
{
    QString text;
    // Children other than <t> and <r> add nothing; a run without a <t> adds an empty text.
    for (pugi::xml_node c = item.first_child(); c; c = c.next_sibling()) {
        if (XmlNames::is(c, "t"))
            text += QString::fromUtf8(c.child_value());
        else if (XmlNames::is(c, "r"))
            text += QString::fromUtf8(XmlNames::child(c, "t").child_value());
    }
    return text;
}

QString numberText(const char *stored)
{
    bool ok = false;
    const double value = QByteArray(stored).toDouble(&ok);
    // Text that is not a finite number comes back exactly as stored; a number is rewritten, so
    // "1E+20" reads "1e+20".
    if (!ok || !std::isfinite(value))
        return QString::fromUtf8(stored);
    // Fifteen digits, as spreadsheets show them: 0.1+0.2 stored as 0.30000000000000004 reads 0.3.
    return QString::number(value, 'g', 15);
}

} // namespace

int XlsxReader::formatKind(const QString &code)
{
    // Only the first section (positive numbers) decides; quoted text, escaped characters and
    // bracketed parts (colours, locales, conditions) say nothing about dates.
    QString plain;
    // Letters are gathered lower-cased into `plain`, with quoted text dropped, and then judged
    // below: d or y, or m with neither h nor s, makes a date; otherwise h or s makes a time.
    // "yyyy-mm-dd" gives 1, "h:mm" gives 2 (its m means minutes beside h), "mm:ss" gives 2 and
    // "0.00" gives 0.
    bool quoted = false;
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar c = code[i];
        if (quoted) {
            quoted = c != QLatin1Char('"');
            continue;
        }
        if (c == QLatin1Char('"')) {
            quoted = true;
        } else if (c == QLatin1Char('\\') || c == QLatin1Char('_') || c == QLatin1Char('*')) {
            // A backslash, underscore or asterisk takes the next character with it, so "\d" or
            // "_m" add no date letter.
            ++i;
        } else if (c == QLatin1Char('[')) {
            // [h], [mm], [ss]: elapsed time.
            const qsizetype end = code.indexOf(QLatin1Char(']'), i);
            const QString inside = end < 0 ? QString() : code.mid(i + 1, end - i - 1).toLower();
            // Only a bracket holding one letter among h, m and s, repeated, adds that letter once:
            // "[hh]:mm" adds "h", while "[Red]" or "[>100]" add nothing.
            if (!inside.isEmpty()
                && (inside.count(QLatin1Char('h')) == inside.size() || inside.count(QLatin1Char('m')) == inside.size()
                    || inside.count(QLatin1Char('s')) == inside.size()))
                plain += inside.at(0);
            // With no closing bracket, the rest of the code is skipped.
            i = end < 0 ? code.size() : end;
        } else if (c == QLatin1Char(';')) {
            // The sections after the first semicolon are never looked at.
            break;
        } else {
            plain += c.toLower();
        }
    }
    const bool date = plain.contains(QLatin1Char('d')) || plain.contains(QLatin1Char('y'))
        || (plain.contains(QLatin1Char('m')) && !plain.contains(QLatin1Char('h')) && !plain.contains(QLatin1Char('s')));
    const bool time = plain.contains(QLatin1Char('h')) || plain.contains(QLatin1Char('s'));
    // A date wins when both are present: "yyyy-mm-dd hh:mm" gives 1, and serialDateText still adds
    // the time when the day has one.
    if (date)
        return 1;
    return time ? 2 : 0;
}

QString XlsxReader::serialDateText(double serial, bool system1904, bool timeOnly)
{
    // A serial that is negative, not finite or past the range comes back as a number with 15
    // significant digits.
    if (!std::isfinite(serial) || serial < 0 || serial > 2958466) // past 9999-12-31
        return QString::number(serial, 'g', 15);
    qint64 days = qint64(std::floor(serial));
    // The day's fraction is rounded to whole seconds, and a fraction that rounds to 86400 is
    // carried into the next day, so 1.9999999 reads as the start of day 2, never as "24:00:00".
    qint64 seconds = qint64(std::llround((serial - double(days)) * 86400.0));
    if (seconds >= 86400) {
        ++days;
        seconds -= 86400;
    }
    const QTime time = QTime(0, 0).addSecs(int(seconds));
    if (timeOnly)
        return time.toString(QStringLiteral("HH:mm:ss"));
    QDate date;
    // In the 1904 system, serial 0 is 1904-01-01. In the 1900 system, serial 1 is 1899-12-31 plus
    // 1, 1900-01-01, and 59 is 1900-02-28; from 61 on, the base moves back a day to absorb day 60,
    // so 61 is 1899-12-30 plus 61, 1900-03-01.
    if (system1904) {
        date = QDate(1904, 1, 1).addDays(days);
    } else if (days >= 61) {
        date = QDate(1899, 12, 30).addDays(days);
    } else if (days == 60) {
        // The 1900 system counts a 29 February 1900 that never was.
        return QStringLiteral("1900-02-29");
    } else {
        date = QDate(1899, 12, 31).addDays(days);
    }
    // Whole days come out as the date alone: serial 61.0 gives "1900-03-01" and 61.5 gives
    // "1900-03-01 12:00:00".
    if (seconds == 0)
        return date.toString(Qt::ISODate);
    return date.toString(Qt::ISODate) + QLatin1Char(' ') + time.toString(QStringLiteral("HH:mm:ss"));
}

bool XlsxReader::readPart(
    ZipArchive &archive, const QString &part, pugi::xml_document &document, QByteArray &bytes, qint64 &held)
{
    // The archive refuses a part larger than MaxPartBytes and reports its own error; the check
    // below then adds the estimated tree size and what `held` already counts, without adding this
    // part to `held`.
    std::optional<QByteArray> read = archive.read(part, XmlNames::MaxPartBytes);
    if (!read) {
        m_error = archive.error();
        return false;
    }
    if (!XmlNames::fitsInMemory(*read, held))
        return fail(FormatError::Kind::TooLarge, m_fileName,
            QStringLiteral("The part %1 holds too many elements to read: they would take more than %2 MB of memory.")
                .arg(part)
                .arg(XmlNames::MaxDocumentBytes / (1024 * 1024)));
    // load_buffer_inplace parses inside the buffer, and the tree's names and values point into it,
    // so callers keep `bytes` beside `document` for as long as they read its nodes.
    bytes = std::move(*read);
    const pugi::xml_parse_result parsed
        = document.load_buffer_inplace(bytes.data(), size_t(bytes.size()), ParseOptions);
    if (!parsed)
        return fail(FormatError::Kind::Malformed, m_fileName,
            QStringLiteral("The part %1 is damaged (%2).").arg(part, XmlNames::describe(parsed)));
    return true;
}

bool XlsxReader::open(const SourceOptions &options)
{
    // m_window is built from the options before any row is read, and readRow consults it for every
    // row.
    m_fileName = options.fileName;
    m_window = RowWindow(options);
    ZipArchive archive;
    if (!archive.open(m_fileName, QStringLiteral("Excel workbook"))) {
        m_error = archive.error();
        return false;
    }
    // The shared strings stay in memory while the sheet is read: they count against what the
    // sheet may take.
    qint64 held = 0;

    // The workbook lists the sheets by name and relationship id.
    QString workbookPart = QStringLiteral("xl/workbook.xml");
    if (!archive.contains(workbookPart))
        return fail(FormatError::Kind::Malformed, m_fileName,
            QStringLiteral("The file is not an Excel workbook: it has no workbook part."));
    pugi::xml_document workbook;
    QByteArray workbookBytes;
    if (!readPart(archive, workbookPart, workbook, workbookBytes, held))
        return false;
    const pugi::xml_node workbookRoot = workbook.document_element();
    const QString dateSystem
        = QString::fromUtf8(XmlNames::attribute(XmlNames::child(workbookRoot, "workbookPr"), "date1904").value());
    // Both "1" and "true" turn the 1904 system on; a missing attribute or any other value leaves
    // the 1900 system.
    m_system1904 = dateSystem == QLatin1String("1") || dateSystem == QLatin1String("true");

    WorkbookParts parts;
    // The relationships must come before the sheet list, because listSheets maps each sheet's
    // relationship id to its part through parts.targets.
    if (!readRelationships(archive, parts, held))
        return false;

    const QString chosenPart = listSheets(workbookRoot, parts.targets, options.table);
    // A workbook without sheet elements fails as empty, while one whose sheets lack the requested
    // name fails as malformed; the test of m_sheetNames must come first, since an empty list also
    // leaves chosenPart empty.
    if (m_sheetNames.isEmpty())
        return fail(FormatError::Kind::Empty, m_fileName, QStringLiteral("The workbook holds no sheet."));
    if (chosenPart.isEmpty())
        return fail(FormatError::Kind::Malformed, m_fileName,
            QStringLiteral("The workbook has no sheet \"%1\".").arg(options.table));

    // Shared strings and styles are read before the sheet, so the memory the shared strings hold
    // is already in `held` when the sheet's size is checked. Either part may be absent: every "s"
    // cell then reads empty, and every number reads undated.
    if (!parts.sharedStrings.isEmpty() && archive.contains(parts.sharedStrings)
        && !readSharedStrings(archive, parts.sharedStrings, held))
        return false;
    if (!parts.styles.isEmpty() && archive.contains(parts.styles) && !readStyles(archive, parts.styles, held))
        return false;

    // The sheet's document and bytes are members, not locals, because m_next and every later row
    // node point into them.
    if (!readPart(archive, chosenPart, m_sheet, m_sheetBytes, held))
        return false;
    const pugi::xml_node sheetData = XmlNames::child(m_sheet.document_element(), "sheetData");
    pugi::xml_node first = XmlNames::child(sheetData, "row");
    bool blank = true;
    // The comma operator runs cellRow only to set `blank` and then tests it; rows whose cells are
    // all empty or white space are passed over until one with content is found.
    while (first && (cellRow(first, MaxColumns, blank), blank))
        first = XmlNames::nextSibling(first, "row");
    if (!first)
        return fail(FormatError::Kind::Empty, m_fileName,
            QStringLiteral("The sheet \"%1\" is empty.")
                .arg(options.table.isEmpty() ? m_sheetNames.first() : options.table));
    // The title row is read a second time, keeping its values up to the last cell present; the
    // size of what titlesFrom returns becomes the width that readRow gives cellRow.
    m_titles = SourceColumns::titlesFrom(cellRow(first, MaxColumns, blank));
    m_next = XmlNames::nextSibling(first, "row");
    return true;
}

bool XlsxReader::readRelationships(ZipArchive &archive, WorkbookParts &parts, qint64 &held)
{
    // When this part is absent, or names no such parts, the default paths for shared strings and
    // styles are tried below.
    const QString relsPart = QStringLiteral("xl/_rels/workbook.xml.rels");
    if (archive.contains(relsPart)) {
        pugi::xml_document rels;
        QByteArray relsBytes;
        if (!readPart(archive, relsPart, rels, relsBytes, held))
            return false;
        for (pugi::xml_node r = XmlNames::child(rels.document_element(), "Relationship"); r;
             r = XmlNames::nextSibling(r, "Relationship")) {
            // Each target is resolved against "xl", the folder of workbook.xml.
            const QString target
                = resolveTarget(QStringLiteral("xl"), QString::fromUtf8(r.attribute("Target").value()));
            const QString type = QString::fromUtf8(r.attribute("Type").value());
            // A repeated Id replaces the earlier target.
            parts.targets.insert(QString::fromUtf8(r.attribute("Id").value()), target);
            // Only the end of the type is compared, so any namespace before "/sharedStrings" or
            // "/styles" is accepted; if several relationships match, the last one wins.
            if (type.endsWith(QLatin1String("/sharedStrings")))
                parts.sharedStrings = target;
            else if (type.endsWith(QLatin1String("/styles")))
                parts.styles = target;
        }
    }
    if (parts.sharedStrings.isEmpty() && archive.contains(QStringLiteral("xl/sharedStrings.xml")))
        parts.sharedStrings = QStringLiteral("xl/sharedStrings.xml");
    if (parts.styles.isEmpty() && archive.contains(QStringLiteral("xl/styles.xml")))
        parts.styles = QStringLiteral("xl/styles.xml");
    return true;
}

QString XlsxReader::listSheets(
    const pugi::xml_node &workbookRoot, const QHash<QString, QString> &targets, const QString &wanted)
{
    QString chosenPart;
    const pugi::xml_node sheets = XmlNames::child(workbookRoot, "sheets");
    int position = 0;
    for (pugi::xml_node sheet = XmlNames::child(sheets, "sheet"); sheet;
         sheet = XmlNames::nextSibling(sheet, "sheet")) {
        ++position;
        const QString name = QString::fromUtf8(sheet.attribute("name").value());
        // XmlNames::attribute finds "r:id" by its local name; a sheet without a matching
        // relationship falls back to sheetN.xml, where N is its 1-based position in the list.
        QString part = targets.value(QString::fromUtf8(XmlNames::attribute(sheet, "id").value()));
        if (part.isEmpty())
            part = QStringLiteral("xl/worksheets/sheet%1.xml").arg(position);
        m_sheetNames.append(name);
        // Every name is listed, but the part chosen is the first sheet when nothing is asked for,
        // otherwise the first sheet whose name equals `wanted` exactly.
        if (chosenPart.isEmpty() && (wanted.isEmpty() || wanted == name))
            chosenPart = part;
    }
    return chosenPart;
}

bool XlsxReader::readSharedStrings(ZipArchive &archive, const QString &part, qint64 &held)
{
    pugi::xml_document strings;
    QByteArray stringBytes;
    if (!readPart(archive, part, strings, stringBytes, held))
        return false;
    // The order matters, because a cell of type "s" holds the 0-based index of an <si> in this
    // list. With the estimate below, 1000 strings of 10 characters add 1000 * (40 + 20) = 60000 to
    // `held`.
    for (pugi::xml_node item = XmlNames::child(strings.document_element(), "si"); item;
         item = XmlNames::nextSibling(item, "si"))
        m_sharedStrings.append(stringItemText(item));
    // A string in the list takes its characters and about 40 bytes beside them.
    for (const QString &text : std::as_const(m_sharedStrings))
        held += 40 + 2 * text.size();
    return true;
}

bool XlsxReader::readStyles(ZipArchive &archive, const QString &part, qint64 &held)
{
    pugi::xml_document styles;
    QByteArray styleBytes;
    if (!readPart(archive, part, styles, styleBytes, held))
        return false;
    const pugi::xml_node root = styles.document_element();
    QHash<int, int> customKinds;
    // Custom formats are keyed by numFmtId; one without that attribute goes under -1.
    for (pugi::xml_node f = XmlNames::child(XmlNames::child(root, "numFmts"), "numFmt"); f;
         f = XmlNames::nextSibling(f, "numFmt"))
        customKinds.insert(
            f.attribute("numFmtId").as_int(-1), formatKind(QString::fromUtf8(f.attribute("formatCode").value())));
    // Each <xf> adds one entry to m_styles in document order, so a cell's "s" attribute indexes
    // the list directly. A custom format with the same id wins over the built-in ids tested below;
    // of those, 14 to 17 and 22 count as dates, and 18 to 21 and 45 to 47 as times.
    for (pugi::xml_node xf = XmlNames::child(XmlNames::child(root, "cellXfs"), "xf"); xf;
         xf = XmlNames::nextSibling(xf, "xf")) {
        const int id = xf.attribute("numFmtId").as_int(0);
        int kind = 0;
        if (customKinds.contains(id))
            kind = customKinds.value(id);
        else if ((id >= 14 && id <= 17) || id == 22)
            kind = 1;
        else if ((id >= 18 && id <= 21) || (id >= 45 && id <= 47))
            kind = 2;
        m_styles.append(kind == 1 ? StyleKind::Date : kind == 2 ? StyleKind::Time : StyleKind::Number);
    }
    return true;
}

QString XlsxReader::cellValue(const pugi::xml_node &cell) const
{
    // A missing "t" gives an empty text, which matches none of the types below, so the cell falls
    // through to the number path.
    const char *type = cell.attribute("t").value();
    if (!std::strcmp(type, "inlineStr"))
        return stringItemText(XmlNames::child(cell, "is"));
    const char *stored = XmlNames::child(cell, "v").child_value();
    if (!std::strcmp(type, "s")) {
        bool ok = false;
        // An index that does not parse, or that lies outside the list, gives an empty value
        // instead of failing the row.
        const qsizetype index = QByteArray(stored).toLongLong(&ok);
        return ok && index >= 0 && index < m_sharedStrings.size() ? m_sharedStrings.at(index) : QString();
    }
    // An empty boolean stays empty, "0" reads "False", and any other stored text reads "True".
    if (!std::strcmp(type, "b"))
        return *stored == '\0'          ? QString()
            : !std::strcmp(stored, "0") ? QStringLiteral("False")
                                        : QStringLiteral("True");
    if (!std::strcmp(type, "str") || !std::strcmp(type, "e"))
        return QString::fromUtf8(stored);
    if (*stored == '\0')
        return {};
    // "2024-03-05T00:00:00.000" becomes "2024-03-05 00:00:00.000", then "2024-03-05 00:00:00" once
    // everything from the first dot is dropped, then "2024-03-05"; "2024-03-05T14:30:00" gives
    // "2024-03-05 14:30:00".
    if (!std::strcmp(type, "d")) // an ISO date written as text by some programs
        return QString::fromUtf8(stored)
            .replace(QLatin1Char('T'), QLatin1Char(' '))
            .section(QLatin1Char('.'), 0, 0)
            .remove(QStringLiteral(" 00:00:00"));
    const int style = cell.attribute("s").as_int(0);
    // Only styles 1 to m_styles.size()-1 whose kind is a date or time are formatted; style 0, an
    // index past the list and stored text that is not a number all go to numberText.
    if (style > 0 && style < m_styles.size() && m_styles.at(style) != StyleKind::Number) {
        bool ok = false;
        const double serial = QByteArray(stored).toDouble(&ok);
        if (ok)
            return serialDateText(serial, m_system1904, m_styles.at(style) == StyleKind::Time);
    }
    return numberText(stored);
}

QStringList XlsxReader::cellRow(const pugi::xml_node &row, qsizetype width, bool &blank) const
{
    QStringList values;
    qsizetype extent = 0; // the columns placed so far, those past `width` included
    blank = true;
    for (pugi::xml_node cell = XmlNames::child(row, "c"); cell; cell = XmlNames::nextSibling(cell, "c")) {
        // A reference without a column, or with more than three letters, gives -1, and the cell
        // takes the next column.
        int column = referenceColumn(cell.attribute("r").value());
        // A cell beyond the widest sheet is dropped without moving `extent`, so a following cell
        // without a reference is not pushed past the limit with it.
        if (column >= MaxColumns)
            continue;
        if (column < 0)
            column = int(extent); // a cell without a reference follows the one before
        else if (column < extent)
            continue; // a cell out of order or repeated: the first one stands
        // With cells B1, D1 and then one without a reference, at width 5: B gives ["", B], D pads
        // to ["", B, "", D], and the last cell lands in column 4 (E).
        extent = column + 1;
        // Cells past the table's width are never handed out; they only tell whether the row is
        // empty.
        if (column >= width) {
            // Once a non-empty cell has been seen, values past the width are no longer computed.
            if (blank)
                blank = cellValue(cell).trimmed().isEmpty();
            continue;
        }
        // Gaps are filled with empty texts, so values.size() equals `column` before the append;
        // the list ends at the last cell inside `width` and may be shorter than it.
        while (column > values.size())
            values.append(QString());
        values.append(cellValue(cell));
        blank = blank && values.constLast().trimmed().isEmpty();
    }
    return values;
}

bool XlsxReader::readRow(QStringList &values)
{
    // m_next moves on before the row is judged, so a blank or skipped row never stalls the loop;
    // the loop ends when the rows run out or the window reports it is done.
    while (m_next && !m_window.done()) {
        const pugi::xml_node row = m_next;
        m_next = XmlNames::nextSibling(row, "row");
        bool blank = true;
        QStringList rowValues = cellRow(row, m_titles.size(), blank);
        // Blank rows are dropped before m_window.take() sees them, so the window counts only rows
        // with content.
        if (blank)
            continue;
        // A row the window does not take is passed over, and the next one is tried.
        if (!m_window.take())
            continue;
        values = std::move(rowValues);
        // The width is the number of titles, which also bounded the row in cellRow above.
        SourceColumns::fit(values, m_titles.size());
        return true;
    }
    return false;
}

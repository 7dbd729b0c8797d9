/*
 * Reads one table of a Word document into rows of cell text for the SourceReader interface. open()
 * checks the file and sends a file that isOleFile recognises to DocConverter, then reads the
 * converted copy from a temporary folder; any other file is read as it is. readDocx() parses
 * word/document.xml with pugixml, names every table, keeps the chosen table's non-empty rows in
 * m_rows and takes the first of them as the titles. readRow() then hands out the held rows one at
 * a time through SourceColumns, with m_next as the cursor and m_window as set by open(), so open()
 * must succeed before readRow() is called.
 */
#include "DocxReader.h"

#include "DocConverter.h"
#include "SourceColumns.h"
#include "XmlNames.h"
#include "ZipArchive.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstring>
#include <pugixml.hpp>
#include <vector>

namespace {

const QString DocumentPart = QStringLiteral("word/document.xml");

// Only the first eight bytes are compared with a fixed signature. A file that cannot be opened, or
// is shorter than eight bytes, gives false and is not treated as OLE.
bool isOleFile(const QString &fileName)
{
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) && file.read(8) == QByteArrayLiteral("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1");
}

// The text of a cell: its paragraphs one per line. Nested tables are left to be read as tables
// of their own. Walked without recursion.
QString cellText(const pugi::xml_node &cell)
{
    QString text;
    bool firstParagraph = true;
    pugi::xml_node node = cell.first_child();
    // This is a pre-order walk. It goes into the first child unless that subtree is skipped;
    // otherwise it moves to the next sibling, climbing through parents when needed. A cell whose
    // paragraphs hold the runs "a" and "b" gives "a\nb".
    while (node) {
        bool descend = true;
        if (node.type() == pugi::node_element) {
            const char *name = XmlNames::localName(node);
            if (!std::strcmp(name, "tbl") || !std::strcmp(name, "delText") || !std::strcmp(name, "instrText")
                || !std::strcmp(name, "tcPr") || !std::strcmp(name, "pPr") || !std::strcmp(name, "rPr")) {
                // These subtrees are not read: nested tables, deleted text, field instructions and
                // property blocks. A tracked deletion therefore adds nothing.
                descend = false;
            } else if (!std::strcmp(name, "p")) {
                // The newline goes before every paragraph except the first, so paragraph
                // boundaries add no leading or trailing break.
                if (!firstParagraph)
                    text += QLatin1Char('\n');
                firstParagraph = false;
            } else if (!std::strcmp(name, "t")) {
                // child_value() of a w:t is its text. parse_ws_pcdata in readDocx keeps a run that
                // holds only spaces.
                text += QString::fromUtf8(node.child_value());
                descend = false;
            } else if (!std::strcmp(name, "tab")) {
                text += QLatin1Char('\t');
            } else if (!std::strcmp(name, "br") || !std::strcmp(name, "cr")) {
                text += QLatin1Char('\n');
            } else if (!std::strcmp(name, "noBreakHyphen")) {
                text += QLatin1Char('-');
            }
        }
        if (descend && node.first_child()) {
            node = node.first_child();
            continue;
        }
        // Climbing stops at the cell itself, so the walk never moves on into neighbouring cells.
        while (node != cell && !node.next_sibling())
            node = node.parent();
        if (node == cell)
            break;
        node = node.next_sibling();
    }
    return text;
}

SourceColumns::SpannedRow rowValues(const pugi::xml_node &row)
{
    SourceColumns::SpannedRow values;
    const pugi::xml_node rowProperties = XmlNames::child(row, "trPr");
    // w:gridBefore skips grid columns before the first cell. A missing or non-numeric value reads
    // as 0, and the value is held to 0..1000.
    values.moveTo(qBound(0, XmlNames::attribute(XmlNames::child(rowProperties, "gridBefore"), "val").as_int(0), 1000));
    for (pugi::xml_node c = row.first_child(); c; c = c.next_sibling()) {
        // Cells may sit inside content controls (w:sdt/w:sdtContent) as well as directly.
        pugi::xml_node cell = c;
        // Only the first w:tc inside the control's content is read.
        if (XmlNames::is(c, "sdt"))
            cell = XmlNames::child(XmlNames::child(c, "sdtContent"), "tc");
        if (!XmlNames::is(cell, "tc"))
            continue;
        const pugi::xml_node properties = XmlNames::child(cell, "tcPr");
        // A missing w:gridSpan gives 1, and a span of 3 passes 3. Zero or negative values are
        // raised to 1, and anything above 1000 is cut to 1000.
        values.add(cellText(cell),
            qBound(1, XmlNames::attribute(XmlNames::child(properties, "gridSpan"), "val").as_int(1), 1000));
    }
    return values;
}

// Every table of the document body in document order, nested ones after their parent.
std::vector<pugi::xml_node> findTables(const pugi::xml_node &body)
{
    std::vector<pugi::xml_node> tables;
    // This is the same non-recursive walk as cellText but with no skipped subtrees, so tables
    // inside table cells are found too. A null body has no children and yields an empty list.
    for (pugi::xml_node node = body.first_child(); node;) {
        if (XmlNames::is(node, "tbl"))
            tables.push_back(node);
        if (node.first_child()) {
            node = node.first_child();
            continue;
        }
        while (node && node != body && !node.next_sibling())
            node = node.parent();
        if (!node || node == body)
            break;
        node = node.next_sibling();
    }
    return tables;
}

} // namespace

bool DocxReader::open(const SourceOptions &options)
{
    m_window = RowWindow(options);
    const QString &fileName = options.fileName;
    const QFileInfo info(fileName);
    if (!info.isFile())
        return fail(FormatError::Kind::CannotOpen, fileName, QStringLiteral("The file does not exist."));
    if (info.size() == 0)
        return fail(FormatError::Kind::Empty, fileName, QStringLiteral("The file is empty."));
    // Every file that is not recognised as OLE goes to readDocx, including a file with neither
    // signature. For such a file the archive's error is what gets reported.
    if (ZipArchive::hasZipSignature(fileName) || !isOleFile(fileName))
        return readDocx(fileName, options);

    // A Word 97-2003 document: converted first, then read like any other.
    QTemporaryDir workDir;
    // The converted copy lives in workDir, which is removed when open() returns. By then readDocx
    // has already copied every row into memory.
    if (!workDir.isValid())
        return fail(
            FormatError::Kind::CannotOpen, fileName, QStringLiteral("No temporary folder can be made to convert it."));
    // convertToDocx receives m_error, so an empty path returns false without this function setting
    // another message.
    const QString docx = DocConverter::convertToDocx(fileName, workDir, m_error);
    if (docx.isEmpty())
        return false;
    // On failure the message is rebuilt: the text after its first ": " is kept, with the same kind
    // and the user's file name.
    if (readDocx(docx, options))
        return true;
    // Messages name the user's file, not the converted copy.
    m_error = FormatError::make(m_error.kind, fileName, m_error.message.section(QStringLiteral(": "), 1, -1));
    return false;
}

bool DocxReader::readDocx(const QString &docxFile, const SourceOptions &options)
{
    ZipArchive archive;
    if (!archive.open(docxFile, QStringLiteral("Word document"))) {
        m_error = archive.error();
        return false;
    }
    std::optional<QByteArray> bytes = archive.read(DocumentPart, XmlNames::MaxPartBytes);
    if (!bytes) {
        m_error = archive.error();
        return false;
    }
    if (!XmlNames::fitsInMemory(*bytes))
        return fail(FormatError::Kind::TooLarge, docxFile,
            QStringLiteral("The document holds too many elements to read: they would take more than %1 MB of memory.")
                .arg(XmlNames::MaxDocumentBytes / (1024 * 1024)));
    pugi::xml_document document;
    // Parsing in place makes the nodes point into bytes, so bytes is declared before document and
    // outlives it. Every cell's text is copied into a QString before either is destroyed.
    const pugi::xml_parse_result parsed = document.load_buffer_inplace(
        bytes->data(), size_t(bytes->size()), pugi::parse_default | pugi::parse_ws_pcdata);
    if (!parsed)
        return fail(FormatError::Kind::Malformed, docxFile,
            QStringLiteral("The document's text is damaged (%1).").arg(XmlNames::describe(parsed)));
    const pugi::xml_node body = XmlNames::child(document.document_element(), "body");
    const std::vector<pugi::xml_node> tables = findTables(body);
    if (tables.empty())
        return fail(FormatError::Kind::Empty, docxFile, QStringLiteral("The document holds no table."));

    size_t chosen = 0;
    // An empty table option picks the first table. The loop still names every table for
    // tableNames().
    bool found = options.table.isEmpty();
    for (size_t i = 0; i < tables.size(); ++i) {
        const pugi::xml_node firstRow = XmlNames::child(tables[i], "tr");
        const SourceColumns::SpannedRow headingRow = rowValues(firstRow);
        const QString heading = headingRow.values(SourceColumns::tableWidth(headingRow.extent(), headingRow.extent()))
                                    .join(QStringLiteral(", "))
                                    .simplified();
        // A second table whose first row reads "Name" and "Date" is named "Table 2 (Name, Date)",
        // and an empty first row gives "Table 2". Headings longer than 60 characters are cut.
        const QString name = heading.isEmpty() ? QStringLiteral("Table %1").arg(i + 1)
                                               : QStringLiteral("Table %1 (%2)").arg(i + 1).arg(heading.left(60));
        m_tableNames.append(name);
        // When two tables have the same name, the first one is chosen.
        if (!found && name == options.table) {
            chosen = i;
            found = true;
        }
    }
    if (!found)
        return fail(FormatError::Kind::Malformed, docxFile,
            QStringLiteral("The document has no table \"%1\".").arg(options.table));

    for (pugi::xml_node row = XmlNames::child(tables[chosen], "tr"); row; row = XmlNames::nextSibling(row, "tr")) {
        SourceColumns::SpannedRow values = rowValues(row);
        // Rows that report isEmpty are dropped, so a blank first row does not become the titles.
        if (!values.isEmpty())
            m_rows.append(std::move(values));
    }
    if (m_rows.isEmpty())
        return fail(FormatError::Kind::Empty, docxFile, QStringLiteral("The table holds no rows."));
    const SourceColumns::SpannedRow titles = m_rows.takeFirst();
    // The titles are sized using the largest filledExtent over the title row and every data row.
    qint64 filled = titles.filledExtent();
    for (const SourceColumns::SpannedRow &row : std::as_const(m_rows))
        filled = qMax(filled, row.filledExtent());
    m_titles = SourceColumns::titlesFrom(titles.values(SourceColumns::tableWidth(titles.extent(), filled)));
    return true;
}

bool DocxReader::readRow(QStringList &values)
{
    // The held rows, the cursor m_next, the window from open() and the title count go to
    // SourceColumns::takeHeldRow, which fills values.
    return SourceColumns::takeHeldRow(m_rows, m_next, m_window, m_titles.size(), values);
}

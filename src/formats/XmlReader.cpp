/*
 * Reads a whole XML file into memory, parses it in place and offers it as one table in one of
 * three layouts, chosen from the root element. The layouts are a Pellwick table with its column
 * list, an XML spreadsheet workbook with worksheets, and any other document read as repeated
 * record elements. open reads the file, converts the encoding when needed and checks sizes, then
 * hands the root to openPellwick, openSpreadsheet or openRecords, each of which fills the titles
 * and points m_next at the first data row. readRow then steps from m_next through nextRowElement
 * and turns each element into values according to m_layout. The tree points into m_bytes, so the
 * two stay together for the reader's lifetime.
 */
#include "XmlReader.h"

#include "platform/TextCodecs.h"

#include "PellwickXml.h"
#include "SourceColumns.h"
#include "XmlNames.h"

#include <QDateTime>
#include <QFile>
#include <QRegularExpression>

#include <cstring>
#include <memory>

namespace {

// parse_ws_pcdata_single keeps white-space text when it is an element's only child, so a cell or
// field holding only spaces keeps them, while white space between elements is still dropped.
constexpr unsigned ParseOptions = pugi::parse_default | pugi::parse_ws_pcdata_single;

// The character set the XML declaration names, when it is one the parser does not know itself
// (it reads UTF-8, UTF-16, UTF-32 and Latin-1); such files are turned into UTF-8 first.
QByteArray singleByteDeclaration(const QByteArray &bytes)
{
    // Only the first 200 bytes are searched, read as Latin-1 so each byte maps to one character;
    // the declaration must open the file, after optional white space.
    static const QRegularExpression declaration(
        QStringLiteral(R"(^\s*<\?xml[^>]*encoding\s*=\s*["']([A-Za-z0-9_.:-]+)["'])"));
    const QRegularExpressionMatch match = declaration.match(QString::fromLatin1(bytes.left(200)));
    if (!match.hasMatch())
        return {};
    const QByteArray name = match.captured(1).toLatin1().toLower();
    // Unicode names return empty, and the parser then detects the encoding itself.
    if (name.startsWith("utf-") || name == "utf8" || name.startsWith("ucs"))
        return {};
    // Latin-1 is read as Windows-1252, which holds the same letters and also the quotes and
    // dashes that programs write in 0x80-0x9F while declaring Latin-1.
    if (name == "iso-8859-1" || name == "latin1" || name == "us-ascii")
        return "windows-1252";
    // An unknown name also returns empty, and the file is parsed as if nothing were declared;
    // "ISO-8859-15", for one, is lowered to "iso-8859-15" and returned when TextCodecs knows it.
    return TextCodecs::isKnown(name) ? name : QByteArray();
}

QString text(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// All the text inside an element, its children's included (a rich-text cell, a field with
// markup), in document order.
QString allText(const pugi::xml_node &node)
{
    // A single text child, the common case, is returned without the walk below.
    if (!node.first_child().next_sibling() && node.first_child().type() == pugi::node_pcdata)
        return text(node.child_value());
    QString result;
    // The walk is depth-first without recursion, so deep nesting does not grow the stack. It
    // descends into each first child and, at a node without a next sibling, climbs parents until
    // one has a sibling or `node` is reached. <Data>a<B>b</B>c</Data> gives "abc"; comments add
    // nothing.
    for (pugi::xml_node n = node.first_child(); n;) {
        if (n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata)
            result += text(n.value());
        if (n.first_child()) {
            n = n.first_child();
            continue;
        }
        while (n && n != node && !n.next_sibling())
            n = n.parent();
        if (!n || n == node)
            break;
        n = n.next_sibling();
    }
    return result;
}

bool isSpreadsheet(const pugi::xml_node &root)
{
    if (!XmlNames::is(root, "Workbook"))
        return false;
    // The namespace may be declared under any prefix, as xmlns or as xmlns:ss, so any attribute
    // with that value counts; otherwise a Worksheet child is enough.
    for (pugi::xml_attribute a = root.first_attribute(); a; a = a.next_attribute())
        if (std::strcmp(a.value(), "urn:schemas-microsoft-com:office:spreadsheet") == 0)
            return true;
    return bool(XmlNames::child(root, "Worksheet"));
}

bool isPellwick(const pugi::xml_node &root)
{
    // The root's name and its column list are matched exactly, prefix included, unlike the
    // local-name matching used for spreadsheets.
    return text(root.name()) == PellwickXml::Table && root.child(PellwickXml::Columns.data());
}

// A spreadsheet's date and time value, "2024-03-05T00:00:00.000", as the register writes dates:
// the date alone at midnight, else date and time.
QString spreadsheetDateTime(const QString &value)
{
    // Only the first 19 characters ("yyyy-MM-ddTHH:mm:ss") are parsed, which drops fractions of a
    // second, so "2024-03-05T14:30:00.000" gives "2024-03-05 14:30:00"; text that does not parse
    // comes back unchanged.
    const QDateTime when = QDateTime::fromString(value.left(19), Qt::ISODate);
    if (!when.isValid())
        return value;
    if (when.time() == QTime(0, 0))
        return when.date().toString(Qt::ISODate);
    return when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

} // namespace

bool XmlReader::open(const SourceOptions &options)
{
    // The options are kept, because the layout openers take the file name and the requested sheet
    // from them.
    m_options = options;
    m_window = RowWindow(options);
    const QString &fileName = options.fileName;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return fail(FormatError::Kind::CannotOpen, fileName, file.errorString());
    if (file.size() == 0)
        return fail(FormatError::Kind::Empty, fileName, QStringLiteral("The file is empty."));
    // The size is checked before reading, so a file over the limit is never loaded.
    if (file.size() > MaxXmlBytes)
        return fail(FormatError::Kind::TooLarge, fileName,
            QStringLiteral("The file is larger than %1 MB.").arg(MaxXmlBytes / (1024 * 1024)));
    QByteArray bytes = file.readAll();
    // A short read is reported as a failure to open.
    if (bytes.size() != file.size())
        return fail(FormatError::Kind::CannotOpen, fileName, file.errorString());
    file.close();

    // XML begins with markup (after a byte-order mark and white space); anything else is some
    // other kind of file.
    const QByteArray start = bytes.left(512);
    // A UTF-16 file has zero bytes between its characters, so the markup test below is skipped and
    // left to the parser.
    const bool wide = start.startsWith("\xFF\xFE") || start.startsWith("\xFE\xFF");
    if (!wide) {
        qsizetype first = start.startsWith("\xEF\xBB\xBF") ? 3 : 0;
        while (first < start.size() && QChar::isSpace(uchar(start[first])))
            ++first;
        // Only the first 512 bytes are looked at; a start made only of white space passes here and
        // later fails as holding no element.
        if (first < start.size() && start[first] != '<')
            return fail(FormatError::Kind::Malformed, fileName, QStringLiteral("The file is not an XML file."));
    }

    pugi::xml_encoding encoding = pugi::encoding_auto;
    // After conversion, the declaration still names the old character set, so the parser is told
    // outright to read UTF-8.
    if (const QByteArray declared = singleByteDeclaration(bytes); !declared.isEmpty()) {
        bytes = TextCodecs::decode(bytes, declared).toUtf8();
        encoding = pugi::encoding_utf8;
    }
    // The check runs on the bytes exactly as they will be parsed, after any conversion.
    if (!XmlNames::fitsInMemory(bytes))
        return fail(FormatError::Kind::TooLarge, fileName,
            QStringLiteral("The file holds too many elements to read: they would take more than %1 MB of memory.")
                .arg(XmlNames::MaxDocumentBytes / (1024 * 1024)));
    // Parsed in place: the tree points into these bytes, which the reader keeps while it reads,
    // so the file is held once. (A file in UTF-16 is turned into UTF-8 by the parser.)
    const qint64 parsedSize = bytes.size();
    m_bytes = std::move(bytes);
    const pugi::xml_parse_result parsed
        = m_document.load_buffer_inplace(m_bytes.data(), size_t(m_bytes.size()), ParseOptions, encoding);
    const pugi::xml_node root = m_document.document_element();
    if (!parsed) {
        if (parsed.status == pugi::status_no_document_element)
            return fail(FormatError::Kind::Empty, fileName, QStringLiteral("The file holds no XML element."));
        // A parser that ran out of input met a file cut off; elsewhere the file is damaged.
        const bool cutOff = qint64(parsed.offset) + 16 >= parsedSize;
        // For a 10000-byte input, an error at byte 9990 gives 9990 + 16 >= 10000 and is reported
        // as truncated, while one at byte 5000 is reported as malformed.
        return fail(cutOff ? FormatError::Kind::Truncated : FormatError::Kind::Malformed, fileName,
            QStringLiteral("The file is not well-formed XML (%1).").arg(XmlNames::describe(parsed)));
    }
    if (!root)
        return fail(FormatError::Kind::Empty, fileName, QStringLiteral("The file holds no XML element."));

    // The Pellwick test comes first, then the spreadsheet test; any other document with a root
    // element falls back to records, so open never fails for want of a layout.
    if (isPellwick(root)) {
        m_layout = Layout::Pellwick;
        return openPellwick(root);
    }
    if (isSpreadsheet(root)) {
        m_layout = Layout::Spreadsheet;
        return openSpreadsheet(root);
    }
    m_layout = Layout::Records;
    return openRecords(root);
}

bool XmlReader::openPellwick(const pugi::xml_node &table)
{
    // Children are matched by exact name. Name and title stand in for each other, so a column with
    // only one of them still gets both, and a column with neither gets empty texts.
    for (const pugi::xml_node &column : table.child(PellwickXml::Columns.data()).children(PellwickXml::Column.data())) {
        const QString name = text(column.attribute(PellwickXml::NameAttribute.data()).value());
        const QString title = text(column.attribute(PellwickXml::TitleAttribute.data()).value());
        m_names.append(name.isEmpty() ? title : name);
        m_titles.append(title.isEmpty() ? name : title);
    }
    if (m_titles.isEmpty())
        return fail(FormatError::Kind::Empty, m_options.fileName, QStringLiteral("The table lists no columns."));
    m_titles = SourceColumns::titlesFrom(m_titles);
    m_names = SourceColumns::titlesFrom(m_names);
    // m_next is the first Row child by exact name, and nextRowElement keeps to that name.
    m_next = table.child(PellwickXml::Row.data());
    return true;
}

QStringList XmlReader::pellwickRow(const pugi::xml_node &row) const
{
    QStringList values;
    // Values are taken by position, not matched to columns by name, and nested markup is flattened
    // by allText; readRow then fits the list to the title count.
    for (const pugi::xml_node &value : row.children(PellwickXml::Value.data()))
        values.append(allText(value));
    return values;
}

bool XmlReader::openSpreadsheet(const pugi::xml_node &workbook)
{
    pugi::xml_node chosen;
    for (pugi::xml_node sheet = XmlNames::child(workbook, "Worksheet"); sheet;
         sheet = XmlNames::nextSibling(sheet, "Worksheet")) {
        const QString name = text(XmlNames::attribute(sheet, "Name").value());
        // An unnamed sheet is called "Sheet" plus its 1-based position, and the requested table is
        // compared with that shown name.
        const QString shown = name.isEmpty() ? QStringLiteral("Sheet%1").arg(m_tableNames.size() + 1) : name;
        m_tableNames.append(shown);
        if (!chosen && (m_options.table.isEmpty() || m_options.table == shown))
            chosen = sheet;
    }
    if (m_tableNames.isEmpty())
        return fail(FormatError::Kind::Empty, m_options.fileName, QStringLiteral("The workbook holds no worksheet."));
    if (!chosen)
        return fail(FormatError::Kind::Malformed, m_options.fileName,
            QStringLiteral("The workbook has no worksheet \"%1\".").arg(m_options.table));
    const pugi::xml_node table = XmlNames::child(chosen, "Table");
    pugi::xml_node first = XmlNames::child(table, "Row");
    // Leading blank rows are passed over, so the first row with content gives the titles.
    while (first && spreadsheetRow(first).isBlank())
        first = XmlNames::nextSibling(first, "Row");
    if (!first)
        return fail(FormatError::Kind::Empty, m_options.fileName,
            QStringLiteral("The worksheet \"%1\" is empty.").arg(m_tableNames.value(m_tableNames.size() - 1)));
    const SourceColumns::SpannedRow titles = spreadsheetRow(first);
    m_next = XmlNames::nextSibling(first, "Row");
    // The sheet is read once more to find its last column that holds anything: merges and
    // skipped columns at the right end of the title row widen no row.
    qint64 filled = titles.filledExtent();
    // Every later row is read here once and again in readRow, so opening costs a full pass over
    // the sheet; `filled` ends as the largest filled extent of any row, the title row included.
    for (pugi::xml_node row = m_next; row; row = XmlNames::nextSibling(row, "Row"))
        filled = qMax(filled, spreadsheetRow(row).filledExtent());
    m_titles = SourceColumns::titlesFrom(titles.values(SourceColumns::tableWidth(titles.extent(), filled)));
    return true;
}

SourceColumns::SpannedRow XmlReader::spreadsheetRow(const pugi::xml_node &row) const
{
    SourceColumns::SpannedRow values;
    for (pugi::xml_node cell = XmlNames::child(row, "Cell"); cell; cell = XmlNames::nextSibling(cell, "Cell")) {
        // ss:Index gives the 1-based column of a cell after skipped empty ones.
        const int index = XmlNames::attribute(cell, "Index").as_int(0);
        // An index outside 1 to 16384 is ignored, and the cell goes after the one before.
        if (index > 0 && index <= 16384)
            values.moveTo(index - 1);
        const pugi::xml_node data = XmlNames::child(cell, "Data");
        const QString type = text(XmlNames::attribute(data, "Type").value());
        QString value = allText(data);
        // A Boolean "1" reads "True", and any other text, "0" included, reads "False". MergeAcross
        // 2 makes the cell cover 3 columns, and the bound keeps a huge value within 16384.
        if (type == QLatin1String("DateTime"))
            value = spreadsheetDateTime(value);
        else if (type == QLatin1String("Boolean"))
            value = value.trimmed() == QLatin1String("1") ? QStringLiteral("True") : QStringLiteral("False");
        // A merged cell covers the columns after it, which hold nothing of their own.
        values.add(value, 1 + qBound(0, XmlNames::attribute(cell, "MergeAcross").as_int(0), 16384));
    }
    return values;
}

bool XmlReader::openRecords(const pugi::xml_node &root)
{
    // Wrappers with a single element child are passed through: <export><records><record>...
    pugi::xml_node parent = root;
    // The parent moves into its only element child while that child also has an element
    // grandchild: <export><records><record><name> moves to <records>, but a lone <record> with
    // text fields is never entered, since its fields have no element children.
    for (;;) {
        pugi::xml_node only;
        int elements = 0;
        for (pugi::xml_node c = parent.first_child(); c; c = c.next_sibling())
            if (c.type() == pugi::node_element) {
                only = c;
                ++elements;
            }
        if (elements == 1 && only.find_child([](const pugi::xml_node &n) { return n.type() == pugi::node_element; })
            && only.find_child([](const pugi::xml_node &n) { return n.type() == pugi::node_element; })
                   .find_child([](const pugi::xml_node &n) { return n.type() == pugi::node_element; }))
            parent = only;
        else
            break;
    }
    // The record is the element name that repeats most under the parent.
    QHash<QByteArray, int> counts;
    QByteArray recordName;
    int best = 0;
    for (pugi::xml_node c = parent.first_child(); c; c = c.next_sibling()) {
        if (c.type() != pugi::node_element)
            continue;
        // Names are counted in full, prefix included; on a tie, the name that reached the top
        // count first is kept, so <a/><b/><b/><a/> gives "b".
        const int count = ++counts[QByteArray(c.name())];
        if (count > best) {
            best = count;
            recordName = c.name();
        }
    }
    if (recordName.isEmpty())
        return fail(FormatError::Kind::Empty, m_options.fileName, QStringLiteral("The file holds no records."));
    m_recordName = recordName.toStdString();

    // Fields in the order they first appear over all records; a record may leave some out.
    QSet<QByteArray> seen;
    for (pugi::xml_node record = parent.child(m_recordName.c_str()); record;
         record = record.next_sibling(m_recordName.c_str())) {
        // Attributes are keyed with a leading "@", so an attribute and a child element of the same
        // name become separate fields; any attribute whose name begins with "xmlns" is skipped.
        for (pugi::xml_attribute a = record.first_attribute(); a; a = a.next_attribute()) {
            const QByteArray key = QByteArray("@") + a.name();
            if (std::strncmp(a.name(), "xmlns", 5) == 0 || seen.contains(key))
                continue;
            seen.insert(key);
            m_fields.push_back({true, a.name()});
        }
        // Fields are gathered over every record, each record's attributes before its child
        // elements, in order of first appearance, so a field that only later records carry still
        // gets a column.
        for (pugi::xml_node c = record.first_child(); c; c = c.next_sibling()) {
            if (c.type() != pugi::node_element || seen.contains(QByteArray(c.name())))
                continue;
            seen.insert(QByteArray(c.name()));
            m_fields.push_back({false, c.name()});
        }
    }
    // Records with neither attributes nor element children give no field and fail here.
    if (m_fields.empty())
        return fail(FormatError::Kind::Malformed, m_options.fileName,
            QStringLiteral("The <%1> elements hold no fields.").arg(text(m_recordName.c_str())));
    QStringList titles;
    // Titles use the bare names, without the "@" of the key, in m_fields order, which recordRow
    // also follows.
    for (const Field &field : m_fields)
        titles.append(XmlNames::text(field.name.c_str()));
    m_titles = SourceColumns::titlesFrom(titles);
    // Only siblings with the record's exact name are rows; other elements under the parent are
    // skipped by nextRowElement as well.
    m_next = parent.child(m_recordName.c_str());
    return true;
}

QStringList XmlReader::recordRow(const pugi::xml_node &record) const
{
    QStringList values;
    values.reserve(qsizetype(m_fields.size()));
    // A missing attribute or child gives an empty value; of several children with the same name,
    // only the first is read.
    for (const Field &field : m_fields)
        values.append(field.attribute ? text(record.attribute(field.name.c_str()).value())
                                      : allText(record.child(field.name.c_str())));
    return values;
}

pugi::xml_node XmlReader::nextRowElement(const pugi::xml_node &from) const
{
    // Each layout steps on with the same name matching that found its first row: exact names for
    // Pellwick tables and records, local names for spreadsheets.
    switch (m_layout) {
    case Layout::Pellwick:
        return from.next_sibling(PellwickXml::Row.data());
    case Layout::Spreadsheet:
        return XmlNames::nextSibling(from, "Row");
    case Layout::Records:
        return from.next_sibling(m_recordName.c_str());
    }
    return {};
}

bool XmlReader::readRow(QStringList &values)
{
    // m_next moves on before the row is built, so a skipped row never stalls the loop.
    while (m_next && !m_window.done()) {
        const pugi::xml_node row = m_next;
        m_next = nextRowElement(row);
        QStringList rowValues;
        switch (m_layout) {
        case Layout::Pellwick:
            rowValues = pellwickRow(row);
            break;
        case Layout::Spreadsheet: {
            // Blank rows are dropped only in spreadsheets, and before the window sees them;
            // Pellwick rows and records always reach the window.
            const SourceColumns::SpannedRow cells = spreadsheetRow(row);
            // Empty rows of a sheet hold no record.
            if (cells.isBlank())
                continue;
            // Indexed and merged cells are laid out up to the title count.
            rowValues = cells.values(m_titles.size());
            break;
        }
        case Layout::Records:
            rowValues = recordRow(row);
            break;
        }
        // A row the window does not take is passed over, and the next one is tried.
        if (!m_window.take())
            continue;
        values = std::move(rowValues);
        SourceColumns::fit(values, m_titles.size());
        return true;
    }
    return false;
}

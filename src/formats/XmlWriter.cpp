/*
 * Writes a table in Pellwick's XML layout, in three calls that must run in order. writeStart emits
 * the declaration, a comment and the opening table element with the whole column list, and leaves
 * the table element open. writeRecord adds one row element per call, and writeEnd closes the
 * table. Every name, title and value passes through escaped, and put's false result is passed back
 * to the caller.
 */
#include "XmlWriter.h"

#include "ExportValues.h"
#include "PellwickXml.h"
#include "WriterText.h"

namespace {

// Gives the type attribute of a column; the return after the switch covers a value outside the
// four named kinds, which is written as text.
QLatin1StringView typeName(ExportColumn::Kind kind)
{
    switch (kind) {
    case ExportColumn::Kind::Text:
        return QLatin1StringView("text");
    case ExportColumn::Kind::Memo:
        return QLatin1StringView("memo");
    case ExportColumn::Kind::Integer:
        return QLatin1StringView("integer");
    case ExportColumn::Kind::Date:
        return QLatin1StringView("date");
    }
    return QLatin1StringView("text");
}

} // namespace

XmlWriter::XmlWriter(QIODevice *device) : StreamTargetWriter(device)
{ }

QString XmlWriter::escaped(const QString &text, bool forAttribute)
{
    QString out;
    out.reserve(text.size() + 8);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        const char16_t u = c.unicode();
        // A high surrogate is kept only with the low one right after it; the index then moves past
        // the pair. An unpaired one is dropped, so "a", U+D800, "b" becomes "ab".
        if (c.isHighSurrogate()) {
            if (i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
                out += c;
                out += text[++i];
            }
            continue;
        }
        // Only a low surrogate with no high one before it gets here, as a paired one was consumed
        // above.
        if (c.isLowSurrogate() || u == 0xFFFE || u == 0xFFFF)
            continue;
        switch (u) {
        case u'&':
            out += QLatin1String("&amp;");
            break;
        case u'<':
            out += QLatin1String("&lt;");
            break;
        case u'>':
            out += QLatin1String("&gt;");
            break;
        case u'\r':
            out += QLatin1String("&#13;");
            break;
        case u'"':
            if (forAttribute)
                out += QLatin1String("&quot;");
            else
                out += c;
            break;
        case u'\n':
            if (forAttribute)
                out += QLatin1String("&#10;");
            else
                out += c;
            break;
        case u'\t':
            if (forAttribute)
                out += QLatin1String("&#9;");
            else
                out += c;
            break;
        // Tab, LF and CR were handled above, so anything still below U+0020 is a control character
        // XML 1.0 cannot hold, and it is left out along with DEL.
        default:
            if (u >= 0x20 && u != 0x7F) // DEL is allowed, but no reader wants it
                out += c;
        }
    }
    return out;
}

bool XmlWriter::writeStart()
{
    // An empty SQL table name falls back to a fixed name, so the table element always has a name
    // attribute.
    QString tableName = options().sqlTableName.isEmpty() ? QStringLiteral("LinkCheck") : options().sqlTableName;
    QString head = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- %1 -->\n<%2 %3=\"%4\">\n  <%5>\n")
                       .arg(WriterText::commentText(options().generator, u"--"), PellwickXml::Table,
                           PellwickXml::NameAttribute, escaped(tableName, true), PellwickXml::Columns);
    for (const ExportColumn &column : options().columns) {
        head += QStringLiteral("    <%1 %2=\"%3\" %4=\"%5\" %6=\"%7\"")
                    .arg(PellwickXml::Column, PellwickXml::NameAttribute, escaped(column.field, true),
                        PellwickXml::TitleAttribute, escaped(column.title, true), PellwickXml::TypeAttribute,
                        typeName(column.kind));
        // Only text columns with a positive size get a size attribute: size 40 gives size="40",
        // while size 0 and memo, integer or date columns get none.
        if (column.kind == ExportColumn::Kind::Text && column.size > 0)
            head += QStringLiteral(" %1=\"%2\"").arg(PellwickXml::SizeAttribute).arg(column.size);
        head += QLatin1String("/>\n");
    }
    head += QStringLiteral("  </%1>\n").arg(PellwickXml::Columns);
    return put(head);
}

bool XmlWriter::writeRecord(const QVariantList &values)
{
    using namespace PellwickXml;
    QString row = QLatin1String("  <") + Row + QLatin1String(">\n");
    // Writes one value element per declared column. A short list gives invalid variants for the
    // missing ones, and values past the column count are not written.
    for (qsizetype i = 0; i < options().columns.size(); ++i) {
        // Escaped as character data, so tabs, LF and quotes stay literal inside the element.
        const QString text = escaped(ExportValues::text(values.value(i)), false);
        if (text.isEmpty())
            row += QLatin1String("    <") + Value + QLatin1String("/>\n");
        else
            row += QLatin1String("    <") + Value + QLatin1Char('>') + text + QLatin1String("</") + Value
                + QLatin1String(">\n");
    }
    row += QLatin1String("  </") + Row + QLatin1String(">\n");
    return put(row);
}

bool XmlWriter::writeEnd()
{
    return put(QStringLiteral("</%1>\n").arg(PellwickXml::Table));
}

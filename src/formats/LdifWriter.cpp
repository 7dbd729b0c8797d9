/*
 * Turns export rows into LDIF entries. writeStart maps each column to an attribute name once and
 * records which column is Name; m_names is indexed by column. writeRecord then builds one entry
 * per row: it escapes the name with dnValue for the DN and sends every line through attributeLine,
 * which picks plain or base64 form and folds the line. Both methods return the result of put().
 */
#include "LdifWriter.h"

#include "ExportValues.h"
#include "WriterText.h"

namespace {

// The folding width: no output line, line feed aside, is longer than 76 bytes.
constexpr qsizetype LineLength = 76;

// Only printable ASCII (0x20 to 0x7E) may be written plain, and not with a leading space, ':' or
// '<' or a trailing space. An empty value counts as plain.
bool isSafe(const QByteArray &value)
{
    if (value.isEmpty())
        return true;
    const char first = value.front();
    if (first == ' ' || first == ':' || first == '<' || value.back() == ' ')
        return false;
    for (const char byte : value) {
        const auto u = static_cast<unsigned char>(byte);
        if (u < 0x20 || u >= 0x7F)
            return false;
    }
    return true;
}

// The first piece takes 76 bytes; each continuation is a leading space plus 75 bytes. A 200-byte
// line becomes 76 bytes, then 1+75, then 1+49.
QByteArray folded(const QByteArray &line)
{
    if (line.size() <= LineLength)
        return line + '\n';
    QByteArray out = line.left(LineLength) + '\n';
    for (qsizetype at = LineLength; at < line.size(); at += LineLength - 1)
        out += ' ' + line.mid(at, LineLength - 1) + '\n';
    return out;
}

} // namespace

LdifWriter::LdifWriter(QIODevice *device) : StreamTargetWriter(device)
{ }

QByteArray LdifWriter::attributeLine(const QByteArray &name, const QString &value)
{
    const QByteArray bytes = value.toUtf8();
    if (isSafe(bytes))
        return folded(name + ": " + bytes);
    return folded(name + ":: " + bytes.toBase64());
}

QString LdifWriter::dnValue(const QString &value)
{
    QString out;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        const char16_t u = c.unicode();
        const bool leading = i == 0 && (u == u' ' || u == u'#');
        const bool trailing = i + 1 == value.size() && u == u' ';
        if (u == u'"' || u == u'+' || u == u',' || u == u';' || u == u'<' || u == u'>' || u == u'\\' || u == u'='
            || leading || trailing) {
            out += QLatin1Char('\\');
            out += c;
        } else if (u < 0x20 || u == 0x7F) {
            // A control character becomes a backslash and two hex digits, so a tab becomes \09.
            // Characters beyond ASCII pass through unchanged.
            out += QStringLiteral("\\%1").arg(int(u), 2, 16, QLatin1Char('0'));
        } else {
            out += c;
        }
    }
    return out;
}

QByteArray LdifWriter::attributeName(const QString &field)
{
    QByteArray name;
    for (const QChar c : field) {
        const char16_t u = c.unicode();
        // ASCII letters are kept anywhere. Digits and '-' are kept only once a letter has been
        // kept, and everything else is dropped, so "2nd Phone-No." becomes "ndPhone-No".
        if ((u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z')
            || (!name.isEmpty() && ((u >= u'0' && u <= u'9') || u == u'-')))
            name += char(u);
    }
    return name;
}

bool LdifWriter::writeStart()
{
    m_names.clear();
    m_nameColumn = -1;
    // Seeded with the names each entry writes itself, so a column called cn or objectClass becomes
    // cn2 or objectClass2 instead of clashing.
    QList<QByteArray> seen{"objectclass", "cn"};
    for (qsizetype c = 0; c < options().columns.size(); ++c) {
        const ExportColumn &column = options().columns[c];
        if (m_nameColumn < 0 && column.field.compare(QLatin1String("Name"), Qt::CaseInsensitive) == 0) {
            m_nameColumn = c;
            m_names << "cn";
            continue;
        }
        QByteArray name = attributeName(column.field);
        if (name.isEmpty())
            name = "field";
        // Attribute names are compared without case; a second one of the same name gets a number.
        const QByteArray base = name;
        for (int n = 2; seen.contains(name.toLower()); ++n)
            name = base + QByteArray::number(n);
        seen << name.toLower();
        m_names << name;
    }
    return put(QByteArrayView(QByteArray("# " + WriterText::oneLine(options().generator).toUtf8() + "\nversion: 1\n")));
}

bool LdifWriter::writeRecord(const QVariantList &values)
{
    const QString name = m_nameColumn >= 0 ? ExportValues::text(values.value(m_nameColumn)) : QString();
    // The base DN is appended trimmed but not escaped. A blank base leaves the DN as cn=<name>
    // alone.
    QString dn = QStringLiteral("cn=") + dnValue(name);
    if (!options().ldifBaseDn.trimmed().isEmpty())
        dn += QLatin1Char(',') + options().ldifBaseDn.trimmed();
    QByteArray entry = "\n" + attributeLine("dn", dn) + "objectClass: top\nobjectClass: extensibleObject\n";
    if (m_nameColumn < 0)
        entry += attributeLine("cn", name);
    for (qsizetype c = 0; c < options().columns.size(); ++c) {
        const QString text = ExportValues::text(values.value(c));
        // The Name column is written even when it is empty, so each entry keeps its cn.
        if (!text.isEmpty() || c == m_nameColumn)
            entry += attributeLine(m_names[c], text);
    }
    return put(QByteArrayView(entry));
}

/*
 * Writes SYLK records through the base class. writeStart() writes the ID record and, when addTitle
 * is set, a text cell and a style record per title in row 1. writeRecord() writes one C record per
 * non-empty cell in the row rowNumber() gives, and writeEnd() closes with E. Text goes through
 * constantText() and putEncoded() in the spreadsheet encoding. Integers go through put() as UTF-8
 * digits, which are the same bytes in Windows-1252.
 */
#include "SylkWriter.h"

#include "ExportValues.h"
#include "WriterText.h"

namespace {
const QString LineBreak = QStringLiteral("\x1b :");
} // namespace

SylkWriter::SylkWriter(QIODevice *device) : StreamTargetWriter(device)
{ }

QString SylkWriter::constantText(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        const char16_t u = c.unicode();
        if (u == u'\r' || u == u'\n') {
            // CR LF counts as one break, and a lone CR or LF also counts as one: "a\r\nb" becomes
            // a, ESC " :", b.
            if (u == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
            out += LineBreak;
        } else if (u == u';') {
            out += QLatin1String(";;");
        } else if (u >= 0x20 ? u != 0x7F : u == u'\t') {
            out += c;
        }
    }
    return out;
}

bool SylkWriter::writeStart()
{
    // The raw generator label is passed as the value, so an encoding error quotes it as the user
    // gave it.
    if (!putEncoded(QStringLiteral("ID;P%1\r\n").arg(constantText(WriterText::oneLine(options().generator))),
            options().generator, QStringLiteral("the generator label")))
        return false;
    if (!options().addTitle)
        return true;
    for (qsizetype c = 0; c < options().columns.size(); ++c) {
        const QString &title = options().columns[c].title;
        // The D style is bold: the title row as the format's own type style.
        const QString record
            = QStringLiteral("C;Y1;X%1;K\"%2\"\r\nF;SD;Y1;X%1\r\n").arg(c + 1).arg(constantText(title));
        if (!putEncoded(record, title, QStringLiteral("the title of column %1").arg(c + 1)))
            return false;
    }
    return true;
}

bool SylkWriter::writeRecord(const QVariantList &values)
{
    // With a title row the first record lands in row 2; without one it lands in row 1.
    const qsizetype y = rowNumber();
    for (qsizetype c = 0; c < options().columns.size(); ++c) {
        const QVariant value = values.value(c);
        const int type = value.typeId();
        // Only Int and LongLong are written as bare numbers; every other type goes through
        // ExportValues::text() as a quoted constant.
        if (type == QMetaType::Int || type == QMetaType::LongLong) {
            put(QStringLiteral("C;Y%1;X%2;K%3\r\n").arg(y).arg(c + 1).arg(value.toLongLong()));
            continue;
        }
        const QString text = ExportValues::text(value);
        const QString constant = constantText(text);
        // An empty constant writes no record, so the cell is simply absent.
        if (constant.isEmpty())
            continue;
        if (!putEncoded(QStringLiteral("C;Y%1;X%2;K\"%3\"\r\n").arg(y).arg(c + 1).arg(constant), text, valuePlace(c)))
            return false;
    }
    return true;
}

bool SylkWriter::writeEnd()
{
    return put(QByteArrayView("E\r\n"));
}

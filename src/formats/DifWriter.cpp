#include "DifWriter.h"

#include "ExportValues.h"
#include "WriterText.h"

DifWriter::DifWriter(QIODevice *device) : StreamTargetWriter(device)
{ }

QString DifWriter::quoted(const QString &text)
{
    // The format has no escape for a quote inside a string: readers take what stands between the
    // first and the last quote of the line. A doubled quote would be shown doubled by some of
    // them, so quotes are written as they are.
    return QLatin1Char('"') + WriterText::withoutControls(text, true) + QLatin1Char('"');
}

bool DifWriter::writeStart()
{
    const QString head
        = QStringLiteral("TABLE\r\n0,1\r\n%1\r\nVECTORS\r\n0,%2\r\n\"\"\r\nTUPLES\r\n0,0\r\n\"\"\r\n"
                         "DATA\r\n0,0\r\n\"\"\r\n")
              .arg(quoted(WriterText::oneLine(options().generator)), QString::number(options().columns.size()));
    if (!putEncoded(head, options().generator, QStringLiteral("the generator label")))
        return false;
    if (!options().addTitle)
        return true;
    put(QByteArrayView("-1,0\r\nBOT\r\n"));
    for (qsizetype c = 0; c < options().columns.size(); ++c) {
        const QString &title = options().columns[c].title;
        if (!putEncoded(QStringLiteral("1,0\r\n%1\r\n").arg(quoted(title)), title,
                QStringLiteral("the title of column %1").arg(c + 1)))
            return false;
    }
    return true;
}

bool DifWriter::writeRecord(const QVariantList &values)
{
    put(QByteArrayView("-1,0\r\nBOT\r\n"));
    for (qsizetype c = 0; c < options().columns.size(); ++c) {
        const QVariant value = values.value(c);
        const int type = value.typeId();
        if (type == QMetaType::Int || type == QMetaType::LongLong) {
            put(QStringLiteral("0,%1\r\nV\r\n").arg(value.toLongLong()));
            continue;
        }
        const QString text = ExportValues::text(value);
        // Some spreadsheet programs take a DIF string as if it were typed, so a value starting
        // with = + - @ would run as a formula; the leading ' that marks typed text prevents it.
        const QString shown
            = options().neutraliseFormulas && WriterText::looksLikeFormula(text) ? QStringLiteral("'") + text : text;
        if (!putEncoded(QStringLiteral("1,0\r\n%1\r\n").arg(quoted(shown)), text, valuePlace(c)))
            return false;
    }
    return true;
}

bool DifWriter::writeEnd()
{
    return put(QByteArrayView("-1,0\r\nEOD\r\n"));
}

/*
 * Writes records as one standalone HTML page holding a single table. writeStart emits the head, a
 * small style sheet, an optional <thead> row of column titles, and opens <tbody>. writeRecord then
 * adds one <tr> of <td> cells per record, and writeEnd closes everything, so the calls must come
 * in that order.
 */
#include "HtmlWriter.h"

#include "ExportValues.h"
#include "WriterText.h"

#include <QFileInfo>

HtmlWriter::HtmlWriter(QIODevice *device) : StreamTargetWriter(device)
{ }

QString HtmlWriter::escaped(const QString &text)
{
    // Control characters are dropped and line breaks made \n before markup escaping; the pre-wrap
    // style then shows those breaks inside the cell.
    return WriterText::markupEscaped(WriterText::unixBreaks(WriterText::withoutControls(text, true)));
}

QString HtmlWriter::tableRow(const QStringList &cells, QLatin1StringView tag)
{
    QString row = QStringLiteral("<tr>");
    for (const QString &cell : cells)
        row += QLatin1Char('<') + tag + QLatin1Char('>') + escaped(cell) + QLatin1String("</") + tag + QLatin1Char('>');
    row += QLatin1String("</tr>\n");
    return row;
}

QStringList HtmlWriter::rowTexts(const TargetOptions &options, const QVariantList &values)
{
    QStringList cells;
    // Cells follow the column list, not the record: values.value(i) yields an empty QVariant past
    // the record's end, so each row has as many cells as columns.
    for (qsizetype i = 0; i < options.columns.size(); ++i)
        cells << ExportValues::text(values.value(i));
    return cells;
}

bool HtmlWriter::writeStart()
{
    QString title = QFileInfo(targetName()).completeBaseName();
    // A target such as ".html" has an empty complete base name and gets this title instead.
    if (title.isEmpty())
        title = QStringLiteral("Pellwick Export");
    QString head
        = QStringLiteral("<!DOCTYPE html>\n"
                         "<html>\n"
                         "<head>\n"
                         "<meta charset=\"utf-8\" />\n"
                         "<!-- %1 -->\n"
                         "<title>%2</title>\n"
                         "<style>\n"
                         "table { border-collapse: collapse; }\n"
                         "th, td { border: 1px solid #999; padding: 2px 6px; text-align: left; vertical-align: top;"
                         " white-space: pre-wrap; }\n"
                         "th { font-weight: bold; }\n"
                         "</style>\n"
                         "</head>\n"
                         "<body>\n"
                         "<table>\n")
              .arg(WriterText::commentText(options().generator, u"--"), escaped(WriterText::oneLine(title)));
    if (options().addTitle) {
        QStringList titles;
        for (const ExportColumn &column : options().columns)
            titles << column.title;
        head += QLatin1String("<thead>\n") + tableRow(titles, QLatin1StringView("th")) + QLatin1String("</thead>\n");
    }
    // <tbody> is opened even without titles; writeEnd closes it.
    head += QLatin1String("<tbody>\n");
    return put(head);
}

bool HtmlWriter::writeRecord(const QVariantList &values)
{
    return put(tableRow(rowTexts(options(), values), QLatin1StringView("td")));
}

bool HtmlWriter::writeEnd()
{
    return put(QByteArrayView("</tbody>\n</table>\n</body>\n</html>\n"));
}

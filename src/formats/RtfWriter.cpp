/*
 * Writes the export as an RTF document holding one bordered table. writeStart picks the paper's
 * orientation and the cells' right edges from the columns' natural widths, writes the head and the
 * optional title row, and keeps the row definition in m_rowStart. writeRecord puts that definition
 * before each row's cells. writeEnd closes the group that writeStart opened with {\rtf1. All text
 * passes through escaped.
 */
#include "RtfWriter.h"

#include "ColumnWidths.h"
#include "ExportValues.h"
#include "WriterText.h"

#include <QFileInfo>

namespace {
// Letter paper and half-inch margins, in twips.
constexpr int PaperShort = 12240;
constexpr int PaperLong = 15840;
constexpr int Margin = 720;
// Roughly one character of the 9-point table font, and the padding of a cell.
constexpr int CharacterTwips = 100;
constexpr int CellPadding = 60;
} // namespace

RtfWriter::RtfWriter(QIODevice *device) : StreamTargetWriter(device)
{ }

QByteArray RtfWriter::escaped(const QString &text)
{
    QByteArray out;
    out.reserve(text.size() + 8);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        if (u == u'\r' || u == u'\n') {
            if (u == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
            out += "\\line ";
        } else if (u == u'\t') {
            out += "\\tab ";
        } else if (u == u'\\' || u == u'{' || u == u'}') {
            out += '\\';
            out += char(u);
        } else if (u >= 0x20 && u < 0x7F) {
            out += char(u);
        } else if (u >= 0x80) {
            // An unpaired surrogate is no character; the pairs go as two escapes.
            const bool paired = text[i].isHighSurrogate() ? (i + 1 < text.size() && text[i + 1].isLowSurrogate())
                : text[i].isLowSurrogate()                ? (i > 0 && text[i - 1].isHighSurrogate())
                                                          : true;
            if (!paired)
                continue;
            out += "\\u";
            out += QByteArray::number(int(u) > 32767 ? int(u) - 65536 : int(u));
            out += '?';
        }
    }
    return out;
}

bool RtfWriter::writeStart()
{
    const QList<int> natural = ColumnWidths::natural(options());
    // This is in twips: 100 per character of natural width plus 120 of padding per column. For
    // example, natural widths {10, 30} give 4000 + 240 = 4240.
    const int wanted = ColumnWidths::total(natural) * CharacterTwips + int(natural.size()) * CellPadding * 2;
    // The table is turned landscape only when it would not fit the 10800 twips of a portrait page.
    // Our 4240 stays portrait.
    const bool landscape = wanted > PaperShort - 2 * Margin;
    const int paperWidth = landscape ? PaperLong : PaperShort;
    const int paperHeight = landscape ? PaperShort : PaperLong;
    const int usable = paperWidth - 2 * Margin;
    // At least 1, so that an all-zero total cannot divide by zero below.
    const int total = std::max(1, ColumnWidths::total(natural));

    QByteArray cells;
    int right = 0;
    for (qsizetype c = 0; c < natural.size(); ++c) {
        // Each column takes its share of the usable width, at least 200 twips, and the last column
        // always ends exactly at the usable edge. With {10, 30} and 10800, the edges are 2700 and
        // 10800.
        right = c + 1 == natural.size() ? usable : right + std::max(200, usable * natural[c] / total);
        cells += "\\clbrdrt\\brdrs\\brdrw10\\clbrdrl\\brdrs\\brdrw10\\clbrdrb\\brdrs\\brdrw10\\clbrdrr\\brdrs\\brdrw10"
                 "\\cellx"
            + QByteArray::number(right);
    }
    const QByteArray definition = "\\trgaph" + QByteArray::number(CellPadding) + "\\trleft0" + cells + "\n";
    // RTF has no table object, so every row must restate its cell layout. This definition is
    // therefore written before each row.
    m_rowStart = "\\trowd" + definition;

    QString title = QFileInfo(targetName()).completeBaseName();
    if (title.isEmpty())
        title = QStringLiteral("Pellwick Export");
    const QByteArray label = escaped(WriterText::oneLine(options().generator));
    QByteArray head = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1\n"
                      "{\\fonttbl{\\f0\\fswiss\\fcharset0 Arial;}}\n"
                      "{\\info{\\title "
        + escaped(WriterText::oneLine(title)) + "}{\\operator " + label
        + "}}\n"
          "\\paperw"
        + QByteArray::number(paperWidth) + "\\paperh" + QByteArray::number(paperHeight) + "\\margl"
        + QByteArray::number(Margin) + "\\margr" + QByteArray::number(Margin) + "\\margt" + QByteArray::number(Margin)
        + "\\margb" + QByteArray::number(Margin) + (landscape ? "\\landscape" : "")
        + "\n"
          "\\sectd"
        + (landscape ? "\\lndscpsxn" : "")
        + "\n"
          "{\\header\\pard\\plain\\f0\\fs16 "
        + label
        + "\\par}\n"
          "\\pard\\plain\\f0\\fs18\n";
    if (options().addTitle) {
        // \trhdr repeats the title row at the top of every page the table runs onto.
        head += "\\trowd\\trhdr" + definition;
        for (const ExportColumn &column : options().columns)
            head += "\\pard\\intbl\\plain\\f0\\fs18\\b " + escaped(column.title) + "\\b0\\cell\n";
        head += "\\row\n";
    }
    return put(QByteArrayView(head));
}

bool RtfWriter::writeRecord(const QVariantList &values)
{
    QByteArray row = m_rowStart;
    for (qsizetype c = 0; c < options().columns.size(); ++c)
        row += "\\pard\\intbl\\plain\\f0\\fs18 " + escaped(ExportValues::text(values.value(c))) + "\\cell\n";
    row += "\\row\n";
    return put(QByteArrayView(row));
}

bool RtfWriter::writeEnd()
{
    // The final \par ends the document after the table, and the brace closes the group opened by
    // {\rtf1.
    return put(QByteArrayView("\\pard\\par\n}\n"));
}

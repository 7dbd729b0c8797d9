/*
 * Turns each exported record into one line of delimited or fixed-width text and writes it through
 * put. writeStart checks the character set and delimiter, works out the fixed widths and writes
 * the title line. writeRecord turns values into text, and writeLine joins and encodes them. UTF-8
 * lines are written directly; other sets go through encodeInto, which fails with a message naming
 * the column and value a character cannot be held in.
 */
#include "TextWriter.h"

#include "platform/TextCodecs.h"

#include "ExportValues.h"
#include "WriterText.h"

TextWriter::TextWriter(QIODevice *device) : StreamTargetWriter(device)
{ }

bool TextWriter::writeStart()
{
    // An empty encoding means UTF-8, and the comparison ignores case, so UTF8 and utf-8 both take
    // the direct path.
    const QByteArray codec = options().encoding.isEmpty() ? QByteArray("UTF-8") : options().encoding;
    const QByteArray lower = codec.toLower();
    m_utf8 = lower == "utf-8" || lower == "utf8";
    if (!m_utf8 && !TextCodecs::isKnown(codec))
        return failValue(QStringLiteral("the character set %1 is not known").arg(QString::fromLatin1(codec)));
    if (!options().fixedWidth) {
        const QChar d = options().delimiter;
        if (d.isNull() || d == QLatin1Char('\r') || d == QLatin1Char('\n'))
            return failValue(QStringLiteral("the fields need a delimiter other than a line break"));
        if (d == options().qualifier)
            return failValue(QStringLiteral("the delimiter and the qualifier must differ"));
    }

    m_widths.clear();
    // Widths are computed in both layouts but used only in fixed width; a text column with no size
    // gets MemoWidth.
    for (const ExportColumn &column : options().columns) {
        int width = 0;
        switch (column.kind) {
        case ExportColumn::Kind::Text:
            width = column.size > 0 ? column.size : MemoWidth;
            break;
        case ExportColumn::Kind::Memo:
            width = MemoWidth;
            break;
        case ExportColumn::Kind::Integer:
            width = 11;
            break; // "-2147483648"
        case ExportColumn::Kind::Date:
            width = 10;
            break; // "12/31/2026"
        }
        if (options().addTitle)
            width = std::max<int>(width, int(WriterText::characterCount(WriterText::oneLine(column.title))));
        m_widths << width;
    }
    if (!options().addTitle)
        return true;
    QStringList titles;
    for (const ExportColumn &column : options().columns)
        titles << column.title;
    // Every title is marked for neutralising, which delimitedField still applies only when
    // neutraliseFormulas is set.
    return writeLine(titles, QList<bool>(titles.size(), true), true);
}

bool TextWriter::writeRecord(const QVariantList &values)
{
    QStringList cells;
    QList<bool> neutralise;
    for (qsizetype i = 0; i < options().columns.size(); ++i) {
        // Columns without a value get a null QVariant; values beyond the columns are not written.
        const QVariant value = i < values.size() ? values[i] : QVariant();
        cells << ExportValues::text(value);
        // Only text can be taken for a formula; a negative number must stay a number.
        neutralise << (value.typeId() == QMetaType::QString);
    }
    return writeLine(cells, neutralise, false);
}

bool TextWriter::writeLine(const QStringList &cells, const QList<bool> &neutralise, bool isTitle)
{
    QString line;
    QList<qsizetype> starts;
    for (qsizetype i = 0; i < cells.size(); ++i) {
        if (i > 0 && !options().fixedWidth)
            line += options().delimiter;
        // Each cell's start in the line, after its delimiter, lets encodeInto turn a failing
        // position back into a column.
        starts << line.size();
        line += options().fixedWidth ? fixed(cells[i], m_widths[i])
                                     : delimitedField(cells[i], options().delimiter, options().qualifier,
                                         neutralise[i] && options().neutraliseFormulas);
    }
    if (m_utf8) {
        put(QByteArrayView(line.toUtf8()));
    } else if (!encodeInto(line, starts, cells, isTitle)) {
        return false;
    }
    return put(QByteArrayView(options().recordSeparator));
}

QString TextWriter::delimitedField(QString cell, QChar d, QChar q, bool neutralise)
{
    cell = WriterText::withoutControls(cell, true);
    // The prefix is added before the test for qualifying, so it ends up inside the qualifiers.
    if (neutralise && WriterText::looksLikeFormula(cell))
        cell.prepend(QLatin1Char('\''));
    const bool special = cell.contains(d) || cell.contains(QLatin1Char('\n')) || cell.contains(QLatin1Char('\r'))
        || (!q.isNull() && cell.contains(q));
    if (!special)
        return cell;
    if (q.isNull()) {
        QString flat = WriterText::oneLine(cell);
        flat.replace(d, QLatin1Char(' '));
        return flat;
    }
    // With d ',' and q '"', say "hi", yes becomes "say ""hi"", yes"; without a qualifier, a,b
    // becomes a b.
    cell.replace(q, QString(2, q));
    return q + cell + q;
}

QString TextWriter::fixed(const QString &cell, int width) const
{
    QString flat = WriterText::leftCharacters(WriterText::oneLine(cell), width);
    // At width 5, ab becomes ab followed by three spaces; a longer value has already been cut to
    // the width.
    const qsizetype pad = width - WriterText::characterCount(flat);
    if (pad > 0)
        flat += QString(pad, QLatin1Char(' '));
    return flat;
}

bool TextWriter::encodeInto(const QString &line, const QList<qsizetype> &starts, const QStringList &cells, bool isTitle)
{
    qsizetype badAt = -1;
    const auto bytes = TextCodecs::encode(line, options().encoding, &badAt);
    if (bytes) {
        put(QByteArrayView(*bytes));
        return true;
    }
    qsizetype column = 0;
    // Finds the last cell starting at or before badAt: with starts {0, 4, 9} and badAt 6 this is
    // index 1, reported as column 2.
    while (column + 1 < starts.size() && starts[column + 1] <= badAt)
        ++column;
    // The position is clamped into the line, and a high surrogate is shown with its pair, so the
    // message quotes a whole character.
    const qsizetype at = std::clamp<qsizetype>(badAt, 0, line.size() - 1);
    const int length = line[at].isHighSurrogate() && at + 1 < line.size() ? 2 : 1;
    const QString character = line.mid(at, length);
    const QString where = isTitle ? QStringLiteral("the title of column %1").arg(column + 1)
                                  : QStringLiteral("record %1, column %2").arg(recordCount() + 1).arg(column + 1);
    const QString name = column < options().columns.size() ? options().columns[column].title : QString();
    return failValue(QStringLiteral("%1 (%2) holds \"%3\" in \"%4\", which %5 cannot hold; choose UTF-8 to keep it")
                         .arg(where, name, character, cells.value(column), QString::fromLatin1(options().encoding)));
}

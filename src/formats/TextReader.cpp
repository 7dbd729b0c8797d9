/*
 * Reads delimited or fixed-width text records from a DecodedTextFile and hands them out as rows.
 * open checks the layout, opens the file and takes the column titles, either from the title row
 * or, without one, from the width of the first record, which it keeps in m_pending. readRow
 * returns m_pending first and then each record nextRecord reads, as far as m_window lets it.
 * nextDelimited and nextFixedWidth both end records through endsRecord and stop at MaxRecordChars
 * through tooLong, and a failure is left in m_error.
 */
#include "TextReader.h"

#include "SourceColumns.h"

bool TextReader::open(const SourceOptions &options)
{
    m_options = options;
    m_window = RowWindow(options);
    const TextLayout &layout = options.text;
    if (layout.kind == TextLayout::Kind::Delimited && layout.delimiter.isNull())
        return fail(FormatError::Kind::Unsupported, options.fileName, QStringLiteral("No field delimiter was chosen."));
    if (layout.kind == TextLayout::Kind::Delimited && layout.delimiter == layout.qualifier)
        return fail(FormatError::Kind::Unsupported, options.fileName,
            QStringLiteral("The field delimiter and the text qualifier must differ."));
    if (!m_file.open(options.fileName, layout.encoding, m_error))
        return false;

    // Lines above the title row are passed over; the title row names the columns.
    for (int line = 1; line < options.titleRow; ++line)
        if (!nextRecord())
            break;
    // The records passed over above come from nextRecord, so blank lines are not counted among
    // them: with titleRow 3, two non-empty records are dropped and the third names the columns.
    if (options.titleRow > 0) {
        std::optional<QStringList> titles = nextRecord();
        // This is checked before the empty case, so a read failure while passing over lines is
        // reported as itself rather than as a missing title row.
        if (m_error)
            return false;
        if (!titles)
            return fail(FormatError::Kind::Empty, options.fileName, QStringLiteral("The file holds no title row."));
        m_titles = SourceColumns::titlesFrom(*titles);
        m_hasTitles = true;
        return true;
    }
    // Without a title row, the first record is read ahead: its number of values gives the
    // generated titles, and readRow returns it before reading on.
    m_pending = nextRecord();
    if (m_error)
        return false;
    if (!m_pending)
        return fail(FormatError::Kind::Empty, options.fileName, QStringLiteral("The file holds no records."));
    m_titles = SourceColumns::generatedTitles(m_pending->size());
    return true;
}

bool TextReader::readRow(QStringList &values)
{
    while (!m_window.done()) {
        std::optional<QStringList> record = m_pending ? std::move(m_pending) : nextRecord();
        // Moving out of an optional leaves it holding a moved-from list, so it is reset here;
        // otherwise the next call would return that list again.
        m_pending.reset();
        if (!record)
            return false;
        if (!m_window.take())
            continue;
        values = std::move(*record);
        SourceColumns::fit(values, m_titles.size());
        return true;
    }
    return false;
}

std::optional<QStringList> TextReader::nextRecord()
{
    for (;;) {
        std::optional<QStringList> record
            = m_options.text.kind == TextLayout::Kind::FixedWidth ? nextFixedWidth() : nextDelimited();
        if (!record) {
            // A failure already recorded by fail (an unclosed qualified value, a record too long)
            // is kept rather than replaced by the file's own error.
            if (m_file.error() && !m_error)
                m_error = m_file.error();
            return std::nullopt;
        }
        // An empty line is no record (a file's last line break, blank lines between blocks).
        if (record->size() == 1 && record->first().isEmpty())
            continue;
        ++m_records;
        return record;
    }
}

bool TextReader::endsRecord(int c)
{
    using Separator = TextLayout::RecordSeparator;
    const Separator separator = m_options.text.recordSeparator;
    if (c == '\n')
        return separator != Separator::Cr;
    if (c != '\r')
        return false;
    if (separator == Separator::Cr)
        return true;
    // For any separator but Cr, a following line feed is taken with the carriage return, so \r\n
    // ends one record and leaves no empty line behind.
    if (m_file.peek() == '\n') {
        (void)m_file.get();
        return true;
    }
    // A carriage return alone ends a record only when any separator is accepted; otherwise it
    // is part of the value.
    return separator == Separator::Any;
}

bool TextReader::tooLong(qsizetype chars)
{
    if (chars <= MaxRecordChars)
        return false;
    fail(FormatError::Kind::TooLarge, m_options.fileName,
        QStringLiteral("A record is longer than %1 million characters; is the text qualifier right?")
            .arg(MaxRecordChars / (1024 * 1024)));
    return true;
}

std::optional<QStringList> TextReader::nextDelimited()
{
    const char16_t delimiter = m_options.text.delimiter.unicode();
    const bool qualified = !m_options.text.qualifier.isNull();
    const char16_t qualifier = m_options.text.qualifier.unicode();

    int c = m_file.get();
    if (c < 0)
        return std::nullopt;
    QStringList values;
    QString value;
    qsizetype recordChars = 0;
    bool atValueStart = true;
    const auto endsUnqualified = [delimiter](char16_t ch) { return ch == delimiter || ch == u'\r' || ch == u'\n'; };
    const auto endsQualified = [qualifier](char16_t ch) { return ch == qualifier; };
    // Each pass takes one character, then appendUntil copies the rest of the run at once;
    // recordChars counts both, and the limit given, one past what is left, lets the next check
    // trip.
    for (;; c = m_file.get()) {
        if (c < 0) {
            values.append(value);
            return values;
        }
        if (++recordChars > MaxRecordChars && tooLong(recordChars))
            return std::nullopt;
        if (c == delimiter) {
            values.append(value);
            value.clear();
            atValueStart = true;
            continue;
        }
        if (endsRecord(c)) {
            values.append(value);
            return values;
        }
        // A qualifier opens a qualified value only at a value's start: "b"c reads as bc, and in
        // x"y the quote stays in the value.
        if (qualified && c == qualifier && atValueStart) {
            // A qualified value runs to the qualifier that is not doubled; delimiters and line
            // breaks inside it are text.
            for (;;) {
                const int q = m_file.get();
                if (q < 0) {
                    if (!m_file.error())
                        fail(FormatError::Kind::Truncated, m_options.fileName,
                            QStringLiteral("The file ends inside a quoted value that was never closed (record %1).")
                                .arg(m_records + 1));
                    return std::nullopt;
                }
                if (++recordChars > MaxRecordChars && tooLong(recordChars))
                    return std::nullopt;
                if (q == qualifier) {
                    // A doubled qualifier stands for one, so "a""b" reads as a"b.
                    if (m_file.peek() == qualifier) {
                        (void)m_file.get();
                        value.append(QChar(qualifier));
                        continue;
                    }
                    break;
                }
                value.append(QChar(char16_t(q)));
                recordChars += m_file.appendUntil(value, endsQualified, MaxRecordChars + 1 - recordChars);
            }
            atValueStart = false;
            continue;
        }
        // Text after a closing qualifier, or a qualifier inside an unqualified value, is kept as
        // it stands: other programs write such values, and dropping characters would lose data.
        value.append(QChar(char16_t(c)));
        atValueStart = false;
        recordChars += m_file.appendUntil(value, endsUnqualified, MaxRecordChars + 1 - recordChars);
    }
}

std::optional<QStringList> TextReader::nextFixedWidth()
{
    int c = m_file.get();
    if (c < 0)
        return std::nullopt;
    QString line;
    const auto endsLine = [](char16_t ch) { return ch == u'\r' || ch == u'\n'; };
    for (; c >= 0 && !endsRecord(c); c = m_file.get()) {
        line.append(QChar(char16_t(c)));
        m_file.appendUntil(line, endsLine, MaxRecordChars + 1 - line.size());
        if (tooLong(line.size()))
            return std::nullopt;
    }
    // A blank line is returned as the same single empty value a blank delimited line gives, so
    // nextRecord passes it over.
    if (line.trimmed().isEmpty())
        return QStringList{QString()};
    QStringList values;
    int start = 0;
    // Breaks are end positions, and one not past the previous cut is skipped: breaks {5, 3, 10} on
    // abcdefghijklmn give abcde, fghij and klmn. A break beyond the line's end gives an empty
    // value.
    for (const int end : m_options.text.breaks) {
        if (end <= start)
            continue;
        values.append(line.mid(start, end - start).trimmed());
        start = end;
    }
    values.append(line.mid(start).trimmed());
    return values;
}

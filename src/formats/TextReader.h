#pragma once

#include "DecodedTextFile.h"
#include "RowWindow.h"
#include "SourceReader.h"

#include <optional>

// A text file of records, either delimited (comma-separated values and their variants: any
// delimiter, an optional text qualifier that is doubled inside a value, line breaks inside
// qualified values) or of fixed-width fields cut at given character positions. Records end as
// TextLayout::recordSeparator says; empty lines are passed over. The file is read a piece at a
// time, never whole.
class TextReader : public SourceReader
{
public:
    bool open(const SourceOptions &options) override;
    QStringList columnTitles() const override { return m_titles; }
    bool hasTitles() const override { return m_hasTitles; }
    bool readRow(QStringList &values) override;

    // The character set the file is read in (the one detected when none was given).
    QByteArray encoding() const { return m_file.encoding(); }

    // One record past the longest this reader accepts: a qualifier left open near the start of
    // a large file would otherwise swallow the whole file into one value.
    static constexpr qsizetype MaxRecordChars = 16 * 1024 * 1024;

private:
    // The next record's values; nothing at the end of the file or on a failure.
    std::optional<QStringList> nextRecord();
    std::optional<QStringList> nextDelimited();
    std::optional<QStringList> nextFixedWidth();
    // Consumes the record separator whose first character `c` was just read; false when `c`
    // does not end a record under the chosen separator.
    bool endsRecord(int c);
    bool tooLong(qsizetype chars);

    SourceOptions m_options;
    DecodedTextFile m_file;
    RowWindow m_window;
    QStringList m_titles;
    bool m_hasTitles = false;
    qint64 m_records = 0; // records read so far, for messages
    std::optional<QStringList> m_pending; // the first data row, read ahead to count the columns
};

#pragma once

#include "StreamTargetWriter.h"

// A DIF file as spreadsheet programs read it: the TABLE header carries the generator label,
// VECTORS the number of columns, then one BOT tuple per row, text as quoted strings (quotes
// inside kept as they are, line breaks kept inside the quotes) and numbers as V values. The
// TUPLES count is written as 0, "not given", because the rows stream out before their number is
// known; the readers go by the BOT and EOD markers. Written in options().spreadsheetEncoding:
// Windows-1252 unless UTF-8 is asked, since spreadsheet programs read these files in the Windows
// code page. With options().neutraliseFormulas a text value that a spreadsheet would run as a
// formula is written with a leading ', as typed text is marked.
class DifWriter : public StreamTargetWriter
{
public:
    explicit DifWriter(QIODevice *device = nullptr);

    static QString quoted(const QString &text);

protected:
    bool writeStart() override;
    bool writeRecord(const QVariantList &values) override;
    bool writeEnd() override;
    QByteArray textEncoding() const override { return options().spreadsheetEncoding; }
};

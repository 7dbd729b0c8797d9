#pragma once

#include "StreamTargetWriter.h"

// A DIF file as spreadsheet programs read it: the TABLE header carries the generator label,
// VECTORS the number of columns, then one BOT tuple per row, text as quoted strings (quotes
// doubled, line breaks kept inside the quotes) and numbers as V values. The TUPLES count is
// written as 0, "not given", because the rows stream out before their number is known; the
// readers go by the BOT and EOD markers. Written in options().encoding, UTF-8 unless
// Windows-1252 is asked.
class DifWriter : public StreamTargetWriter
{
public:
    explicit DifWriter(QIODevice *device = nullptr);

    static QString quoted(const QString &text);

protected:
    bool writeStart() override;
    bool writeRecord(const QVariantList &values) override;
    bool writeEnd() override;
};

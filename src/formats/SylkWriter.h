#pragma once

#include "StreamTargetWriter.h"

// A SYLK file as spreadsheet programs read it: an ID record naming the generator, one C record
// per non-empty cell (text as a quoted constant, numbers bare), the title cells styled bold, and
// the closing E record. A ';' inside a value is doubled, a line break inside a value becomes
// the ESC " :" sequence that stands for it, so no value can end its record; other control
// characters are left out. Written in options().spreadsheetEncoding: Windows-1252 unless UTF-8
// is asked, since spreadsheet programs read these files in the Windows code page.
class SylkWriter : public StreamTargetWriter
{
public:
    explicit SylkWriter(QIODevice *device = nullptr);

    // The text of a K"..." constant.
    static QString constantText(const QString &text);

protected:
    bool writeStart() override;
    bool writeRecord(const QVariantList &values) override;
    bool writeEnd() override;
    QByteArray textEncoding() const override { return options().spreadsheetEncoding; }

private:
    qsizetype rowNumber() const { return recordCount() + (options().addTitle ? 2 : 1); }
};

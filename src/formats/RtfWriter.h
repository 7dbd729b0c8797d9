#pragma once

#include "StreamTargetWriter.h"

#include <QString>

// A Rich Text document holding one table: a bold title row marked to repeat at the top of each
// page, then one row per record. The generator label is the document's operator and stands in
// the page header. Characters beyond ASCII are \uN? escapes (N the signed 16-bit UTF-16 unit,
// so a character beyond the BMP is its two surrogates), so the file itself is plain ASCII; tabs
// and line breaks inside a value are \tab and \line, other control characters are left out.
// The page turns to landscape when the columns need it.
class RtfWriter : public StreamTargetWriter
{
public:
    explicit RtfWriter(QIODevice *device = nullptr);

    static QByteArray escaped(const QString &text);

protected:
    bool writeStart() override;
    bool writeRecord(const QVariantList &values) override;
    bool writeEnd() override;

private:
    QByteArray m_rowStart; // \trowd ... \cellx: the row definition every row repeats
};

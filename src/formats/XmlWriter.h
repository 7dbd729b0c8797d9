#pragma once

#include "StreamTargetWriter.h"

#include <QString>

// Pellwick's own XML layout (PellwickXml.h), which the import reads back unchanged. The column
// list is always written, because it tells the reader the titles and types; addTitle has
// nothing more to say here.
class XmlWriter : public StreamTargetWriter
{
public:
    explicit XmlWriter(QIODevice *device = nullptr);

    // `text` as XML 1.0 character data: & < > escaped, CR as &#13; (a parser would otherwise
    // make it LF), and the characters XML cannot hold (control characters other than tab, LF
    // and CR, U+FFFE, U+FFFF, unpaired surrogates) left out. In attributes, quotes, tabs and
    // LF are references too, because a parser would normalise them to spaces.
    static QString escaped(const QString &text, bool forAttribute);

protected:
    bool writeStart() override;
    bool writeRecord(const QVariantList &values) override;
    bool writeEnd() override;
};

#pragma once

#include "StreamTargetWriter.h"

#include <QString>
#include <QVariantList>

// A complete HTML5 page holding one table: the titles in a <thead> row of <th> cells (bold in
// every browser), one <tr> per record. Every value is escaped, so markup in a value shows as
// text. Line breaks in values are kept (the cells keep white space), written as LF because an
// HTML parser turns CR into LF anyway; other control characters, which HTML forbids, are left
// out. UTF-8, declared in a <meta>; the generator label in a comment.
class HtmlWriter : public StreamTargetWriter
{
public:
    explicit HtmlWriter(QIODevice *device = nullptr);

    // `text` as HTML character data: & < > " ' as references, CR LF and CR as LF, no other
    // control characters.
    static QString escaped(const QString &text);
    // One table row of `tag` cells ("th" or "td"), ended by a line feed.
    static QString tableRow(const QStringList &cells, QLatin1StringView tag);
    static QStringList rowTexts(const TargetOptions &options, const QVariantList &values);

protected:
    bool writeStart() override;
    bool writeRecord(const QVariantList &values) override;
    bool writeEnd() override;
};

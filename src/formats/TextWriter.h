#pragma once

#include "StreamTargetWriter.h"

#include <QList>
#include <QString>

// Delimited or fixed-width text.
//
// Delimited: a value holding the delimiter, the qualifier or a line break is put between
// qualifiers, with each qualifier inside doubled (the usual reading of RFC 4180 generalised to
// any delimiter and qualifier). Without a qualifier such a value cannot be kept whole, so its
// delimiters and line breaks become spaces and the record stays intact.
//
// Fixed width: each column as wide as its field can hold (text: the field's size; dates 10;
// numbers 11; memos MemoWidth), or as its title when that is wider; values are padded with
// spaces, line breaks and tabs become spaces, and a longer memo is cut.
//
// Written as UTF-8, or in Windows-1252 when asked; a value that code page cannot hold stops the
// export with a message naming it, instead of being written with a replacement character.
class TextWriter : public StreamTargetWriter
{
public:
    static constexpr int MemoWidth = 255;

    explicit TextWriter(QIODevice *device = nullptr);

    // One delimited value as this writer writes it: control characters other than tabs and
    // line breaks left out, a formula-like start prefixed with ' when `neutralise`, qualified
    // when it holds the delimiter, the qualifier or a line break.
    static QString delimitedField(QString cell, QChar delimiter, QChar qualifier, bool neutralise);

protected:
    bool writeStart() override;
    bool writeRecord(const QVariantList &values) override;

private:
    bool writeLine(const QStringList &cells, const QList<bool> &neutralise, bool isTitle);
    QString fixed(const QString &cell, int width) const;
    bool encodeInto(const QString &line, const QList<qsizetype> &starts, const QStringList &cells, bool isTitle);

    QList<int> m_widths;
    bool m_utf8 = true;
};

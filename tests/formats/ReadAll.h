#pragma once

#include "formats/SourceReader.h"

#include <QList>
#include <QStringList>

// Every row a reader gives, after its titles; stops at a sane count so that a reader that never
// ends fails the test instead of hanging it.
inline QList<QStringList> readAllRows(SourceReader &reader, int limit = 1000000)
{
    QList<QStringList> rows;
    QStringList values;
    while (rows.size() < limit && reader.readRow(values))
        rows.append(values);
    return rows;
}

// A byte string literal with the zero bytes inside it, its length counted by the compiler.
template <size_t N> inline QByteArray literalBytes(const char (&text)[N])
{
    return QByteArray(text, qsizetype(N - 1));
}

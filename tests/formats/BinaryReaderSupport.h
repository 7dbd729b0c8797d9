#pragma once

#include "SourceReader.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>

// What the tests of the binary table readers share: the rows every fixture under
// tests/data/transfer/ holds (partners-binary-source.csv, written into each format by another
// program), and a helper that reads a whole source.
namespace BinaryReaderSupport {

inline QString dataPath(const QString &name)
{
    return QStringLiteral(PELLWICK_TEST_DATA "/transfer/") + name;
}

inline QString longMemo()
{
    QString text = QStringLiteral("Partner since 2019. ");
    for (int i = 0; i < 6; ++i)
        text += QStringLiteral("Le café “Müller” über alles — links checked monthly; contact prefers e-mail. ");
    return text.trimmed();
}

struct Table
{
    bool opened = false;
    QStringList titles;
    QList<QStringList> rows;
    FormatError error;
    QStringList notes;
};

inline Table readAll(SourceReader &reader, const SourceOptions &options)
{
    Table table;
    table.opened = reader.open(options);
    if (table.opened) {
        table.titles = reader.columnTitles();
        QStringList row;
        // No fixture comes near this; a reader that never stops fails here instead of hanging.
        while (table.rows.size() < 1000000 && reader.readRow(row))
            table.rows.append(row);
    }
    table.error = reader.error();
    table.notes = reader.notes();
    return table;
}

inline Table readAll(TransferFormat format, const QString &fileName, const QByteArray &encoding = {})
{
    SourceOptions options;
    options.fileName = fileName;
    options.encoding = encoding;
    auto reader = makeSourceReader(format, fileName);
    return reader ? readAll(*reader, options) : Table{};
}

inline bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

inline QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace BinaryReaderSupport

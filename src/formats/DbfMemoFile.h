#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

// The memo file beside a dBase table: .dbt (dBase III, dBase IV and later) or .fpt (FoxPro).
// Memos are read one at a time from the file, never the whole file at once.
class DbfMemoFile
{
public:
    enum class Layout {
        DBase3, // .dbt, 512-byte blocks, text ended by 0x1A
        DBase4, // .dbt, block size in the header, each memo led by FF FF 08 00 and its length
        FoxPro, // .fpt, block size in the header, each memo led by its type and length (big-endian)
    };

    // False with problem() set when the file cannot be opened or its header is damaged.
    bool open(const QString &path, Layout layout);
    QString path() const { return m_file.fileName(); }
    QString problem() const { return m_problem; }

    // The bytes of the memo starting at `block`; block 0 is no memo. False with problem() set
    // when the block lies outside the file or its header does not hold together.
    bool read(quint32 block, QByteArray &out);

private:
    bool readDBase3(qint64 start, QByteArray &out);
    bool readDBase4(qint64 start, QByteArray &out);
    bool readFoxPro(qint64 start, QByteArray &out);
    bool failWith(const QString &problem);

    QFile m_file;
    Layout m_layout = Layout::DBase3;
    qint64 m_size = 0;
    quint32 m_blockSize = 512;
    QString m_problem;
};

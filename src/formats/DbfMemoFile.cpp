#include "DbfMemoFile.h"

#include "SourceReader.h"

#include <QtEndian>

namespace {

// No single memo is taken beyond this: a memo of a site record is a few pages of text, and a
// damaged length must not make the reader allocate the whole cap.
constexpr qint64 MaxMemoBytes = 16LL * 1024 * 1024;

} // namespace

bool DbfMemoFile::failWith(const QString &problem)
{
    m_problem = problem;
    return false;
}

bool DbfMemoFile::open(const QString &path, Layout layout)
{
    m_layout = layout;
    m_file.setFileName(path);
    if (!m_file.open(QIODevice::ReadOnly))
        return failWith(QStringLiteral("the memo file cannot be opened"));
    m_size = m_file.size();
    if (m_size > MaxSourceBytes)
        return failWith(QStringLiteral("the memo file is too large"));
    const QByteArray header = m_file.read(512);
    if (header.size() < 8)
        return failWith(QStringLiteral("the memo file is too short to hold its header"));
    const auto *bytes = reinterpret_cast<const uchar *>(header.constData());
    switch (layout) {
    case Layout::DBase3:
        m_blockSize = 512;
        break;
    case Layout::DBase4:
        // dBase IV keeps the block length at offset 20; files from dBase III writers leave it 0.
        m_blockSize = header.size() >= 22 ? qFromLittleEndian<quint16>(bytes + 20) : 0;
        if (m_blockSize == 0)
            m_blockSize = 512;
        break;
    case Layout::FoxPro:
        m_blockSize = qFromBigEndian<quint16>(bytes + 6);
        break;
    }
    if (m_blockSize < 8 || m_blockSize > 65536)
        return failWith(QStringLiteral("the memo file's block size (%1) is not possible").arg(m_blockSize));
    return true;
}

bool DbfMemoFile::read(quint32 block, QByteArray &out)
{
    out.clear();
    if (block == 0)
        return true;
    const qint64 start = qint64(block) * m_blockSize;
    if (start >= m_size)
        return failWith(QStringLiteral("a memo points past the end of the memo file"));
    if (!m_file.seek(start))
        return failWith(QStringLiteral("the memo file cannot be read"));
    switch (m_layout) {
    case Layout::DBase3:
        return readDBase3(start, out);
    case Layout::DBase4:
        return readDBase4(start, out);
    case Layout::FoxPro:
        return readFoxPro(start, out);
    }
    return false;
}

bool DbfMemoFile::readDBase3(qint64 start, QByteArray &out)
{
    // The text runs to the first end-of-file mark (written twice by dBase III, once by some
    // others), or to the end of the file.
    qint64 position = start;
    while (position < m_size) {
        const QByteArray chunk = m_file.read(qMin<qint64>(4096, m_size - position));
        if (chunk.isEmpty())
            return failWith(QStringLiteral("the memo file cannot be read"));
        const qsizetype end = chunk.indexOf('\x1A');
        if (end >= 0) {
            out.append(chunk.constData(), end);
            return true;
        }
        out.append(chunk);
        position += chunk.size();
        if (out.size() > MaxMemoBytes)
            return failWith(QStringLiteral("a memo has no end mark"));
    }
    return true;
}

bool DbfMemoFile::readDBase4(qint64 start, QByteArray &out)
{
    const QByteArray head = m_file.read(8);
    if (head.size() < 8)
        return failWith(QStringLiteral("a memo's header lies past the end of the memo file"));
    const auto *bytes = reinterpret_cast<const uchar *>(head.constData());
    if (!(bytes[0] == 0xFF && bytes[1] == 0xFF && bytes[2] == 0x08 && bytes[3] == 0x00)) {
        // Written by a dBase III program into a file with a dBase IV table: plain text.
        m_file.seek(start);
        return readDBase3(start, out);
    }
    // The length counts the eight header bytes.
    const quint32 length = qFromLittleEndian<quint32>(bytes + 4);
    if (length < 8 || qint64(length) - 8 > m_size - start - 8 || qint64(length) - 8 > MaxMemoBytes)
        return failWith(QStringLiteral("a memo's length does not fit the memo file"));
    out = m_file.read(length - 8);
    if (out.size() != qsizetype(length) - 8)
        return failWith(QStringLiteral("the memo file ends in the middle of a memo"));
    return true;
}

bool DbfMemoFile::readFoxPro(qint64 start, QByteArray &out)
{
    const QByteArray head = m_file.read(8);
    if (head.size() < 8)
        return failWith(QStringLiteral("a memo's header lies past the end of the memo file"));
    const auto *bytes = reinterpret_cast<const uchar *>(head.constData());
    const quint32 type = qFromBigEndian<quint32>(bytes);
    const quint32 length = qFromBigEndian<quint32>(bytes + 4);
    if (qint64(length) > m_size - start - 8 || qint64(length) > MaxMemoBytes)
        return failWith(QStringLiteral("a memo's length does not fit the memo file"));
    // Type 1 is text; pictures and other objects are not text and are read as empty.
    if (type != 1)
        return true;
    out = m_file.read(length);
    if (out.size() != qsizetype(length))
        return failWith(QStringLiteral("the memo file ends in the middle of a memo"));
    return true;
}

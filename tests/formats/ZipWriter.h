#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <QtEndian>

// Writes small zip files for tests of the readers of zip-based formats, so that each case can be
// spelled out as XML text in its test table. Entries are stored or deflated; a stated size may
// be given that differs from the real one, to make files that lie about what they hold.
class ZipWriter
{
public:
    void add(const QString &name, const QByteArray &data, bool deflate = true, qint64 statedSize = -1)
    {
        m_entries.append({name.toUtf8(), data, deflate, statedSize});
    }

    // Makes an entry added before claim another unpacked size.
    void setStatedSize(const QString &name, qint64 statedSize)
    {
        for (Entry &entry : m_entries)
            if (entry.name == name.toUtf8())
                entry.statedSize = statedSize;
    }

    QByteArray bytes() const
    {
        QByteArray out;
        QByteArray directory;
        for (const Entry &entry : m_entries) {
            const quint32 crc = crc32(entry.data);
            const QByteArray packed = entry.deflate ? rawDeflate(entry.data) : entry.data;
            const quint32 size = quint32(entry.statedSize >= 0 ? entry.statedSize : entry.data.size());
            const quint32 offset = quint32(out.size());
            const quint16 method = entry.deflate ? 8 : 0;
            out += le32(0x04034b50) + le16(20) + le16(0x0800) + le16(method) + le16(0) + le16(0x21) + le32(crc)
                + le32(quint32(packed.size())) + le32(size) + le16(quint16(entry.name.size())) + le16(0) + entry.name
                + packed;
            directory += le32(0x02014b50) + le16(20) + le16(20) + le16(0x0800) + le16(method) + le16(0) + le16(0x21)
                + le32(crc) + le32(quint32(packed.size())) + le32(size) + le16(quint16(entry.name.size())) + le16(0)
                + le16(0) + le16(0) + le16(0) + le32(0) + le32(offset) + entry.name;
        }
        const quint32 directoryOffset = quint32(out.size());
        out += directory;
        out += le32(0x06054b50) + le16(0) + le16(0) + le16(quint16(m_entries.size())) + le16(quint16(m_entries.size()))
            + le32(quint32(directory.size())) + le32(directoryOffset) + le16(0);
        return out;
    }

    bool write(const QString &path) const
    {
        QFile file(path);
        const QByteArray data = bytes();
        return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
    }

private:
    struct Entry
    {
        QByteArray name;
        QByteArray data;
        bool deflate;
        qint64 statedSize;
    };

    static QByteArray le16(quint16 v)
    {
        QByteArray b(2, '\0');
        qToLittleEndian(v, b.data());
        return b;
    }
    static QByteArray le32(quint32 v)
    {
        QByteArray b(4, '\0');
        qToLittleEndian(v, b.data());
        return b;
    }
    // qCompress gives a 4-byte length, a 2-byte zlib header, the deflate stream and a 4-byte
    // checksum; a zip entry holds the deflate stream alone.
    static QByteArray rawDeflate(const QByteArray &data)
    {
        const QByteArray zlib = qCompress(data, 9);
        return zlib.mid(6, zlib.size() - 10);
    }
    static quint32 crc32(const QByteArray &data)
    {
        quint32 crc = 0xFFFFFFFFu;
        for (const char c : data) {
            crc ^= quint8(c);
            for (int k = 0; k < 8; ++k)
                crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
        return ~crc;
    }

    QList<Entry> m_entries;
};

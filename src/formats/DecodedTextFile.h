#pragma once

#include "FormatError.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringDecoder>

// A text file read a piece at a time and handed out one character at a time, so that a large
// file is never held in memory whole. The character set is the one given, or detected over the
// whole file before reading (byte-order mark, valid UTF-8, else Windows-1252): a file whose
// first megabyte is plain ASCII may still hold Windows-1252 letters further on.
class DecodedTextFile
{
public:
    // False with `error` set when the file is missing, empty, too large, binary or in a
    // character set that cannot be decoded.
    bool open(const QString &fileName, const QByteArray &encoding, FormatError &error);

    // The character set the file is read in.
    QByteArray encoding() const { return m_encoding; }

    // The next character, or -1 at the end (or after a read failure, which error tells).
    int get()
    {
        if (m_pos >= m_buffer.size() && !refill())
            return -1;
        return m_buffer.at(m_pos++).unicode();
    }
    int peek()
    {
        if (m_pos >= m_buffer.size() && !refill())
            return -1;
        return m_buffer.at(m_pos).unicode();
    }
    // Appends to `out` the characters up to (not including) the first for which `isStop` holds,
    // at most `limit` of them; returns how many. Copies whole runs at once, which is what makes
    // reading long values fast.
    template <typename Stop> qsizetype appendUntil(QString &out, Stop isStop, qsizetype limit)
    {
        qsizetype total = 0;
        while (total < limit) {
            if (m_pos >= m_buffer.size() && !refill())
                break;
            const QChar *data = m_buffer.constData();
            const qsizetype end = qMin(m_buffer.size(), m_pos + (limit - total));
            qsizetype i = m_pos;
            while (i < end && !isStop(data[i].unicode()))
                ++i;
            out.append(data + m_pos, i - m_pos);
            total += i - m_pos;
            m_pos = i;
            if (i < m_buffer.size())
                break;
        }
        return total;
    }

    // A failure met while reading on (a read error or binary data past the first piece).
    const FormatError &error() const { return m_error; }

private:
    bool refill();
    bool detectEncoding();
    QString decodeChunk(const QByteArray &bytes);

    QString m_fileName;
    QFile m_file;
    QByteArray m_encoding;
    QStringDecoder m_decoder;
    bool m_singleByte = false; // decoded piece by piece through TextCodecs, which keeps no state
    bool m_wide = false; // UTF-16: zero bytes are text, not a sign of a binary file
    QString m_buffer;
    qsizetype m_pos = 0;
    FormatError m_error;
};

/*
 * Writes PDF objects straight to the sink through put(), which also counts the bytes and feeds
 * them to an MD5 digest. reserve() hands out object numbers from 1 upward. writeObject() and
 * writeStream() record the byte count at that moment as the object's offset, and finish() turns
 * the offsets into the cross-reference table and the digest into the file id.
 */
#include "PdfFile.h"

#include <zlib.h>

#include <cmath>
#include <cstdio>

PdfFile::PdfFile(Sink sink) : m_sink(std::move(sink))
{ }

bool PdfFile::put(QByteArrayView bytes)
{
    m_digest.addData(bytes);
    m_written += bytes.size();
    return m_sink(bytes);
}

bool PdfFile::start()
{
    // The comment's high bytes tell transfer programs that the file is binary.
    return put("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
}

int PdfFile::reserve()
{
    // Numbers start at 1, since entry 0 of the cross-reference table is the free head. Object n
    // keeps its offset at index n - 1.
    m_offsets << -1;
    return int(m_offsets.size());
}

bool PdfFile::writeObject(int id, QByteArrayView body)
{
    m_offsets[id - 1] = m_written;
    QByteArray head = QByteArray::number(id);
    head += " 0 obj\n";
    return put(head) && put(body) && put("\nendobj\n");
}

bool PdfFile::writeStream(int id, QByteArrayView dictionary, QByteArrayView data, bool deflate)
{
    QByteArrayView payload = data;
    QByteArray head = "<<";
    head += dictionary;
    // When compress2 fails, the data goes out unfiltered, with its own length.
    if (deflate) {
        // The fastest level: a page's text is mostly glyph numbers and positions that repeat, and
        // the higher levels cost far more time than they save bytes.
        uLongf size = compressBound(uLong(data.size()));
        m_compressed.resize(qsizetype(size));
        if (compress2(reinterpret_cast<Bytef *>(m_compressed.data()), &size,
                reinterpret_cast<const Bytef *>(data.data()), uLong(data.size()), Z_BEST_SPEED)
            == Z_OK) {
            payload = QByteArrayView(m_compressed.constData(), qsizetype(size));
            head += "/Filter/FlateDecode";
        }
    }
    head += "/Length ";
    head += QByteArray::number(payload.size());
    head += ">>\nstream\n";
    m_offsets[id - 1] = m_written;
    QByteArray number = QByteArray::number(id);
    number += " 0 obj\n";
    return put(number) && put(head) && put(payload) && put("\nendstream\nendobj\n");
}

bool PdfFile::finish(int catalog, int info)
{
    // Taken before the table is put, so the id covers the header and the objects only. Both /ID
    // entries are this same value.
    const QByteArray id = m_digest.result().toHex().toUpper();
    const qint64 table = m_written;
    QByteArray out = "xref\n0 ";
    // One more than the objects, for entry 0.
    out += QByteArray::number(m_offsets.size() + 1);
    out += "\n0000000000 65535 f \n";
    char entry[32];
    for (const qint64 offset : std::as_const(m_offsets)) {
        // An object reserved but never written is listed as free, so that readers do not look for it.
        if (offset < 0)
            std::snprintf(entry, sizeof entry, "0000000000 00000 f \n");
        else
            std::snprintf(entry, sizeof entry, "%010lld 00000 n \n", static_cast<long long>(offset));
        // Each entry is exactly 20 bytes, as the cross-reference format requires: the snprintf
        // output without its terminator.
        out.append(entry, 20);
    }
    out += "trailer\n<</Size ";
    out += QByteArray::number(m_offsets.size() + 1);
    out += "/Root ";
    out += QByteArray::number(catalog);
    out += " 0 R/Info ";
    out += QByteArray::number(info);
    out += " 0 R/ID[<" + id + "><" + id + ">]>>\nstartxref\n";
    out += QByteArray::number(table);
    out += "\n%%EOF\n";
    return put(out);
}

QByteArray PdfFile::textString(const QString &text)
{
    bool plain = true;
    for (const QChar c : text)
        plain = plain && c.unicode() >= 0x20 && c.unicode() < 0x7F;
    // "A(1)" becomes (A\(1\)). Any character outside printable ASCII sends the whole string to hex
    // UTF-16BE instead.
    if (plain) {
        QByteArray out = "(";
        for (const QChar c : text) {
            if (c == u'(' || c == u')' || c == u'\\')
                out += '\\';
            out += char(c.unicode());
        }
        return out + ')';
    }
    QByteArray utf16 = "\xFE\xFF";
    for (const QChar c : text) {
        // Each QChar is one UTF-16 unit, so a surrogate pair passes through as its two units.
        utf16 += char(c.unicode() >> 8);
        utf16 += char(c.unicode() & 0xFF);
    }
    return '<' + utf16.toHex().toUpper() + '>';
}

QByteArray PdfFile::date(const QDateTime &moment)
{
    // Converted to UTC first, so the Z suffix holds in any time zone.
    return "(D:" + moment.toUTC().toString(QStringLiteral("yyyyMMddHHmmss")).toLatin1() + "Z)";
}

void PdfFile::appendNumber(QByteArray &out, double value)
{
    // By hand: this runs for every glyph run and line of a page, and the general formatters are slow.
    long long thousandths = std::llround(value * 1000);
    // For example, -1.25 rounds to -1250 thousandths and gives '-', then 1, then the fraction 250,
    // whose tail .250 is trimmed to .25. A value under half a thousandth rounds to 0 and prints as
    // 0.
    if (thousandths < 0) {
        out += '-';
        thousandths = -thousandths;
    }
    char digits[24];
    int length = std::snprintf(digits, sizeof digits, "%lld", thousandths / 1000);
    out.append(digits, length);
    int fraction = int(thousandths % 1000);
    if (fraction == 0)
        return;
    char tail[5] = {'.', char('0' + fraction / 100), char('0' + fraction / 10 % 10), char('0' + fraction % 10), 0};
    int end = 4;
    while (tail[end - 1] == '0')
        --end;
    out.append(tail, end);
}

/*
 * Builds a smaller TrueType font that keeps only the outlines of the glyphs marked in used, taken
 * from the tables the caller's function returns. Glyph 0 and every glyph a kept composite is built
 * from are kept too. The kept outlines are copied into a new glyf table with a long-offset loca,
 * and every other glyph is left empty so glyph numbers stay the same. The directory, the checksums
 * and head's checksum adjustment are then worked out as the TrueType format requires.
 */
#include "TrueTypeSubset.h"

#include <QtEndian>

#include <array>

namespace {

quint16 read16(const QByteArray &data, qsizetype at)
{
    // Reads past the end give 0, so a short table yields zero values instead of reading outside
    // it.
    return at + 2 <= data.size() ? qFromBigEndian<quint16>(data.constData() + at) : 0;
}

quint32 read32(const QByteArray &data, qsizetype at)
{
    return at + 4 <= data.size() ? qFromBigEndian<quint32>(data.constData() + at) : 0;
}

void append16(QByteArray &out, quint16 value)
{
    out += char(value >> 8);
    out += char(value & 0xFF);
}

void append32(QByteArray &out, quint32 value)
{
    append16(out, quint16(value >> 16));
    append16(out, quint16(value & 0xFFFF));
}

quint32 checksum(const QByteArray &data)
{
    quint32 sum = 0;
    // Sums big-endian 32-bit words, padding the last with zeros and wrapping modulo 2^32, as the
    // format's table checksum does.
    for (qsizetype at = 0; at < data.size(); at += 4) {
        quint32 word = 0;
        for (int i = 0; i < 4; ++i)
            word = (word << 8) | (at + i < data.size() ? quint8(data[at + i]) : 0);
        sum += word;
    }
    return sum;
}

// The glyphs a composite glyph is built from.
QList<quint16> components(const QByteArray &glyph)
{
    QList<quint16> parts;
    // A glyph with a negative contour count is composite. Its components follow the 10-byte
    // header, each as flags and a glyph index, then arguments and an optional scale whose sizes
    // the flags give.
    if (glyph.size() < 10 || qint16(read16(glyph, 0)) >= 0)
        return parts;
    constexpr quint16 WordArguments = 0x0001, Scale = 0x0008, More = 0x0020, XYScale = 0x0040, TwoByTwo = 0x0080;
    qsizetype at = 10;
    quint16 flags = More;
    while ((flags & More) && at + 4 <= glyph.size()) {
        flags = read16(glyph, at);
        parts << read16(glyph, at + 2);
        at += 4 + ((flags & WordArguments) ? 4 : 2);
        if (flags & Scale)
            at += 2;
        else if (flags & XYScale)
            at += 4;
        else if (flags & TwoByTwo)
            at += 8;
    }
    return parts;
}

} // namespace

QByteArray TrueTypeSubset::make(const std::function<QByteArray(const char *tag)> &table, QList<bool> used)
{
    QByteArray head = table("head");
    const QByteArray maxp = table("maxp");
    const QByteArray loca = table("loca");
    const QByteArray glyf = table("glyf");
    if (head.size() < 54 || maxp.size() < 6 || loca.isEmpty() || glyf.isEmpty())
        return {};
    const int glyphCount = read16(maxp, 4);
    const bool longOffsets = read16(head, 50) == 1;
    const auto offset = [&](int glyph) -> qsizetype {
        return longOffsets ? qsizetype(read32(loca, qsizetype(glyph) * 4)) : qsizetype(read16(loca, qsizetype(glyph) * 2)) * 2;
    };
    const auto outline = [&](int glyph) {
        const qsizetype start = offset(glyph);
        const qsizetype end = offset(glyph + 1);
        return end > start && end <= glyf.size() ? glyf.mid(start, end - start) : QByteArray();
    };
    used.resize(glyphCount);
    if (glyphCount > 0)
        used[0] = true; // the missing-character box
    QList<int> pending;
    for (int glyph = 0; glyph < glyphCount; ++glyph)
        if (used[glyph])
            pending << glyph;
    // The glyphs are taken as a work list, so components of components are added too; each glyph
    // enters once, since it is marked before it is queued.
    while (!pending.isEmpty()) {
        for (const quint16 part : components(outline(pending.takeLast())))
            if (part < glyphCount && !used[part]) {
                used[part] = true;
                pending << part;
            }
    }

    QByteArray newGlyf;
    QByteArray newLoca;
    for (int glyph = 0; glyph < glyphCount; ++glyph) {
        // Every glyph keeps a location entry, so unused glyphs get zero length and glyph numbers
        // do not change; outlines are padded to 4 bytes.
        append32(newLoca, quint32(newGlyf.size()));
        if (!used[glyph])
            continue;
        newGlyf += outline(glyph);
        while (newGlyf.size() % 4)
            newGlyf += '\0';
    }
    append32(newLoca, quint32(newGlyf.size()));
    head[50] = 0; // long offsets in the new location table
    head[51] = 1;
    for (int i = 8; i < 12; ++i)
        head[i] = 0; // the whole file's checksum adjustment, set below

    struct Table
    {
        std::array<char, 4> tag;
        QByteArray data;
    };
    // In the order of their tags, as the table directory must be.
    QList<Table> tables;
    const auto add = [&](const char *tag, const QByteArray &data) {
        if (!data.isEmpty())
            tables << Table{{tag[0], tag[1], tag[2], tag[3]}, data};
    };
    add("cvt ", table("cvt "));
    add("fpgm", table("fpgm"));
    add("glyf", newGlyf);
    add("head", head);
    add("hhea", table("hhea"));
    add("hmtx", table("hmtx"));
    add("loca", newLoca);
    add("maxp", maxp);
    add("prep", table("prep"));

    const quint16 count = quint16(tables.size());
    quint16 power = 1;
    quint16 log = 0;
    // power is the largest power of two not above count: for 9 tables it is 8 and log is 3, giving
    // a search range of 128 and a range shift of 16.
    while (power * 2 <= count) {
        power *= 2;
        ++log;
    }
    QByteArray out;
    append32(out, 0x00010000);
    append16(out, count);
    append16(out, quint16(power * 16));
    append16(out, log);
    append16(out, quint16(count * 16 - power * 16));
    // The first table starts right after the 12-byte header and the 16-byte directory entries, at
    // 156 for 9 tables; each later table starts after the previous one, padded to 4 bytes.
    qsizetype at = 12 + 16 * qsizetype(count);
    for (const Table &entry : std::as_const(tables)) {
        out.append(entry.tag.data(), 4);
        // head's checksum is taken while its adjustment bytes are zero, as the format expects.
        append32(out, checksum(entry.data));
        append32(out, quint32(at));
        append32(out, quint32(entry.data.size()));
        at += (entry.data.size() + 3) / 4 * 4;
    }
    qsizetype headAt = 0;
    for (const Table &entry : std::as_const(tables)) {
        if (entry.tag == std::array<char, 4>{'h', 'e', 'a', 'd'})
            headAt = out.size();
        out += entry.data;
        while (out.size() % 4)
            out += '\0';
    }
    // The adjustment makes the whole file's checksum come to 0xB1B0AFBA.
    const quint32 adjustment = 0xB1B0AFBA - checksum(out);
    for (int i = 0; i < 4; ++i)
        out[headAt + 8 + i] = char(adjustment >> (24 - 8 * i));
    return out;
}

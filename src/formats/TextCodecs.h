#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

// Character sets of the files other programs write. Windows-1252, IBM437 and IBM850 are
// decoded and encoded by our own tables, so they work whether or not Qt has ICU; other names
// go through QStringDecoder.
namespace TextCodecs {

bool isKnown(const QByteArray &codec);
// A byte-order mark names the set; otherwise UTF-8 when the bytes are valid UTF-8, else
// Windows-1252.
QByteArray detect(QByteArrayView bytes);
// A UTF-8 byte-order mark at the start is dropped.
QString decode(QByteArrayView bytes, const QByteArray &codec);
// Nothing when the set cannot hold a character of `text`; `badAt` then tells its position.
std::optional<QByteArray> encode(QStringView text, const QByteArray &codec, qsizetype *badAt = nullptr);
// `text` in `codec` with every character the set cannot hold written as '?' (a surrogate pair
// as one); `replaced` tells how many were. Nothing only when `codec` is not known.
std::optional<QByteArray> encodeReplacing(QStringView text, const QByteArray &codec, qsizetype *replaced);

} // namespace TextCodecs

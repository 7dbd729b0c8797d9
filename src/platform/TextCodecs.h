#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

// Character sets of text that comes from outside: files other programs write, bodies of HTTP
// answers. Windows-1252, IBM437 and IBM850 are decoded and encoded by our own tables, so they work
// whether or not Qt has ICU; other names go through QStringDecoder.
//
// Bytes whose set nothing names are read by one rule: UTF-8 when they are valid UTF-8, else
// Windows-1252 (which takes any bytes).
namespace TextCodecs {

bool isKnown(const QByteArray &codec);
// A byte-order mark names the set; otherwise the rule above: "UTF-8" or "windows-1252".
QByteArray detect(QByteArrayView bytes);
// The bytes by the rule above, without looking for a byte-order mark (one is kept as U+FEFF).
QString decodeUtf8OrWindows1252(QByteArrayView bytes);
// The bytes in Windows-1252; its five unassigned bytes give the C1 controls of the same value.
QString decodeWindows1252(QByteArrayView bytes);
// A UTF-8 byte-order mark at the start is dropped.
QString decode(QByteArrayView bytes, const QByteArray &codec);
// Nothing when the set cannot hold a character of `text`; `badAt` then tells its position.
std::optional<QByteArray> encode(QStringView text, const QByteArray &codec, qsizetype *badAt = nullptr);
// `text` in `codec` with every character the set cannot hold written as '?' (a surrogate pair
// as one); `replaced` tells how many were. Nothing only when `codec` is not known.
std::optional<QByteArray> encodeReplacing(QStringView text, const QByteArray &codec, qsizetype *replaced);

} // namespace TextCodecs

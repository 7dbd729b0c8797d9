#pragma once

#include <QByteArray>
#include <QString>

// Turns the body of an HTML response into text, choosing the character set as browsers do:
// a byte-order mark first; then the charset parameter of the Content-Type header; then a
// <meta charset=...> or <meta http-equiv="Content-Type" content="...; charset=..."> declaration
// near the start of the body; then UTF-8 when the bytes are valid UTF-8; Windows-1252 otherwise.
//
// Only the labels of the web's encoding standard count, mapped as it maps them: ISO-8859-1,
// Latin-1 and US-ASCII mean Windows-1252, GB2312 means GBK, and so on. Any other label (UTF-32, the
// EBCDIC code pages, a made-up name) is passed over as if nothing were declared. A <meta> that
// names UTF-16 means UTF-8, since a page whose bytes could be read to find it is not UTF-16. A
// page declared as UTF-8 whose bytes are not valid UTF-8 is read as Windows-1252: its declaration
// is wrong, and its text is likelier to read right that way.
QString decodeBody(const QByteArray &body, const QByteArray &contentType);

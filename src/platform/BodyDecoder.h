#pragma once

#include <QByteArray>
#include <QString>

// Turns the body of an HTML response into text, choosing the character set as a browser would:
// a byte-order mark first; then the charset parameter of the Content-Type header; then a
// <meta charset=...> or <meta http-equiv="Content-Type" content="...; charset=..."> declaration
// near the start of the body; then UTF-8 when the bytes are valid UTF-8; Windows-1252 otherwise.
// A declared set that is unknown is passed over as if it were not declared. The labels that
// browsers read as Windows-1252 (ISO-8859-1, Latin-1, US-ASCII) are read as Windows-1252 here too,
// so quotes and dashes that pages declare as Latin-1 but write in 0x80-0x9F come out right.
QString decodeBody(const QByteArray &body, const QByteArray &contentType);

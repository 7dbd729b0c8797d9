#pragma once

#include <QByteArray>
#include <QList>

#include <functional>

// A TrueType font file that keeps the outlines of some glyphs only. Glyph numbers do not change:
// the others stay in the file with empty outlines, so whatever names glyphs by number (a PDF
// document's text) needs no renumbering. Only the tables a renderer needs to draw by glyph
// number are kept (no character map: the document maps its codes to glyphs itself).
namespace TrueTypeSubset {

// `table` gives a table of the font by its tag ("head", "glyf"...), empty when the font has none.
// `used` holds a flag per glyph; the glyphs the used ones are built from are kept too. Empty when
// the font has no TrueType outlines.
QByteArray make(const std::function<QByteArray(const char *tag)> &table, QList<bool> used);

} // namespace TrueTypeSubset

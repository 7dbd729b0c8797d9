#pragma once

#include <QByteArray>

// How deep the elements of a page will nest once an HTML parser has built its tree, told from
// the tags alone before the page is parsed. A parser spends time in proportion to the depth on
// every tag, and a page of a hundred thousand nested tables or a million nested <div> takes it
// minutes; such a page is refused before it is parsed.
//
// The scan follows the tree builder where pages commonly lean on it: elements without content
// (<br>, <img>), cells, rows and sections that the next one closes, paragraphs and list items
// closed by the next block, end tags that close what lies inside, text that holds no tags
// (<script>, <style>, <textarea>, comments), self-closed elements inside SVG and MathML. Where
// it cannot be sure an element is closed it counts it as open, so that a sloppy page may
// look somewhat deeper than it is, never much shallower.
namespace HtmlNesting {

// The deepest nesting of the page (UTF-8), html and body included; the scan stops as soon as
// it passes `limit`, and then returns limit + 1.
int deepest(const QByteArray &page, int limit);

} // namespace HtmlNesting

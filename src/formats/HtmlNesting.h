#pragma once

#include <QByteArray>
#include <QtGlobal>

// How deep the elements of a page will nest once an HTML parser has built its tree, and how
// many there will be, told from the tags alone before the page is parsed. A parser spends time in proportion to the
// depth on every tag, and a page of a hundred thousand nested tables or a million nested <div> takes it minutes; such a
// page is refused before it is parsed.
//
// The scan follows the tree builder where pages commonly lean on it: elements without content
// (<br>, <img>), cells, rows and sections that the next one closes, paragraphs and list items
// closed by the next block, end tags that close what lies inside, text that holds no tags
// (<script>, <style>, <textarea>, comments), self-closed elements inside SVG and MathML. Where
// it cannot be sure an element is closed it counts it as open, so that a sloppy page may
// look somewhat deeper than it is, never much shallower.
namespace HtmlNesting {

struct Shape
{
    // The deepest nesting, html and body included.
    int deepest = 0;
    // The elements of the tree, those the parser adds (a <tbody> around rows) included, and the
    // runs of text between tags.
    qint64 elements = 0;
    qint64 texts = 0;

    // The memory the parser's tree will take, as measured on pages of tables: about 240 bytes
    // an element and 220 a piece of text, with what it copies of each.
    qint64 treeBytes() const;
};

// The shape of the page (UTF-8). The scan stops as soon as the nesting passes `limit`: the
// depth is then limit + 1 and the counts are those of the page up to there.
Shape scan(const QByteArray &page, int limit);

} // namespace HtmlNesting

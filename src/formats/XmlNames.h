#pragma once

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <cstring>
#include <pugixml.hpp>

// Office files name their elements with whatever namespace prefix the writing program chose
// ("w:tbl", "x:row", plain "row"); these helpers match elements by their local name only.
namespace XmlNames {

inline const char *localName(const pugi::xml_node &node)
{
    const char *name = node.name();
    const char *colon = std::strrchr(name, ':');
    return colon ? colon + 1 : name;
}

inline bool is(const pugi::xml_node &node, const char *local)
{
    return node.type() == pugi::node_element && std::strcmp(localName(node), local) == 0;
}

inline pugi::xml_node child(const pugi::xml_node &node, const char *local)
{
    for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling())
        if (is(c, local))
            return c;
    return {};
}

inline pugi::xml_node nextSibling(const pugi::xml_node &node, const char *local)
{
    for (pugi::xml_node c = node.next_sibling(); c; c = c.next_sibling())
        if (is(c, local))
            return c;
    return {};
}

// The attribute by local name ("r:id" matches "id" only when asked for "id").
inline pugi::xml_attribute attribute(const pugi::xml_node &node, const char *local)
{
    for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute()) {
        const char *name = a.name();
        const char *colon = std::strrchr(name, ':');
        if (std::strcmp(colon ? colon + 1 : name, local) == 0)
            return a;
    }
    return {};
}

inline QString text(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// A document read whole is held, its text and its parsed tree together, in at most this much
// memory; a larger one is refused before it is parsed. (The parsed tree of a small file of
// short elements takes many times the file: a 10 MB part of empty elements, about 150 MB.)
inline constexpr qint64 MaxDocumentBytes = 192LL * 1024 * 1024;
// The most of one part of an office file that is read to be parsed whole.
inline constexpr qint64 MaxPartBytes = 64LL * 1024 * 1024;

// The memory the parsed tree of `xml` will take beside its text, counted from the text: a node
// for each element and one for the text after it, 64 bytes each, and 40 bytes an attribute.
inline qint64 treeBytes(const QByteArray &xml)
{
    qint64 elements = 0;
    qint64 attributes = 0;
    const char *end = xml.constData() + xml.size();
    for (const char *p = xml.constData(); p < end; ++p) {
        if (*p == '<')
            elements += p + 1 < end && p[1] != '/';
        else if (*p == '=')
            ++attributes;
    }
    return elements * 2 * 64 + attributes * 40;
}

// True when `xml` and its parsed tree fit in MaxDocumentBytes beside `alsoHeld` bytes the
// reader holds already.
inline bool fitsInMemory(const QByteArray &xml, qint64 alsoHeld = 0)
{
    return alsoHeld + xml.size() + treeBytes(xml) <= MaxDocumentBytes;
}

// What pugixml's parse failure says, for a message.
inline QString describe(const pugi::xml_parse_result &result)
{
    return QStringLiteral("%1 at byte %2").arg(QString::fromUtf8(result.description())).arg(result.offset);
}

} // namespace XmlNames

#pragma once

#include <pugixml.hpp>

#include <QString>

#include <cstring>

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

// What pugixml's parse failure says, for a message.
inline QString describe(const pugi::xml_parse_result &result)
{
    return QStringLiteral("%1 at byte %2").arg(QString::fromUtf8(result.description())).arg(result.offset);
}

} // namespace XmlNames

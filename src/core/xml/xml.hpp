// core/xml/xml.hpp — reading XML from remote answers with pugixml: no document type declaration
// (refused, so no entity can be declared), blank text kept as text, elements found by local name
// (namespace prefixes ignored).
#pragma once
#include <pugixml.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "core/xml/names.hpp"

namespace qv::xml {

// Parses `text` (copied into the document). Fails with the parser's description and offset, or with
// "document type declarations are not allowed".
Status parse(pugi::xml_document& doc, std::string_view text);

// The element's name after any "prefix:".
std::string_view local_name(const pugi::xml_node& node);

// The first element in document order below `root` whose local name is `name` (or either of two).
pugi::xml_node find_element(const pugi::xml_node& root, std::string_view name,
                            std::string_view other = std::string_view());

// Every element at or below `root` whose local name is `name`, in document order.
std::vector<pugi::xml_node> elements_named(const pugi::xml_node& root, std::string_view name);

// An element's text: its first child node's value when that node is text or CDATA; none otherwise.
std::optional<std::string_view> element_text(const pugi::xml_node& element);

}  // namespace qv::xml

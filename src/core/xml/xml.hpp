// core/xml/xml.hpp — reading XML from remote answers with pugixml: no document type declaration
// (refused, so no entity can be declared), blank text kept as text, elements found by local name
// (namespace prefixes ignored), namespaces resolved from the declarations in scope. Every walk is
// iterative, so no depth of nesting can exhaust the stack.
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

// The same for documents whose comments and text positions matter (exported integrations): comments and
// processing instructions kept as nodes, every text (blank included) a node of its own.
Status parse_document(pugi::xml_document& doc, std::string_view text);

// `parse_document` inside `buffer` itself (which must outlive the document and is changed by it): no
// copy of a large answer is made, and a text node's value is a range of the buffer.
Status parse_document_in_place(pugi::xml_document& doc, std::string& buffer);

// The node after `node` in document order, staying below `root`; none at the end.
pugi::xml_node next_in_document(pugi::xml_node node, const pugi::xml_node& root);

// Calls `visit` for `root` (when it is an element) and every element below it, in document order.
template <class Visit>
void for_each_element(const pugi::xml_node& root, Visit&& visit) {
    if (root.type() == pugi::node_element) visit(root);
    for (pugi::xml_node node = root.first_child(); node; node = next_in_document(node, root))
        if (node.type() == pugi::node_element) visit(node);
}

// The first element at or below `root`, in document order, for which `match` holds.
template <class Match>
pugi::xml_node find_element_if(const pugi::xml_node& root, Match&& match) {
    if (root.type() == pugi::node_element && match(root)) return root;
    for (pugi::xml_node node = root.first_child(); node; node = next_in_document(node, root))
        if (node.type() == pugi::node_element && match(node)) return node;
    return {};
}

// The first child element of `node` for which `match` holds.
template <class Match>
pugi::xml_node find_child_if(const pugi::xml_node& node, Match&& match) {
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling())
        if (child.type() == pugi::node_element && match(child)) return child;
    return {};
}

// The first child element of `node` whose local name is `name`.
pugi::xml_node child_element(const pugi::xml_node& node, std::string_view name);

// The text that begins at `node`: it and the text and CDATA nodes right after it, joined.
std::string text_run(pugi::xml_node node);

// An element's text when its first child is text or CDATA (joined with the text right after it); none
// when it has no children or begins with a comment or an element.
std::optional<std::string> first_text(const pugi::xml_node& element);

// The namespace name of an element: its prefix (or the default namespace) looked up in the xmlns
// declarations of it and its ancestors; "" when none is in scope.
std::string_view namespace_uri(const pugi::xml_node& element);

// Whether elements nest more than `levels` deep at `root` (which is level one).
bool nests_deeper_than(const pugi::xml_node& root, std::size_t levels);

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

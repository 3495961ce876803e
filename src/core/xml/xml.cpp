/*
 * Loads XML through pugixml and answers questions about the resulting tree. The three loaders
 * differ in their flags and in whether the text is copied, and each ends in `check`, which turns
 * pugixml's result into a `Status`. Searches of a whole subtree step with `next_in_document`,
 * which follows parent links. The flags decide which text helper fits: `element_text` also reads a
 * value embedded by `parse`, while `first_text` looks at child nodes alone.
 */
#include "core/xml/xml.hpp"

namespace qv::xml {

namespace {

// parse_embed_pcdata keeps a leading text as the element's own value instead of a node of its own,
// which halves the nodes of a data document.
constexpr unsigned kFlags =
    pugi::parse_default | pugi::parse_ws_pcdata | pugi::parse_doctype | pugi::parse_embed_pcdata;

// Can find a declaration because both flag sets include `parse_doctype`; without it pugixml would
// skip the declaration and leave no node here to refuse.
Status check(const pugi::xml_document& doc, const pugi::xml_parse_result& result) {
    if (!result) return fail(std::string(result.description()) + " at offset " + std::to_string(result.offset));
    for (auto node = doc.first_child(); node; node = node.next_sibling())
        if (node.type() == pugi::node_doctype) return fail("document type declarations are not allowed");
    return {};
}

// Comments and processing instructions are nodes, so a text that follows one is not the element's first.
constexpr unsigned kDocumentFlags =
    pugi::parse_default | pugi::parse_ws_pcdata | pugi::parse_doctype | pugi::parse_comments | pugi::parse_pi;

bool is_text(const pugi::xml_node& node) {
    return node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata;
}

constexpr std::string_view kXmlNamespace = "http://www.w3.org/XML/1998/namespace";

}  // namespace

// From a leaf, climbs until an ancestor has a next sibling; meeting `root` ends the climb before
// its own siblings are looked at. With r holding a and c, and a holding b: b leads up to a and on
// to c, then c leads up to r and the walk ends.
pugi::xml_node next_in_document(pugi::xml_node node, const pugi::xml_node& root) {
    if (node.first_child()) return node.first_child();
    while (node && node != root) {
        if (node.next_sibling()) return node.next_sibling();
        node = node.parent();
    }
    return {};
}

Status parse_document(pugi::xml_document& doc, std::string_view text) {
    const auto result = doc.load_buffer(text.data(), text.size(), kDocumentFlags, pugi::encoding_utf8);
    return check(doc, result);
}

pugi::xml_node child_element(const pugi::xml_node& node, std::string_view name) {
    return find_child_if(node, [name](const pugi::xml_node& child) { return local_name(child) == name; });
}

std::string text_run(pugi::xml_node node) {
    std::string text;
    for (; node && is_text(node); node = node.next_sibling())
        text += node.value();
    return text;
}

// Suits trees from `parse_document`: after `parse` a leading text is the element's value, not a
// child, and would not be found here.
std::optional<std::string> first_text(const pugi::xml_node& element) {
    const pugi::xml_node first = element.first_child();
    if (!first || !is_text(first)) return std::nullopt;
    return text_run(first);
}

std::string_view namespace_uri(const pugi::xml_node& element) {
    const std::string_view name = element.name();
    const std::size_t colon = name.find(':');
    const std::string prefix(colon == std::string_view::npos ? std::string_view() : name.substr(0, colon));
    if (prefix == "xml") return kXmlNamespace;
    const std::string declaration = prefix.empty() ? "xmlns" : "xmlns:" + prefix;
    // The nearest declaration wins. An empty one ends the search too, since the test is whether
    // the attribute exists. The document node is not an element and stops the climb.
    for (pugi::xml_node scope = element; scope.type() == pugi::node_element; scope = scope.parent())
        if (const auto uri = scope.attribute(declaration.c_str())) return uri.value();
    return {};
}

// `depth` is the level of `node`: a step down or up changes it by one, a step sideways keeps it.
// With `levels` 2, a holding b and c, and c holding d: a is 1, b and c are 2, d is 3, which ends
// the outer loop with true.
bool nests_deeper_than(const pugi::xml_node& root, std::size_t levels) {
    if (root.type() != pugi::node_element) return false;
    const auto first_element = [](pugi::xml_node node) {
        while (node && node.type() != pugi::node_element)
            node = node.next_sibling();
        return node;
    };
    std::size_t depth = 1;
    pugi::xml_node node = root;
    while (depth <= levels) {
        if (const pugi::xml_node child = first_element(node.first_child())) {
            node = child;
            ++depth;
            continue;
        }
        // Up until an element follows; done when back at the root.
        while (true) {
            // Tested before the sibling step, so elements beside `root` are not walked.
            if (node == root) return false;
            if (const pugi::xml_node sibling = first_element(node.next_sibling())) {
                node = sibling;
                break;
            }
            node = node.parent();
            --depth;
        }
    }
    return true;
}

Status parse(pugi::xml_document& doc, std::string_view text) {
    const auto result = doc.load_buffer(text.data(), text.size(), kFlags, pugi::encoding_utf8);
    return check(doc, result);
}

Status parse_document_in_place(pugi::xml_document& doc, std::string& buffer) {
    const auto result = doc.load_buffer_inplace(buffer.data(), buffer.size(), kDocumentFlags, pugi::encoding_utf8);
    return check(doc, result);
}

std::string_view local_name(const pugi::xml_node& node) {
    return local_name(std::string_view(node.name()));
}

pugi::xml_node find_element(const pugi::xml_node& root, std::string_view name, std::string_view other) {
    for (pugi::xml_node node = root.first_child(); node; node = next_in_document(node, root)) {
        if (node.type() != pugi::node_element) continue;
        const auto local = local_name(node);
        if (local == name || (!other.empty() && local == other)) return node;
    }
    return {};
}

std::vector<pugi::xml_node> elements_named(const pugi::xml_node& root, std::string_view name) {
    std::vector<pugi::xml_node> found;
    if (root.type() == pugi::node_element && local_name(root) == name) found.push_back(root);
    for (pugi::xml_node node = root.first_child(); node; node = next_in_document(node, root))
        if (node.type() == pugi::node_element && local_name(node) == name) found.push_back(node);
    return found;
}

// The view points into the document's storage and must not outlive it. A text that follows a child
// element is not reported.
std::optional<std::string_view> element_text(const pugi::xml_node& element) {
    // An embedded leading text is the element's value; a text that is not first (or CDATA) is a node.
    const pugi::char_t* own = element.value();
    if (own && *own) return std::string_view(own);
    const auto first = element.first_child();
    if (first && (first.type() == pugi::node_pcdata || first.type() == pugi::node_cdata))
        return std::string_view(first.value());
    return std::nullopt;
}

}  // namespace qv::xml

#include "core/xml/xml.hpp"

namespace qv::xml {

namespace {

// parse_embed_pcdata keeps a leading text as the element's own value instead of a node of its own,
// which halves the nodes of a data document.
constexpr unsigned kFlags =
    pugi::parse_default | pugi::parse_ws_pcdata | pugi::parse_doctype | pugi::parse_embed_pcdata;

Status check(const pugi::xml_document& doc, const pugi::xml_parse_result& result) {
    if (!result) return fail(std::string(result.description()) + " at offset " + std::to_string(result.offset));
    for (auto node = doc.first_child(); node; node = node.next_sibling())
        if (node.type() == pugi::node_doctype) return fail("document type declarations are not allowed");
    return {};
}

// The node after `node` in document order, staying below `root`; none at the end. Iterative, so no
// depth of nesting can exhaust the stack.
pugi::xml_node next_in_document(pugi::xml_node node, const pugi::xml_node& root) {
    if (node.first_child()) return node.first_child();
    while (node && node != root) {
        if (node.next_sibling()) return node.next_sibling();
        node = node.parent();
    }
    return {};
}

}  // namespace

Status parse(pugi::xml_document& doc, std::string_view text) {
    const auto result = doc.load_buffer(text.data(), text.size(), kFlags, pugi::encoding_utf8);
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

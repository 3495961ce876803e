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

}  // namespace

Status parse(pugi::xml_document& doc, std::string_view text) {
    const auto result = doc.load_buffer(text.data(), text.size(), kFlags, pugi::encoding_utf8);
    return check(doc, result);
}

std::string_view local_name(const pugi::xml_node& node) {
    return local_name(std::string_view(node.name()));
}

pugi::xml_node find_element(const pugi::xml_node& root, std::string_view name, std::string_view other) {
    // Iterative walk in document order: no recursion, whatever the depth.
    pugi::xml_node node = root.first_child();
    while (node) {
        if (node.type() == pugi::node_element) {
            const auto local = local_name(node);
            if (local == name || (!other.empty() && local == other)) return node;
        }
        if (node.first_child()) {
            node = node.first_child();
            continue;
        }
        while (node && !node.next_sibling() && node != root)
            node = node.parent();
        if (!node || node == root) break;
        node = node.next_sibling();
    }
    return {};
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

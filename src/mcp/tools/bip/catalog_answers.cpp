/*
 * Reads the XML answers of the report service. Folder listings are found by walking the whole
 * document and become JSON; single results come from the first element of a given name. Base64
 * payloads are decoded either into a new string or over the buffer that held the XML, which spares
 * a second copy of a large output. Elements are matched by local name, so the prefixes the service
 * chooses do not matter.
 */
#include "mcp/tools/bip/catalog_answers.hpp"

#include <boost/json/object.hpp>
#include <string>

#include "core/codec/base64.hpp"
#include "core/unicode/text.hpp"
#include "core/xml/xml.hpp"

namespace qv::mcp {

namespace {

// The trimmed text of the element's first child element named `name`; "" when there is none or it
// does not begin with text.
std::string child_element_text(const pugi::xml_node& element, std::string_view name) {
    const auto child = xml::child_element(element, name);
    // A missing child and a child without text both end as "", so callers cannot tell them apart.
    if (!child) return {};
    const auto text = xml::first_text(child);
    return text ? std::string(unicode::trim_white_space(*text)) : std::string();
}

// An empty node, which is what `next_sibling` gives after the last child, counts as no text.
bool is_text(const pugi::xml_node& node) {
    return node && (node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata);
}

// Shared by both decoding routes, so the same fault reads the same whichever one was taken.
std::string payload_error(std::string_view error) {
    return "the server's base64 payload could not be decoded: " + std::string(error);
}

}  // namespace

boost::json::array parse_folder_contents(const pugi::xml_document& answer) {
    boost::json::array items;
    xml::for_each_element(answer, [&](const pugi::xml_node& element) {
        // This return skips one element only; the walk goes on with the next.
        if (xml::local_name(element) != "item" || !xml::child_element(element, "absolutePath")) return;
        std::string display_name = child_element_text(element, "displayName");
        std::string name = child_element_text(element, "fileName");
        // With a blank fileName and the displayName "Financials", both `name` and `display_name`
        // are "Financials".
        if (name.empty()) name = display_name;
        boost::json::object item;
        item["name"] = name;
        item["display_name"] = display_name;
        item["type"] = child_element_text(element, "type");
        item["path"] = child_element_text(element, "absolutePath");
        item["last_modified"] = child_element_text(element, "lastModified");
        item["owner"] = child_element_text(element, "owner");
        items.push_back(std::move(item));
    });
    return items;
}

std::optional<std::string> first_element_text(std::string_view xml_text, std::string_view name) {
    pugi::xml_document doc;
    if (!xml::parse_document(doc, xml_text)) return std::nullopt;
    const auto element = xml::find_element(doc, name);
    if (!element) return std::nullopt;
    auto text = xml::first_text(element);
    if (!text) return std::nullopt;
    // Copied into a string of its own, because the document is gone once the function returns.
    return std::string(unicode::trim_white_space(*text));
}

ToolResult<std::string> decode_base64_payload(std::string_view text) {
    // Skipping white space lets payloads broken into lines decode.
    auto bytes = codec::base64_decode(text, codec::Base64Spaces::Skip);
    if (!bytes) return std::unexpected(ToolError{"bad_response", payload_error(bytes.error()), std::nullopt});
    return std::move(*bytes);
}

// The buffer changes even when this fails, since parsing in place writes into it; after an error
// the answer must not be read as XML.
ToolResult<void> decode_element_in_place(std::string& answer, std::string_view name, std::string_view missing) {
    const auto refuse_missing = [&] {
        return std::unexpected(ToolError{"bad_response", std::string(missing), std::nullopt});
    };
    const auto refuse_payload = [](std::string_view error) {
        return std::unexpected(ToolError{"bad_response", payload_error(error), std::nullopt});
    };
    // Parsed in the answer's own buffer: a text node's value is then a range of it, ended by the parser's
    // terminator, and is decoded where it stands.
    pugi::xml_document doc;
    if (!xml::parse_document_in_place(doc, answer)) return refuse_missing();
    const auto element = xml::find_element(doc, name);
    if (!element) return refuse_missing();
    const auto first = element.first_child();
    // Decoding in place needs the whole text in one stretch. If another text or CDATA piece
    // follows directly, decoding the first alone would lose the rest.
    if (first && first.type() == pugi::node_pcdata && !is_text(first.next_sibling())) {
        const char* own = first.value();
        // The position is kept as an offset, which stays meaningful after the document is
        // released.
        const auto begin = static_cast<std::size_t>(own - answer.data());
        const std::size_t end = begin + std::char_traits<char>::length(own);
        // Released before decoding, because its nodes point into the bytes about to be
        // overwritten.
        doc.reset();
        std::string_view text(answer.data() + begin, end - begin);
        const std::string_view trimmed = unicode::trim_white_space(text);
        // Moves the start past leading white space: with the text at 100 and two line breaks
        // before the payload, `from` is 102.
        const auto from = begin + static_cast<std::size_t>(trimmed.data() - text.data());
        auto decoded = codec::base64_decode_in_place(answer, from, from + trimmed.size(), codec::Base64Spaces::Skip);
        if (!decoded) return refuse_payload(decoded.error());
        return {};
    }
    // A text in several pieces (CDATA among it): joined, then decoded.
    auto text = xml::first_text(element);
    if (!text) return refuse_missing();
    auto bytes = decode_base64_payload(unicode::trim_white_space(*text));
    // The decoded bytes are separate by now, so the document can go before the buffer it refers to
    // is replaced.
    doc.reset();
    if (!bytes) return std::unexpected(bytes.error());
    answer = std::move(*bytes);
    return {};
}

}  // namespace qv::mcp

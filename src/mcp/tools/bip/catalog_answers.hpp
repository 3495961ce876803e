// mcp/tools/bip/catalog_answers.hpp — reading what the BI Publisher report service answers the catalog
// tools: the items of a folder listing, the text of the first element of a name, and the base64 payloads
// of downloads and report runs.
#pragma once
#include <pugixml.hpp>

#include <boost/json/array.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "mcp/tool_call.hpp"

namespace qv::mcp {

// Every element "item" (any namespace) with a direct child "absolutePath", in document order at any
// depth, as {"display_name", "last_modified", "name", "owner", "path", "type"}; `name` is the fileName,
// or the displayName when that is blank.
boost::json::array parse_folder_contents(const pugi::xml_document& answer);

// The trimmed text of the first element named `name` (local name, letter case counts) of the XML text;
// none when the text is not XML or that element does not begin with text.
std::optional<std::string> first_element_text(std::string_view xml_text, std::string_view name);

// The bytes of a base64 payload, white space anywhere removed; `bad_response` when it is not strict
// standard base64.
ToolResult<std::string> decode_base64_payload(std::string_view text);

// The answer with the first `name` element's text decoded in its place: the buffer then holds only the
// bytes (a large report output is never copied). `missing` when there is no such element or the answer
// is not XML; `bad_response` when the text is not base64.
ToolResult<void> decode_element_in_place(std::string& answer, std::string_view name, std::string_view missing);

}  // namespace qv::mcp

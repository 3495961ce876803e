// mcp/tools/arguments.hpp — how every tool reads its arguments object, so that the same wrong argument
// is refused everywhere with the same words (code `invalid_arguments`, the key between backticks, no
// hint): required texts, counts with a default and a ceiling, switches, role lists, the conversions of
// binds, REST query members and report parameters to text, and the key check the dispatcher runs
// before any tool body.
//
// Texts are returned as sent, never trimmed: a caller that wants them trimmed trims them itself. A
// name or value repeated from the caller in a message is written with `json::debug_quoted`.
#pragma once
#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <boost/json/value.hpp>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "mcp/tool_call.hpp"
#include "mcp/tools/registry.hpp"
#include "query/records.hpp"

namespace qv::mcp {

// A JSON number as the writer prints it: 5 -> "5", 2.5 -> "2.5", 5.0 -> "5.0".
std::string json_number_text(const boost::json::value& number);

// The text of `key`: "`key` is required" when absent, "`key` must be a string" when not a string
// (null included), "`key` must not be empty" when blank after trimming; otherwise exactly as sent.
ToolResult<std::string> require_string_arg(const boost::json::object& arguments, std::string_view key);

// The text of `key` when it is a string that is not blank; none otherwise (never an error).
std::optional<std::string> optional_string_arg(const boost::json::object& arguments, std::string_view key);

// A count: absent or null gives `default_value` (as it is); an integer of at least 1 gives it lowered to
// `maximum`; any other number (0, negative, 5.0) "`key` must be a positive integer"; any other type
// "`key` must be an integer".
ToolResult<std::uint32_t> int_arg(const boost::json::object& arguments, std::string_view key,
                                  std::uint32_t default_value, std::uint32_t maximum);

// A switch: absent or null false; a boolean its value; anything else "`key` must be true or false".
ToolResult<bool> bool_arg(const boost::json::object& arguments, std::string_view key);

// The `roles` list, each trimmed; absent or null gives `defaults`; anything but an array of strings
// "`roles` must be an array of strings".
ToolResult<std::vector<std::string>> roles_arg(const boost::json::object& arguments, std::vector<std::string> defaults);

// One bind per member of the `binds` object in byte order of the keys: name = the key without its
// leading colons, value = the scalar as text (null -> ""), type "STRING", no format.
ToolResult<std::vector<query::QueryParam>> bind_text(const boost::json::object& binds);

// The binds of the SQL tools: none without `binds`; "`binds` must be an object of name → string" when
// it is not an object (null included); otherwise `bind_text`.
ToolResult<std::vector<query::QueryParam>> parse_binds(const boost::json::object& arguments);

// The REST `query` object as (key, text) pairs in byte order of the keys; null, arrays and objects are
// refused.
ToolResult<std::vector<std::pair<std::string, std::string>>> scalar_text(const boost::json::object& query);

// The elements of an array-valued report parameter as texts: strings and numbers only.
ToolResult<std::vector<std::string>> parameter_text(std::string_view name, const boost::json::array& values);

// Whether the texts are equal when the ASCII letters A-Z count as a-z.
bool ascii_equal_ignoring_case(std::string_view a, std::string_view b);

// The first allowed value equal to the trimmed text ignoring ASCII case, or none.
std::optional<std::string_view> match_allowed_value(std::span<const std::string_view> allowed, std::string_view text);

// Whether some entry equals the text byte for byte.
bool list_contains_text(std::span<const std::string_view> list, std::string_view text);

// Refuses (`unknown_argument`) every key that the tool's schema does not declare under "properties":
// "<tool> does not take `b`, `c`", hint "accepted: a, x" (both lists in byte order).
ToolResult<void> check_tool_arguments(const ToolDefinition& tool, const boost::json::object& arguments);

}  // namespace qv::mcp

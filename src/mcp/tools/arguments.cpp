/*
 * Turns members of a tool call's JSON arguments into C++ values, or into a ToolError for the
 * caller to return. The readers look up one key and check its type. The converters of binds, query
 * members and report parameters share scalar_as_text and differ in whether they let null and
 * booleans through; they stop at the first value they cannot convert. check_tool_arguments
 * compares only key names with the tool's schema, so types and ranges are left to the readers.
 */
#include "mcp/tools/arguments.hpp"

#include <algorithm>

#include "core/json/json.hpp"
#include "core/json/record_value.hpp"
#include "core/json/writer.hpp"
#include "core/unicode/text.hpp"

namespace qv::mcp {

namespace {

namespace js = boost::json;

std::string ticked(std::string_view key) {
    return "`" + std::string(key) + "`";
}

bool is_blank(std::string_view text) {
    return unicode::trim_white_space(text).empty();
}

// The text of a scalar member by the converters' table; none for a kind the converter refuses.
struct Accepts {
    bool null;
    bool boolean;
};
// Strings and numbers are always taken; `accepts` decides only about booleans and null. Null
// becomes an empty text, so a null bind and an empty one give the same value.
std::optional<std::string> scalar_as_text(const js::value& value, Accepts accepts) {
    if (value.is_string()) return std::string(value.get_string());
    if (value.is_number()) return json_number_text(value);
    if (value.is_bool() && accepts.boolean) return std::string(value.get_bool() ? "true" : "false");
    if (value.is_null() && accepts.null) return std::string();
    return std::nullopt;
}

}  // namespace

bool ascii_equal_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    // Only A-Z is shifted, so the bytes of multi-byte UTF-8 characters compare unchanged: "ID"
    // equals "id", but "É" does not equal "é".
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

// At most one branch runs, since a JSON value holds a single kind; a value that is not a number
// reaches no writer call, so scalar_as_text tests is_number() first.
std::string json_number_text(const js::value& number) {
    json::Writer writer;
    if (number.is_int64()) writer.signed_integer(number.get_int64());
    if (number.is_uint64()) writer.unsigned_integer(number.get_uint64());
    if (number.is_double()) writer.floating(number.get_double());
    return writer.take();
}

ToolResult<std::string> require_string_arg(const js::object& arguments, std::string_view key) {
    const js::value* value = arguments.if_contains(key);
    if (!value) return std::unexpected(invalid_arguments_error(ticked(key) + " is required"));
    if (!value->is_string()) return std::unexpected(invalid_arguments_error(ticked(key) + " must be a string"));
    const std::string_view text = value->get_string();
    if (is_blank(text)) return std::unexpected(invalid_arguments_error(ticked(key) + " must not be empty"));
    return std::string(text);
}

std::optional<std::string> optional_string_arg(const js::object& arguments, std::string_view key) {
    const js::value* value = arguments.if_contains(key);
    if (!value || !value->is_string() || is_blank(value->get_string())) return std::nullopt;
    return std::string(value->get_string());
}

ToolResult<std::uint32_t> int_arg(const js::object& arguments, std::string_view key, std::uint32_t default_value,
                                  std::uint32_t maximum) {
    const js::value* value = arguments.if_contains(key);
    if (!value || value->is_null()) return default_value;
    std::optional<std::uint64_t> count;
    // Integers may be held as int64 or, for values above its range, as uint64, so both are read.
    // The test for at least 1 comes before the cast, because -1 cast to uint64 would become a huge
    // count and be lowered to `maximum`.
    if (value->is_int64() && value->get_int64() >= 1) count = static_cast<std::uint64_t>(value->get_int64());
    if (value->is_uint64() && value->get_uint64() >= 1) count = value->get_uint64();
    // The minimum is taken in 64 bits before narrowing: with a maximum of 500, 4294967297 gives
    // 500, while narrowing first would give 1.
    if (count) return static_cast<std::uint32_t>(std::min<std::uint64_t>(*count, maximum));
    if (value->is_number())
        return std::unexpected(invalid_arguments_error(ticked(key) + " must be a positive integer"));
    return std::unexpected(invalid_arguments_error(ticked(key) + " must be an integer"));
}

ToolResult<bool> bool_arg(const js::object& arguments, std::string_view key) {
    const js::value* value = arguments.if_contains(key);
    if (!value || value->is_null()) return false;
    if (value->is_bool()) return value->get_bool();
    return std::unexpected(invalid_arguments_error(ticked(key) + " must be true or false"));
}

ToolResult<std::vector<std::string>> roles_arg(const js::object& arguments, std::vector<std::string> defaults) {
    const js::value* value = arguments.if_contains("roles");
    if (!value || value->is_null()) return defaults;
    const auto refused = [] { return std::unexpected(invalid_arguments_error("`roles` must be an array of strings")); };
    if (!value->is_array()) return refused();
    std::vector<std::string> roles;
    for (const auto& element : value->get_array()) {
        if (!element.is_string()) return refused();
        // Elements that are blank after trimming stay as empty strings, repeats are kept, and an
        // empty array gives an empty list, not `defaults`.
        roles.emplace_back(unicode::trim_white_space(element.get_string()));
    }
    return roles;
}

ToolResult<std::vector<query::QueryParam>> bind_text(const js::object& binds) {
    std::vector<query::QueryParam> params;
    // Visiting members in key order makes the result independent of the order they were sent in,
    // and with several unusable binds the refusal names the first by key.
    for (const auto* member : json::sorted_members(binds)) {
        const std::string_view key = member->key();
        auto value = scalar_as_text(member->value(), Accepts{.null = true, .boolean = true});
        if (!value)
            return std::unexpected(
                invalid_arguments_error("bind " + ticked(key) + " must be a scalar, given as a string"));
        // ":id" gives 1 and the name "id"; a key without colons gives 0. For ":::" the search
        // returns npos, which min lowers to 3, so substr yields an empty name where npos would
        // make it throw.
        const std::size_t colons = std::min(key.find_first_not_of(':'), key.size());
        params.push_back(query::QueryParam{std::string(key.substr(colons)), std::move(*value), "STRING", std::nullopt});
    }
    return params;
}

ToolResult<std::vector<query::QueryParam>> parse_binds(const js::object& arguments) {
    const js::value* binds = arguments.if_contains("binds");
    if (!binds) return std::vector<query::QueryParam>{};
    if (!binds->is_object())
        return std::unexpected(invalid_arguments_error("`binds` must be an object of name → string"));
    return bind_text(binds->get_object());
}

ToolResult<std::vector<std::pair<std::string, std::string>>> scalar_text(const js::object& query) {
    std::vector<std::pair<std::string, std::string>> pairs;
    for (const auto* member : json::sorted_members(query)) {
        const std::string_view key = member->key();
        // Null is refused here, unlike in binds; the key is passed on unchanged, leading colons
        // included.
        auto value = scalar_as_text(member->value(), Accepts{.null = false, .boolean = true});
        if (!value)
            return std::unexpected(
                invalid_arguments_error("query parameter " + ticked(key) + " must be a scalar, given as a string"));
        pairs.emplace_back(std::string(key), std::move(*value));
    }
    return pairs;
}

ToolResult<std::vector<std::string>> parameter_text(std::string_view name, const js::array& values) {
    std::vector<std::string> texts;
    for (const auto& element : values) {
        // With both flags off, true and null are refused just as arrays are, and one such element
        // discards the texts gathered so far.
        auto value = scalar_as_text(element, Accepts{.null = false, .boolean = false});
        if (!value)
            return std::unexpected(invalid_arguments_error("parameter " + ticked(name) +
                                                           " has a non-scalar value: " + json::sorted_json(element)));
        texts.push_back(std::move(*value));
    }
    return texts;
}

// Returns the list's own spelling, not the caller's: with "asc" allowed, " ASC " gives "asc". The
// view points into the strings behind `allowed`, so it may outlive `text` but not those strings.
std::optional<std::string_view> match_allowed_value(std::span<const std::string_view> allowed, std::string_view text) {
    const std::string_view trimmed = unicode::trim_white_space(text);
    for (const auto value : allowed)
        if (ascii_equal_ignoring_case(value, trimmed)) return value;
    return std::nullopt;
}

bool list_contains_text(std::span<const std::string_view> list, std::string_view text) {
    return std::find(list.begin(), list.end(), text) != list.end();
}

ToolResult<void> check_tool_arguments(const ToolDefinition& tool, const js::object& arguments) {
    const js::object* schema = tool.input_schema.if_object();
    const js::value* properties = schema ? schema->if_contains("properties") : nullptr;
    // Without a "properties" object there is nothing to check against, so every key passes; an
    // empty "properties" object refuses every key.
    if (!properties || !properties->is_object()) return {};
    const js::object& declared = properties->get_object();

    std::string undeclared;
    // The loop goes on past the first stray key, so one refusal names them all. Keys match
    // exactly: "SQL" is stray when only "sql" is declared.
    for (const auto* member : json::sorted_members(arguments)) {
        if (declared.contains(member->key())) continue;
        if (!undeclared.empty()) undeclared += ", ";
        undeclared += ticked(member->key());
    }
    if (undeclared.empty()) return {};
    std::string accepted;
    for (const auto* member : json::sorted_members(declared)) {
        if (!accepted.empty()) accepted += ", ";
        accepted += member->key();
    }
    return std::unexpected(ToolError{"unknown_argument", std::string(tool.name) + " does not take " + undeclared,
                                     "accepted: " + accepted});
}

}  // namespace qv::mcp

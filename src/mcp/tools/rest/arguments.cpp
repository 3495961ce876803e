#include "mcp/tools/rest/arguments.hpp"

#include "core/json/errors.hpp"
#include "core/json/json.hpp"
#include "mcp/tools/rest/interim_json.hpp"
#include "core/json/record_value.hpp"
#include "core/unicode/text.hpp"
#include "core/unicode/utf8.hpp"

namespace qv::mcp {

namespace {

ToolError invalid(std::string message, std::optional<std::string> hint = std::nullopt) {
    return ToolError{"invalid_arguments", std::move(message), std::move(hint)};
}

template <std::size_t N>
std::string joined(const std::array<std::string_view, N>& values) {
    std::string out;
    for (const auto value : values) {
        if (!out.empty()) out += ", ";
        out += value;
    }
    return out;
}

bool is_control(char32_t c) {
    return c <= 0x1F || (c >= 0x7F && c <= 0x9F);
}

bool could_leave_root(std::string_view path) {
    for (const auto sequence : {"..", "//", "\\", "@", ":"})
        if (path.find(sequence) != std::string_view::npos) return true;
    for (std::size_t i = 0; i < path.size();) {
        const char32_t c = unicode::next_code_point(path, i);
        if (unicode::is_white_space(c) || is_control(c)) return true;
    }
    std::string lower(path);
    for (auto& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    for (const auto encoded : {"%2e", "%2f", "%5c"})
        if (lower.find(encoded) != std::string::npos) return true;
    return false;
}

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (fold(a[i]) != fold(b[i])) return false;
    }
    return true;
}

template <std::size_t N>
std::optional<std::string> allowed_value(const std::array<std::string_view, N>& allowed, std::string_view given) {
    const std::string_view trimmed = unicode::trim_white_space(given);
    for (const auto value : allowed)
        if (equal_ignoring_ascii_case(trimmed, value)) return std::string(value);
    return std::nullopt;
}

// Until the shared argument readers land.
std::optional<std::string> scalar_text(const boost::json::value& value) {
    switch (value.kind()) {
        case boost::json::kind::string:
            return std::string(value.get_string());
        case boost::json::kind::bool_:
            return value.get_bool() ? "true" : "false";
        case boost::json::kind::int64:
        case boost::json::kind::uint64:
        case boost::json::kind::double_:
            return json::sorted_json(value);
        default:
            return std::nullopt;
    }
}

}  // namespace

namespace text {
std::string rest_root_required() {
    return "the path must start with one of " + joined(kRestRoots);
}
}  // namespace text

std::expected<std::string, std::string> check_rest_path(std::string_view path) {
    const std::string_view candidate = unicode::trim_white_space(path);
    bool rooted = false;
    for (const auto root : kRestRoots)
        rooted = rooted || candidate.starts_with(root);
    if (!rooted) return std::unexpected(text::rest_root_required());
    if (candidate.find_first_of("?#") != std::string_view::npos) return std::unexpected(std::string(text::kQueryInPath));
    if (could_leave_root(candidate)) return std::unexpected(std::string(text::kPathCouldLeave));
    return std::string(candidate);
}

std::expected<std::vector<std::pair<std::string, std::string>>, ToolError> parse_rest_query(
    const boost::json::object& arguments) {
    std::vector<std::pair<std::string, std::string>> pairs;
    const auto* query = arguments.if_contains("query");
    if (!query) return pairs;
    if (!query->is_object()) return std::unexpected(invalid("`query` must be an object of name \u2192 string"));
    for (const auto* member : json::sorted_members(query->get_object())) {
        auto text = scalar_text(member->value());
        if (!text)
            return std::unexpected(
                invalid("query parameter `" + std::string(member->key()) + "` must be a scalar, given as a string"));
        pairs.emplace_back(std::string(member->key()), std::move(*text));
    }
    return pairs;
}

std::expected<boost::json::value, ToolError> read_body_file(std::string_view path, const LocalFileRoots& roots) {
    auto bytes = read_local_file("body_file", path, roots);
    if (!bytes) {
        if (bytes.error().refusal) return std::unexpected(std::move(*bytes.error().refusal));
        return std::unexpected(ToolError{
            "io_error", "couldn't read " + std::string(path) + ": " + bytes.error().system_text(), std::nullopt});
    }
    auto document = read_json_body(*bytes);
    if (!document) return std::unexpected(invalid(std::string(path) + " is not valid JSON: " + document.error()));
    if (!document->is_object()) return std::unexpected(invalid(std::string(path) + " must hold one JSON object"));
    return std::move(*document);
}

std::expected<std::string, ToolError> check_content_type(std::string_view given) {
    if (auto value = allowed_value(kRestContentTypes, given)) return std::move(*value);
    return std::unexpected(invalid("`content_type` " + json::debug_quoted(given) + " is not accepted",
                                   "use one of " + joined(kRestContentTypes) + "; batch requests are not accepted"));
}

std::expected<std::string, ToolError> check_accept(std::string_view given) {
    if (auto value = allowed_value(kRestAcceptValues, given)) return std::move(*value);
    return std::unexpected(invalid("`accept` " + json::debug_quoted(given) + " is not accepted",
                                   "use one of " + joined(kRestAcceptValues)));
}

}  // namespace qv::mcp

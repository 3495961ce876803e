/*
 * Checks the arguments of the Fusion REST tools and turns them into values ready for a request, or
 * into an error that tells the caller what is wrong. check_rest_path applies its tests in a fixed
 * order, first the root, then the query string, then could_leave_root, and the first to fail
 * decides the message. No state is kept between calls.
 */
#include "mcp/tools/rest/arguments.hpp"

#include "core/json/errors.hpp"
#include "core/json/json.hpp"
#include "core/unicode/text.hpp"
#include "core/unicode/utf8.hpp"
#include "mcp/http_types.hpp"
#include "mcp/tools/arguments.hpp"

namespace qv::mcp {

namespace {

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
    // Percent escapes may use either letter case. Lowering a copy lets one spelling find both %2E
    // and %2e, while the path itself keeps its case.
    std::string lower(path);
    for (auto& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    for (const auto encoded : {"%2e", "%2f", "%5c"})
        if (lower.find(encoded) != std::string::npos) return true;
    return false;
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
    // The roots end in a slash and letter case counts, so /fscmRestApi alone, /fscmRestApiX/y and
    // /FSCMRESTAPI/y all fail to match.
    for (const auto root : kRestRoots)
        rooted = rooted || candidate.starts_with(root);
    if (!rooted) return std::unexpected(text::rest_root_required());
    if (candidate.find_first_of("?#") != std::string_view::npos)
        return std::unexpected(std::string(text::kQueryInPath));
    if (could_leave_root(candidate)) return std::unexpected(std::string(text::kPathCouldLeave));
    return std::string(candidate);
}

std::expected<std::vector<std::pair<std::string, std::string>>, ToolError> parse_rest_query(
    const boost::json::object& arguments) {
    const auto* query = arguments.if_contains("query");
    if (!query) return std::vector<std::pair<std::string, std::string>>{};
    // A query given as null is present but not an object, so it is refused, unlike an absent one.
    if (!query->is_object())
        return std::unexpected(invalid_arguments_error("`query` must be an object of name \u2192 string"));
    return scalar_text(query->get_object());
}

std::expected<boost::json::value, ToolError> read_body_file(std::string_view path, const LocalFileRoots& roots) {
    auto bytes = read_local_file("body_file", path, roots);
    if (!bytes) {
        // A refusal is already a complete ToolError and passes on unchanged; any other failure
        // gets the io_error code with the system's text.
        if (bytes.error().refusal) return std::unexpected(std::move(*bytes.error().refusal));
        return std::unexpected(ToolError{
            "io_error", "couldn't read " + std::string(path) + ": " + bytes.error().system_text(), std::nullopt});
    }
    auto document = read_json_body(*bytes);
    if (!document)
        return std::unexpected(invalid_arguments_error(std::string(path) + " is not valid JSON: " + document.error()));
    // Valid JSON is not enough: a file holding [1] parses but is refused here.
    if (!document->is_object())
        return std::unexpected(invalid_arguments_error(std::string(path) + " must hold one JSON object"));
    return std::move(*document);
}

std::expected<std::string, ToolError> check_content_type(std::string_view given) {
    // Returns the entry of the list, not the caller's spelling, so Application/JSON comes back as
    // application/json.
    if (auto value = match_allowed_value(kRestContentTypes, given)) return std::string(*value);
    return std::unexpected(
        with_hint(invalid_arguments_error("`content_type` " + json::debug_quoted(given) + " is not accepted"),
                  "use one of " + joined(kRestContentTypes) + "; batch requests are not accepted"));
}

std::expected<std::string, ToolError> check_accept(std::string_view given) {
    if (auto value = match_allowed_value(kRestAcceptValues, given)) return std::string(*value);
    return std::unexpected(
        with_hint(invalid_arguments_error("`accept` " + json::debug_quoted(given) + " is not accepted"),
                  "use one of " + joined(kRestAcceptValues)));
}

}  // namespace qv::mcp

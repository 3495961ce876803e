/*
 * Turns raw tool arguments into checked values, builds the operation elements sent to the report
 * service from them, and moves bytes to and from local files. Paths and formats are meant to pass
 * their checks here before a body builder receives them. The builders escape paths and the format,
 * but splice the object type and the parameter items as they come, so those must already be fit
 * for XML. Failures travel back as a `ToolError` for the tool to return as its outcome, and the
 * functions share no state between calls.
 */
#include "mcp/tools/bip/bip_tools.hpp"

#include <algorithm>
#include <array>

#include "core/codec/base64.hpp"
#include "core/unicode/text.hpp"
#include "mcp/tools/arguments.hpp"
#include "mcp/tools/bip/catalog_answers.hpp"
#include "query/runreport_request.hpp"

namespace qv::mcp {

namespace js = boost::json;

namespace {

// Counted after trimming: 32 characters pass, 33 are refused.
constexpr std::size_t kMaxFormatLength = 32;
constexpr std::string_view kFormatRefusal = "`output_format` must be a string such as xml, csv, xlsx, pdf";
constexpr std::string_view kNoContent = "give the object as `content_base64` or `local_path`";

// Only lower case is listed because the caller lower-cases first. Bytes outside ASCII fall outside
// both ranges, whether char is signed or not.
bool is_format_character(char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

ToolError io_error(std::string message) {
    return ToolError{"io_error", std::move(message), std::nullopt};
}

// The local-file rule's refusal as it is, or what the system said under the tool's own words.
ToolError local_file_error(const LocalFileFailure& failure, std::string_view verb, std::string_view given) {
    // A refusal is already a complete tool error with its own code, so only a system failure is
    // wrapped as `io_error`.
    if (failure.refusal) return *failure.refusal;
    return io_error("couldn't " + std::string(verb) + " " + std::string(given) + ": " + failure.system_text());
}

}  // namespace

ToolResult<std::string> require_catalog_path(const js::object& arguments, std::string_view key) {
    auto text = require_string_arg(arguments, key);
    if (!text) return std::unexpected(text.error());
    // Only the ends are trimmed; a blank inside, as in "/Custom/GL Balances.xdm", stays part of
    // the path.
    std::string path(unicode::trim_white_space(*text));
    // Tested after the trim, so " /Custom" is accepted as "/Custom", while empty or blank text
    // fails here for want of a slash.
    if (!path.starts_with('/'))
        return std::unexpected(
            invalid_arguments_error("`" + std::string(key) + "` must be an absolute catalog path starting with `/`"));
    return path;
}

ToolResult<std::string> report_output_format(const js::value* format) {
    if (!format || format->is_null()) return std::string("xml");
    if (!format->is_string()) return std::unexpected(invalid_arguments_error(std::string(kFormatRefusal)));
    // Normalised before the check, so " CSV " becomes "csv" and later matches the exact comparison
    // in `is_text_output_format`.
    std::string normalised = ascii_lower(unicode::trim_white_space(format->get_string()));
    // The empty test is needed on its own, since `all_of` holds for an empty range.
    const bool plain = !normalised.empty() && normalised.size() <= kMaxFormatLength &&
                       std::all_of(normalised.begin(), normalised.end(), is_format_character);
    if (!plain) return std::unexpected(invalid_arguments_error(std::string(kFormatRefusal)));
    return normalised;
}

// Expects a format already lower-cased by `report_output_format`; "CSV" would not be found. What
// is not listed, such as pdf, is handled as binary by the report tool.
bool is_text_output_format(std::string_view format) {
    static constexpr std::array<std::string_view, 8> kTextFormats = {"xml", "csv",  "htm", "html",
                                                                     "txt", "text", "rtf", "json"};
    return std::find(kTextFormats.begin(), kTextFormats.end(), format) != kTextFormats.end();
}

std::string list_folder_body(std::string_view folder) {
    return "<pub:getFolderContents><pub:folderAbsolutePath>" + query::xml_escape(folder) +
           "</pub:folderAbsolutePath></pub:getFolderContents>";
}

std::string download_body(std::string_view path) {
    return "<pub:downloadReportObject><pub:reportAbsolutePath>" + query::xml_escape(path) +
           "</pub:reportAbsolutePath></pub:downloadReportObject>";
}

// The parameter items are XML elements already, so escaping them here would turn them into plain
// text.
std::string run_report_body(std::string_view report, std::string_view format, std::string_view parameter_items) {
    return "<pub:runReport><pub:reportRequest><pub:attributeFormat>" + query::xml_escape(format) +
           "</pub:attributeFormat><pub:flattenXML>false</pub:flattenXML><pub:parameterNameValues>" +
           std::string(parameter_items) + "</pub:parameterNameValues><pub:reportAbsolutePath>" +
           query::xml_escape(report) +
           "</pub:reportAbsolutePath><pub:sizeOfDataChunkDownload>-1</pub:sizeOfDataChunkDownload></pub:reportRequest>"
           "</pub:runReport>";
}

// The object type is not escaped: the upload tool lets only two fixed words through. Base64 has no
// character special to XML, so the content needs no escaping either, but it grows by a third: 3
// bytes become 4 characters.
std::string upload_body(std::string_view path, std::string_view object_type, std::string_view content) {
    return "<pub:uploadReportObject><pub:reportObjectAbsolutePathURL>" + query::xml_escape(path) +
           "</pub:reportObjectAbsolutePathURL><pub:objectType>" + std::string(object_type) +
           "</pub:objectType><pub:objectZippedData>" + codec::base64_encode(content) +
           "</pub:objectZippedData></pub:uploadReportObject>";
}

std::string delete_body(std::string_view path) {
    return "<pub:deleteReport><pub:reportAbsolutePath>" + query::xml_escape(path) +
           "</pub:reportAbsolutePath></pub:deleteReport>";
}

ToolResult<void> save_output_file(std::string_view save_to, std::string_view bytes, const LocalFileRoots& roots) {
    if (auto written = write_local_file("save_to", save_to, bytes, roots); !written)
        return std::unexpected(local_file_error(written.error(), "write", save_to));
    return {};
}

ToolResult<std::string> upload_content(const js::object& arguments, const LocalFileRoots& roots) {
    // The key's presence decides, not its value: a null or a number here is refused even when
    // `local_path` is also given.
    if (const js::value* content = arguments.if_contains("content_base64")) {
        if (!content->is_string()) return std::unexpected(invalid_arguments_error(std::string(kNoContent)));
        auto bytes = decode_base64_payload(content->get_string());
        // The decoder's own error is dropped because it blames the server's payload, while here
        // the caller's argument is at fault.
        if (!bytes) return std::unexpected(invalid_arguments_error("`content_base64` is not valid base64"));
        return std::move(*bytes);
    }
    const js::value* local_path = arguments.if_contains("local_path");
    if (!local_path || !local_path->is_string())
        return std::unexpected(invalid_arguments_error(std::string(kNoContent)));
    const std::string_view given = local_path->get_string();
    auto bytes = read_local_file("local_path", given, roots);
    // The path is quoted in the message as the caller gave it.
    if (!bytes) return std::unexpected(local_file_error(bytes.error(), "read", given));
    return std::move(*bytes);
}

}  // namespace qv::mcp

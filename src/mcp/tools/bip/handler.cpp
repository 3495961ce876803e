// The BI Publisher tools: list a catalog folder, download an object with its archive opened, run a
// report, and upload or delete inside the connection user's personal folder. Offered every tool call
// before the routing by name; it declines every other name without reading anything.
#include <array>
#include <boost/json/object.hpp>
#include <string>

#include "core/codec/base64.hpp"
#include "core/unicode/text.hpp"
#include "core/unicode/utf8.hpp"
#include "core/xml/xml.hpp"
#include "mcp/router_state.hpp"
#include "mcp/tools/arguments.hpp"
#include "mcp/tools/bip/bip_tools.hpp"
#include "mcp/tools/bip/catalog_answers.hpp"
#include "mcp/tools/bip/parameter_items.hpp"
#include "mcp/tools/bip/soap_call.hpp"
#include "mcp/tools/bip/write_scope.hpp"
#include "mcp/tools/bip/zip_listing.hpp"
#include "mcp/tools/gate.hpp"
#include "mcp/tools/local_files.hpp"
#include "mcp/tools/routes.hpp"
#include "query/runreport_request.hpp"
#include "query/velisto_archives.hpp"

namespace qv::mcp {

namespace js = boost::json;

namespace {

using Tool = boost::asio::awaitable<ToolOutcome>;

// The opening of every tool: the connection, through the gate with the role "bip".
ToolResult<connections::Connection> bip_connection(const ToolContext& context, const js::object& arguments) {
    auto name = require_string_arg(arguments, "connection");
    if (!name) return std::unexpected(name.error());
    // A known name is not enough: the gate is asked for the role "bip" as well, and its refusal
    // goes back to the caller unchanged.
    return resolve_tool_connection(context, *name, "bip");
}

LocalFileRoots roots_of(const ToolContext& context) {
    return local_file_roots(context.backend->data_directory());
}

// `save_to` when it is a JSON string, as sent.
const js::string* save_to_of(const js::object& arguments) {
    // A `save_to` of another type counts as absent and is not refused. The pointer refers into the
    // arguments, so it is valid only as long as they are.
    const js::value* value = arguments.if_contains("save_to");
    return value && value->is_string() ? &value->get_string() : nullptr;
}

// `content_base64`, else `note` when the bytes are too large to inline.
void inline_or_note(js::object& answer, std::string_view bytes) {
    // Measured on the raw bytes: 2097152 are still inlined, one more gives the note. As base64 the
    // largest inlined object takes 2796204 characters.
    if (bytes.size() > kInlineLimit)
        answer["note"] = std::to_string(bytes.size()) + " bytes \u2014 too large to inline; call again with save_to";
    else
        answer["content_base64"] = codec::base64_encode(bytes);
}

// The connection and the folder are settled before the request, so a bad argument never reaches
// the service.
Tool list_folder(const ToolContext& context, const js::object& arguments) {
    auto connection = bip_connection(context, arguments);
    if (!connection) co_return std::unexpected(connection.error());
    auto folder = require_catalog_path(arguments, "folder");
    if (!folder) co_return std::unexpected(folder.error());
    auto answer = co_await bip_call_with_activity(*context.backend, "bip_list_folder", *connection, "getFolderContents",
                                                  *folder, list_folder_body(*folder));
    if (!answer) co_return std::unexpected(answer.error());
    pugi::xml_document doc;
    // A call that succeeded can still bring back something other than XML, which is reported apart
    // from a failed call.
    if (auto parsed = xml::parse_document(doc, *answer); !parsed)
        co_return std::unexpected(
            ToolError{"bad_response", "getFolderContents answer is not XML: " + parsed.error(), std::nullopt});
    // A folder without entries gives an empty `items` array, not an error.
    co_return js::value(
        js::object{{"connection", connection->nickname}, {"folder", *folder}, {"items", parse_folder_contents(doc)}});
}

Tool download(const ToolContext& context, const js::object& arguments) {
    auto connection = bip_connection(context, arguments);
    if (!connection) co_return std::unexpected(connection.error());
    auto path = require_catalog_path(arguments, "path");
    if (!path) co_return std::unexpected(path.error());
    // `bytes` first holds the XML answer; the decoding below turns the same string into the zip.
    auto bytes = co_await bip_call_with_activity(*context.backend, "bip_download", *connection, "downloadReportObject",
                                                 *path, download_body(*path));
    if (!bytes) co_return std::unexpected(bytes.error());
    if (auto decoded = decode_element_in_place(*bytes, "downloadReportObjectReturn",
                                               "no downloadReportObjectReturn in the answer");
        !decoded)
        co_return std::unexpected(decoded.error());
    // Taken after decoding, so `size` is that of the zip and not of the XML around it.
    js::object answer{{"connection", connection->nickname}, {"path", *path}, {"size", bytes->size()}};
    if (const auto* save_to = save_to_of(arguments)) {
        // A failed write ends the tool with an error, although the download itself went through.
        if (auto saved = save_output_file(*save_to, *bytes, roots_of(context)); !saved)
            co_return std::unexpected(saved.error());
        // The path as the caller sent it, not a resolved one.
        answer["saved_to"] = *save_to;
    } else {
        inline_or_note(answer, *bytes);
    }
    // Added whether the zip was saved, inlined or only noted, so an object too large to inline
    // still shows what it contains. A member here replaces one of the same key set above.
    for (auto& member : zip_listing(*bytes))
        answer[member.key()] = std::move(member.value());
    co_return js::value(std::move(answer));
}

Tool run_report(const ToolContext& context, const js::object& arguments) {
    auto connection = bip_connection(context, arguments);
    if (!connection) co_return std::unexpected(connection.error());
    auto report = require_catalog_path(arguments, "report");
    if (!report) co_return std::unexpected(report.error());
    // The program's report runs whatever statement its parameters carry, past the read-only check.
    if (is_own_report_path(*report))
        co_return std::unexpected(
            ToolError{"path_not_allowed",
                      std::string(query::kReportObjectName) + " is one of Quorvane's own objects; run SQL with run_sql",
                      std::nullopt});
    // The format and the parameters are checked before the run, which is the costly step.
    auto format = report_output_format(arguments.if_contains("output_format"));
    if (!format) co_return std::unexpected(format.error());
    auto items = report_parameter_items(arguments.if_contains("parameters"));
    if (!items) co_return std::unexpected(items.error());
    // The run is labelled with path and format, such as "/Custom/A.xdo (csv)", while the body
    // carries the two as separate elements.
    auto bytes =
        co_await bip_call_with_activity(*context.backend, "bip_run_report", *connection, "runReport",
                                        *report + " (" + *format + ")", run_report_body(*report, *format, *items));
    if (!bytes) co_return std::unexpected(bytes.error());
    if (auto decoded = decode_element_in_place(*bytes, "reportBytes", "no reportBytes in the runReport answer");
        !decoded)
        co_return std::unexpected(decoded.error());
    // `size` is the length of the whole output, so a caller who gets a cut text can tell how much
    // is missing.
    js::object answer{
        {"connection", connection->nickname}, {"report", *report}, {"output_format", *format}, {"size", bytes->size()}};
    // Kept in a variable because it is needed twice: for the write, and below to decide whether
    // binary output is inlined.
    const auto* save_to = save_to_of(arguments);
    if (save_to) {
        if (auto saved = save_output_file(*save_to, *bytes, roots_of(context)); !saved)
            co_return std::unexpected(saved.error());
        answer["saved_to"] = *save_to;
    }
    // Text is shown even when it was also saved; binary output is inlined only when it was not
    // saved.
    if (is_text_output_format(*format)) {
        // Exactly 204800 bytes count as whole; 204801 are cut and marked.
        const bool cut = bytes->size() > kTextLimit;
        // The cut counts bytes and can split a character of several bytes, and a report need not
        // be UTF-8 at all, so the piece is made valid before it goes into JSON.
        answer["text"] = unicode::lossy_utf8(bytes->substr(0, kTextLimit));
        if (cut) answer["truncated"] = true;
    } else if (!save_to) {
        inline_or_note(answer, *bytes);
    }
    co_return js::value(std::move(answer));
}

Tool upload(const ToolContext& context, const js::object& arguments) {
    auto connection = bip_connection(context, arguments);
    if (!connection) co_return std::unexpected(connection.error());
    auto path = require_catalog_path(arguments, "path");
    if (!path) co_return std::unexpected(path.error());
    // Comes before the content is taken, so a refused path causes no local file to be read.
    if (auto refused = bip_write_scope_check(*connection, *path, CatalogWrite::Upload))
        co_return std::unexpected(std::move(*refused));
    auto type = require_string_arg(arguments, "object_type");
    if (!type) co_return std::unexpected(type.error());
    // Normalised so that " XDOZ " is accepted. The comparison that follows also matters to
    // `upload_body`, which splices this value without escaping it.
    const std::string object_type = ascii_lower(unicode::trim_white_space(*type));
    if (object_type != query::kReportObjectType && object_type != query::kDatamodelObjectType)
        co_return std::unexpected(
            invalid_arguments_error("`object_type` must be `xdoz` (report) or `xdmz` (data model)"));
    auto content = upload_content(arguments, roots_of(context));
    if (!content) co_return std::unexpected(content.error());
    // Zip archives begin with these two letters. Only they are looked at, so this catches a wrong
    // kind of file or empty content early, not a damaged archive.
    if (!content->starts_with("PK"))
        co_return std::unexpected(invalid_arguments_error(
            "the content is not a zip; reports upload as .xdoz and data models as .xdmz archives"));
    auto sent = co_await bip_call_with_activity(*context.backend, "bip_upload", *connection, "uploadReportObject",
                                                *path, upload_body(*path, object_type, *content));
    if (!sent) co_return std::unexpected(sent.error());
    // `size` counts the decoded archive, not the longer base64 text that was sent.
    co_return js::value(js::object{
        {"connection", connection->nickname}, {"path", *path}, {"size", content->size()}, {"uploaded", true}});
}

Tool remove(const ToolContext& context, const js::object& arguments) {
    auto connection = bip_connection(context, arguments);
    if (!connection) co_return std::unexpected(connection.error());
    auto path = require_catalog_path(arguments, "path");
    if (!path) co_return std::unexpected(path.error());
    // Checked before the request goes out, because a delete cannot be taken back.
    if (auto refused = bip_write_scope_check(*connection, *path, CatalogWrite::Delete))
        co_return std::unexpected(std::move(*refused));
    auto answer = co_await bip_call_with_activity(*context.backend, "bip_delete", *connection, "deleteReport", *path,
                                                  delete_body(*path));
    if (!answer) co_return std::unexpected(answer.error());
    // The call can succeed and still carry "false" as its result, so the returned text is read too
    // and a false in any letter case becomes an error.
    const auto returned = first_element_text(*answer, "deleteReportReturn");
    if (returned && equal_ignoring_ascii_case(*returned, "false"))
        co_return std::unexpected(ToolError{
            "bip_failed", "the server answered false: " + *path + " was not deleted (does it exist?)", std::nullopt});
    co_return js::value(js::object{{"connection", connection->nickname}, {"deleted", true}, {"path", *path}});
}

// One signature for all tools, so that the table can hold them as plain function pointers.
struct BipRoute {
    std::string_view name;
    Tool (*body)(const ToolContext&, const js::object&);
};
// The names must match those of `bip_tool_descriptors`: a tool described there but absent here
// would be offered and then declined. The array size has to grow with the table, or an added entry
// does not compile.
constexpr std::array<BipRoute, 5> kTools = {BipRoute{"bip_list_folder", list_folder},
                                            BipRoute{"bip_download", download}, BipRoute{"bip_run_report", run_report},
                                            BipRoute{"bip_upload", upload}, BipRoute{"bip_delete", remove}};

}  // namespace

// The tools take the context and the arguments by reference and suspend during the service call,
// so the caller must keep both alive until the result is there.
boost::asio::awaitable<FamilyOutcome> run_bip_tool(const ToolContext& context, std::string_view name,
                                                   const js::object& arguments) {
    for (const auto& tool : kTools)
        if (tool.name == name) co_return co_await tool.body(context, arguments);
    // An empty outcome means the name belongs to another family, which is different from a tool
    // that ran and failed.
    co_return std::nullopt;
}

}  // namespace qv::mcp

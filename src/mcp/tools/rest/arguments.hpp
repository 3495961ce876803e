// mcp/tools/rest/arguments.hpp — what the Fusion REST tools accept from an assistant before anything is
// sent: a path held to the four REST roots and to a plain resource path, the query pairs, a body read from
// a local file, and the few content types and accept values a request may carry.
#pragma once
#include <array>
#include <boost/json/object.hpp>
#include <boost/json/value.hpp>
#include <expected>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "mcp/tool_call.hpp"
#include "mcp/tools/local_files.hpp"
#include "query/rest_records.hpp"

namespace qv::mcp {

inline constexpr std::array<std::string_view, 4> kRestRoots = {"/fscmRestApi/", "/hcmRestApi/", "/crmRestApi/",
                                                               "/api/boss/"};
inline constexpr std::array<std::string_view, 3> kRestContentTypes = {
    "application/json", "application/vnd.oracle.adf.resourceitem+json", "application/vnd.oracle.adf.action+json"};
inline constexpr std::array<std::string_view, 3> kRestAcceptValues = {"application/json", "application/octet-stream",
                                                                      "*/*"};

namespace text {
inline constexpr std::string_view kQueryInPath = "put query parameters in `query`, not in the path";
inline constexpr std::string_view kPathCouldLeave =
    "the path contains a sequence that could leave the REST root; give a plain resource path";
// "the path must start with one of /fscmRestApi/, /hcmRestApi/, /crmRestApi/, /api/boss/"
std::string rest_root_required();
}  // namespace text

// The path without white space at either end, or why it is refused (the caller gives the code and hint).
std::expected<std::string, std::string> check_rest_path(std::string_view path);

// The `query` argument as (name, text) pairs in byte order of the names; none without `query`.
std::expected<std::vector<std::pair<std::string, std::string>>, ToolError> parse_rest_query(
    const boost::json::object& arguments);

// The JSON object held in the local file `path` (the `body_file` argument).
std::expected<boost::json::value, ToolError> read_body_file(std::string_view path, const LocalFileRoots& roots);

// The allowed value that the given text names (trimmed, letter case ignored), in its listed form.
std::expected<std::string, ToolError> check_content_type(std::string_view given);
std::expected<std::string, ToolError> check_accept(std::string_view given);

// The four write tools, each with its method and the connection's switch that allows it.
struct RestWriteTool {
    std::string_view tool;
    query::RestMethod method;
};
inline constexpr std::array<RestWriteTool, 4> kRestWriteTools = {
    RestWriteTool{"fusion_rest_post", query::RestMethod::Post},
    RestWriteTool{"fusion_rest_patch", query::RestMethod::Patch},
    RestWriteTool{"fusion_rest_put", query::RestMethod::Put},
    RestWriteTool{"fusion_rest_delete", query::RestMethod::Delete}};

}  // namespace qv::mcp

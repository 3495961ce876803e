// mcp/tools/bip/bip_tools.hpp — the pieces of the BI Publisher tools between their arguments and the
// report service: catalog paths and output formats as read, the five request bodies, the limits of
// what an answer inlines, and the local files that `save_to` and `local_path` name.
#pragma once
#include <boost/json/object.hpp>
#include <cstddef>
#include <string>
#include <string_view>

#include "mcp/tool_call.hpp"
#include "mcp/tools/data/text_names.hpp"
#include "mcp/tools/local_files.hpp"

namespace qv::mcp {

// Objects and outputs up to this size come back as base64; text outputs show this much as text.
inline constexpr std::size_t kInlineLimit = 2097152;
inline constexpr std::size_t kTextLimit = 204800;

// The argument trimmed, when it starts with "/"; else "`<key>` must be an absolute catalog path
// starting with `/`".
ToolResult<std::string> require_catalog_path(const boost::json::object& arguments, std::string_view key);

// "xml" when absent or null; else the string trimmed and lower-cased, one to 32 of a-z, 0-9, "_" and
// "-" (it goes into the request as an element's text).
ToolResult<std::string> report_output_format(const boost::json::value* format);

// xml, csv, htm, html, txt, text, rtf and json.
bool is_text_output_format(std::string_view format);

// The operation elements, paths and format escaped, with no white space between elements.
std::string list_folder_body(std::string_view folder);
std::string download_body(std::string_view path);
std::string run_report_body(std::string_view report, std::string_view format, std::string_view parameter_items);
std::string upload_body(std::string_view path, std::string_view object_type, std::string_view content);
std::string delete_body(std::string_view path);

// Writes the bytes to `save_to` under the local-file rule; "couldn't write <save_to>: <error>" as
// `io_error`, or the rule's refusal.
ToolResult<void> save_output_file(std::string_view save_to, std::string_view bytes, const LocalFileRoots& roots);

// The object to upload: `content_base64` decoded when the key is there (a string, or refused), else the
// file `local_path` names; "give the object as `content_base64` or `local_path`" without either.
ToolResult<std::string> upload_content(const boost::json::object& arguments, const LocalFileRoots& roots);

}  // namespace qv::mcp

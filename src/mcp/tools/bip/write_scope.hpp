// mcp/tools/bip/write_scope.hpp — where assistants may change the BI Publisher catalog: only inside the
// connection user's personal folder "/~<username>/", through a plain path (no empty, "." or ".."
// segment, no backslash, control character or percent-encoded dot, slash or backslash), and never on
// the program's own report and data model, nor, for a delete, the folder that holds them.
#pragma once
#include <optional>
#include <string_view>

#include "connections/records.hpp"
#include "mcp/tool_call.hpp"

namespace qv::mcp {

enum class CatalogWrite { Upload, Delete };

// None when the write of `path` (trimmed, starting with "/") may go ahead; else `path_not_allowed`.
std::optional<ToolError> bip_write_scope_check(const connections::Connection& connection, std::string_view path,
                                               CatalogWrite write);

// Whether the path's last segment names the program's own report (any folder, ASCII case ignored).
bool is_own_report_path(std::string_view path);

}  // namespace qv::mcp

// mcp/tools/rest/export_steps.hpp — the pieces of a setup-data export: what is exported, the FSM code
// rule, the pod's yes-flags, the job's resource paths and POST body, the ProcessId of the job's answer,
// and the downloaded file's enclosure (raw ZIP or base64 text).
#pragma once
#include <boost/json/object.hpp>
#include <boost/json/value.hpp>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "mcp/tool_call.hpp"

namespace qv::mcp {

inline constexpr std::string_view kSetupRestBase = "/fscmRestApi/resources/11.13.18.05";
inline constexpr std::string_view kSetupTasksPath = "/fscmRestApi/resources/11.13.18.05/setupTasks";

struct ExportScope {
    std::string code;                            // the task or offering code, trimmed
    std::optional<std::string> functional_area;  // only with an offering
    bool is_task = false;
    bool template_only = false;

    // "task", "functional_area" or "offering".
    std::string_view name() const;
};

// The export's scope from the code arguments, once `template_only` is read.
std::expected<ExportScope, ToolError> export_scope_of(const boost::json::object& arguments, bool template_only);

// The trimmed code when it is 1 to 200 of A-Z, 0-9 and _; else `invalid_arguments` naming `argument`.
std::expected<std::string, ToolError> check_fsm_code(std::string_view argument, std::string_view text);
// Whether the trimmed text keeps the FSM code rule.
bool is_fsm_code(std::string_view trimmed);

// A flag as the pod writes it: true, a non-zero integer, or "1", "y", "yes", "true" in any case.
bool truthy_flag(const boost::json::value* value);

boost::json::object export_request_body(const ExportScope& scope);
std::string export_collection_path(const ExportScope& scope);
std::string export_process_path(const ExportScope& scope, std::string_view process_id);
std::string export_result_path(const ExportScope& scope, std::string_view process_id);
// `enclosure` is "FileContent" (the ZIP) or "ProcessLog".
std::string export_enclosure_path(const ExportScope& scope, std::string_view process_id, std::string_view enclosure);
// The member of the job's answer that lists its process.
std::string_view export_process_child(const ExportScope& scope);

// The object's ProcessId: a non-empty string as it stands, or a number's decimal digits.
std::optional<std::string> process_id_of(const boost::json::value& element);
// The task row's TaskName when it is a string.
std::optional<std::string> task_name_of(const boost::json::object* task_row);

// A raw ZIP as it is; otherwise the bytes without tab, line feed, form feed, carriage return and space,
// decoded as strict base64; the input unchanged when that fails.
std::string decode_enclosure(std::string bytes);
// At least two bytes starting with "PK".
bool looks_like_zip(std::string_view bytes);

}  // namespace qv::mcp

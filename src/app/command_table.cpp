#include "app/command_table.hpp"

#include <unordered_map>

#include "app/connection_commands.hpp"
#include "app/file_commands.hpp"
#include "app/objects_commands.hpp"
#include "app/query_commands.hpp"
#include "app/replies.hpp"
#include "app/workspace_commands.hpp"
#include "connections/records.hpp"
#include "mcp/state.hpp"
#include "query/records.hpp"
#include "workspace/history.hpp"
#include "workspace/layout.hpp"
#include "workspace/session.hpp"
#include "workspace/settings.hpp"

namespace qv::app {

namespace {

// Records whose owners have not landed yet: the channel checks only that an object or array was sent.
template <class Tag>
bool decode_pending(json::ValueReader& r, const boost::json::value& v, std::any& out) {
    if (!v.is_object() && !v.is_array()) {
        return r.fail(json::invalid_type(json::found_of(v), std::string("struct ") + Tag::kName));
    }
    out = v;
    return true;
}
struct ExportRequestTag {
    static constexpr const char* kName = "ExportRequest";
};
template <class Tag>
constexpr ArgSpec pending_record(std::string_view key) {
    return {key, false, &decode_pending<Tag>};
}

Outcome report_connection_status(const App& app, Args& args) {
    mcp::report_connection_status(app.states->get<mcp::McpState>(), args.at<std::string>(0),
                                  std::move(args.at<std::string>(1)));
    return std::string("null");
}

#ifdef QV_E2E
// Test build only: emits an event, so the end-to-end tests can see events arrive.
Outcome test_emit(const App& app, Args& args) {
    app.emit(args.at<std::string>(0), json_string(args.at<std::string>(1)));
    return std::string("null");
}
#endif

namespace wc = workspace_commands;
namespace fc = file_commands;
namespace qc = query_commands;
namespace cc = connection_commands;
namespace oc = objects_commands;
namespace a = arg;
using S = Mode;

std::vector<Command> build_table() {
    return {
        // Files, clipboard, search, watching and terminal.
        {"list_dir", S::Sync, {a::text("path")}, nullptr},
        {"read_text_file", S::Sync, {a::text("path")}, &fc::read_text_file},
        {"write_text_file", S::Sync, {a::text("path"), a::text("contents"), a::text("encoding")}, &fc::write_text_file},
        {"create_file", S::Sync, {a::text("path")}, nullptr},
        {"create_dir", S::Sync, {a::text("path")}, nullptr},
        {"rename_path", S::Sync, {a::text("from"), a::text("to")}, nullptr},
        {"delete_path", S::Sync, {a::text("path"), a::boolean("isDir")}, nullptr},
        {"clipboard_copy_files", S::Sync, {a::texts("paths"), a::boolean("cut")}, nullptr},
        {"clipboard_files", S::Sync, {}, nullptr},
        {"paste_files", S::Sync, {a::text("destDir")}, nullptr},
        {"reveal_in_folder", S::Sync, {a::text("path")}, nullptr},
        {"search_paths", S::Sync, {a::text("root"), a::text("query"), a::u64("limit")}, nullptr},
        {"invalidate_search_index", S::Sync, {}, nullptr},
        {"watch_folder", S::Sync, {a::text("path")}, nullptr},
        {"unwatch_folder", S::Sync, {}, nullptr},
        {"terminal_spawn", S::Sync, {a::u16("cols"), a::u16("rows")}, nullptr},
        {"terminal_write", S::Sync, {a::text("data")}, nullptr},
        {"terminal_resize", S::Sync, {a::u16("cols"), a::u16("rows")}, nullptr},
        // Workspace: settings, layout, session and history.
        {"load_settings", S::Sync, {}, &wc::load_settings},
        {"set_last_folder", S::Sync, {a::optional_text("path")}, &wc::set_last_folder},
        {"set_theme", S::Sync, {a::record<workspace::Theme>("theme")}, &wc::set_theme},
        {"set_editor_settings", S::Sync, {a::record<workspace::EditorSettings>("editor")}, &wc::set_editor_settings},
        {"set_formatter_settings",
         S::Sync,
         {a::record<workspace::FormatterSettings>("formatter")},
         &wc::set_formatter_settings},
        {"load_shell_layout", S::Sync, {}, &wc::load_shell_layout},
        {"set_shell_layout", S::Sync, {a::record<workspace::ShellLayout>("layout")}, &wc::set_shell_layout},
        {"load_session", S::Sync, {}, &wc::load_session},
        {"save_session", S::Sync, {a::record<workspace::Session>("session")}, &wc::save_session},
        {"save_tab_buffer", S::Sync, {a::text("id"), a::text("text"), a::boolean("essential")}, &wc::save_tab_buffer},
        {"delete_tab_buffer", S::Sync, {a::text("id")}, &wc::delete_tab_buffer},
        {"history_list", S::Sync, {}, &wc::history_list},
        {"history_record", S::Sync, {a::record<workspace::RunRecord>("record")}, &wc::history_record},
        {"history_set_pinned", S::Sync, {a::text("id"), a::boolean("pinned")}, &wc::history_set_pinned},
        {"history_delete", S::Sync, {a::text("id")}, &wc::history_delete},
        {"history_clear", S::Sync, {}, &wc::history_clear},
        // Connections.
        {"list_connections", S::Sync, {}, &cc::list_connections},
        {"create_connection", S::Sync, {a::record<connections::ConnectionInput>("input")}, &cc::create_connection},
        {"update_connection",
         S::Sync,
         {a::text("id"), a::record<connections::ConnectionInput>("input")},
         &cc::update_connection},
        {"delete_connection", S::Sync, {a::text("id")}, &cc::delete_connection},
        {"set_active_connection", S::Sync, {a::text("id")}, &cc::set_active_connection},
        {"export_connections", S::Sync, {a::texts("ids"), a::text("path")}, &cc::export_connections},
        {"preview_connection_import", S::Sync, {a::text("path")}, &cc::preview_connection_import},
        {"import_connections", S::Sync, {a::text("path")}, &cc::import_connections},
        {"check_atp_connection", S::Task, {a::optional_text("connectionId")}, &qc::check_atp_connection},
        {"check_oic_connection", S::Task, {a::optional_text("connectionId")}, nullptr},
        // Queries, the program's report objects and sign-in.
        {"execute_sql",
         S::Task,
         {a::text("sql"), a::record<std::vector<query::QueryParam>>("params"), a::optional_i64("offset"),
          a::optional_i64("pageSize"), a::optional_text("connectionId")},
         &qc::execute_sql},
        {"ensure_velisto_objects", S::Task, {a::optional_text("connectionId")}, &oc::ensure_velisto_objects},
        {"sso_login", S::Task, {a::text("connectionId")}, nullptr},
        {"sso_refresh", S::Task, {a::text("connectionId")}, nullptr},
        // Catalog metadata and export.
        {"load_metadata", S::Task, {a::optional_text("connectionId")}, nullptr},
        {"metadata_status", S::Sync, {a::optional_text("connectionId")}, nullptr},
        {"metadata_tables",
         S::Sync,
         {a::optional_text("connectionId"), a::text("prefix"), a::optional_u64("limit")},
         nullptr},
        {"metadata_columns", S::Task, {a::optional_text("connectionId"), a::text("table")}, nullptr},
        {"metadata_overview", S::Sync, {}, nullptr},
        {"export_query", S::Task, {pending_record<ExportRequestTag>("request")}, nullptr},
        {"cancel_export", S::Sync, {}, nullptr},
        // MCP server.
        {"mcp_status", S::Sync, {}, nullptr},
        {"mcp_set_enabled", S::Task, {a::boolean("enabled")}, nullptr},
        {"mcp_set_port", S::Task, {a::u16("port")}, nullptr},
        {"mcp_regenerate_token", S::Task, {}, nullptr},
        {"report_connection_status", S::Sync, {a::text("connectionId"), a::text("status")}, &report_connection_status},
#ifdef QV_E2E
        {"__test_emit", S::Sync, {a::text("name"), a::text("payload")}, &test_emit},
#endif
    };
}

}  // namespace

namespace text {
// The page classes this opening as a local failure: nothing is wrong with the connection or the SQL.
std::string not_available(std::string_view command) {
    return "Not available yet in this version: " + std::string(command);
}
}  // namespace text

const std::vector<Command>& command_table() {
    static const std::vector<Command> table = build_table();
    return table;
}

const Command* find_command(std::string_view name) {
    static const auto index = [] {
        std::unordered_map<std::string_view, const Command*> map;
        for (const auto& command : command_table())
            map.emplace(command.name, &command);
        return map;
    }();
    auto found = index.find(name);
    return found == index.end() ? nullptr : found->second;
}

}  // namespace qv::app

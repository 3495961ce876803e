/*
 * Holds the list of commands the page can call and looks them up by name. Each row ties a name to
 * a C++ function, a mode and the payload arguments that function takes. The dispatcher gets the
 * row from find_command, then runs it on the calling thread for Sync or on the task workers for
 * Task. Some small functions ahead of the table supply what the page cannot send, such as the
 * emitter, a decoder or a temporary folder. Table and name index are built once, on first use, and
 * stay unchanged, so pointers to rows remain good.
 */
#include "app/command_table.hpp"

#include <unordered_map>

#include "app/mcp_commands.hpp"
#include "app/sign_in.hpp"
#include "app/startup_notices.hpp"
#include "connections/exchange.hpp"
#include "connections/import.hpp"
#include "connections/operations.hpp"
#include "files/clipboard_commands.hpp"
#include "files/dir_listing.hpp"
#include "files/file_ops.hpp"
#include "files/folder_watch.hpp"
#include "files/search_query.hpp"
#include "files/states.hpp"
#include "files/terminal_session.hpp"
#include "files/text_codec.hpp"
#include "files/text_files.hpp"
#include "mcp/state.hpp"
#include "metadata/columns.hpp"
#include "metadata/export_run.hpp"
#include "metadata/loading.hpp"
#include "metadata/lookups.hpp"
#include "oic/check.hpp"
#include "platform/data_dir.hpp"
#include "platform/page_events.hpp"
#include "query/atp_check.hpp"
#include "query/installer.hpp"
#include "query/records.hpp"
#include "query/run.hpp"
#include "workspace/history.hpp"
#include "workspace/layout.hpp"
#include "workspace/session.hpp"
#include "workspace/session_restore.hpp"
#include "workspace/settings.hpp"

namespace qv::app {

namespace {

// The session restore decodes tab files with the editor's decoder, which the workspace cannot reach.
workspace::FileText decode_tab_file(std::string_view bytes) {
    files::DecodedText decoded = files::decode_text(bytes);
    // Both fields are moved out of the local result, so the text of a large tab file is not copied
    // on its way to the workspace.
    return {std::move(decoded.text), std::move(decoded.encoding)};
}
// Fixes the decoder here, so the load_session row needs no payload arguments: the page only names
// the command, and the directory is supplied on this side.
Result<workspace::RestoredSession> load_session(const store::DataDir& dir) {
    return workspace::load_session(dir, decode_tab_file);
}

// The terminal's events go out through the app's emitter; its reader waits while the page, which that
// emitter feeds, has too many of them still to run.
Status terminal_spawn(const App& app, files::TerminalState& state, std::uint16_t cols, std::uint16_t rows) {
    return files::terminal_spawn(state, {app.emit, &platform::events::wait_for_room}, cols, rows);
}

// The export runs its pages through the query engine, reports progress to the page, and keeps the
// workbook's temporary data in the user's cache folder. The target path comes and goes carried, as the
// page holds paths.
Result<metadata::ExportResult> export_query(const App& app, metadata::ExportState& state,
                                            metadata::ExportRequest request) {
    // The path arrives as a field inside the request record, not as an a::path argument of the
    // row, so it has to be turned from the page's form into real path bytes here, before anything
    // uses it.
    auto target = fsio::path_bytes(request.path);
    // A path that cannot be turned back ends the call before the export starts. The message names
    // the command and its payload argument, "request", because that is the name the page sent.
    if (!target) return fail(text::invalid_args("export_query", "request", fsio::text::kNotACarriedPath));
    // From here on request.path holds plain bytes; the export must not see the carried form.
    request.path = std::move(*target);
    // Copied into the lambda below, so the temp_dir resolver does not depend on this local
    // variable.
    const store::DataDir cache = platform::user_cache_dir();
    const metadata::ExportServices services{
        .run_query = query::run_query,
        .emit = app.emit,
        .temp_dir = store::DataDir([cache]() -> Result<std::filesystem::path> {
            // Runs when the export resolves temp_dir, not while the services are put together. A
            // cache folder that cannot be found therefore shows up as an error of that resolve.
            auto folder = cache.resolve();
            if (!folder) return folder;
            // The export gets a subfolder of its own, so its temporary data does not mix with
            // whatever else lies in the cache folder.
            return *folder / "export";
        }),
    };
    // The request is passed after its path was replaced, and the services stay alive on this stack
    // frame until the call returns its result.
    auto result = metadata::export_query(app.data_dir, state, request, services);
    // The reverse of the conversion at the top: the page gets the path in the form it can hold and
    // send back. A failed export has no path, so its error passes through unchanged.
    if (result) result->path = fsio::path_text(result->path);
    return result;
}

// A watch reports to the page through the app's emitter, and brings the file-name index up to date first.
Status watch_folder(const App& app, files::WatchState& watch, files::SearchState& search, const std::string& path) {
    // shared_from_this needs the SearchState to be owned by a shared_ptr already. On an object
    // made any other way it throws std::bad_weak_ptr, and the page would get the dispatcher's
    // "Internal error" answer.
    return files::watch_folder(watch, {app.emit, search.shared_from_this()}, path);
}

// What the page reported of each connection, for a page loaded afresh to take back.
Result<std::vector<mcp::ReportedStatus>> reported_connection_statuses(mcp::McpState& state) {
    return mcp::reported_connection_statuses(state);
}

#ifdef QV_E2E
// Test build only: emits an event, so the end-to-end tests can see events arrive.
Status test_emit(const App& app, const std::string& name, const std::string& payload) {
    // The payload goes out as one JSON string. A test that passes {"a":1} receives that text, not
    // an object with a field a.
    return app.emit(name, json_string(payload));
}
#endif

namespace a = arg;
namespace cn = connections;
namespace md = metadata;
namespace ws = workspace;
using S = Mode;

// Builds the rows in the order they are written. The page's name is the quoted one and may differ
// from the function's: create_connection runs cn::add_connection, and start_notices runs
// take_start_notices. Renaming a quoted name breaks the page's calls even though the C++ still
// compiles.
std::vector<Command> build_table() {
    // A row lists only what comes from the payload, in the order of the function's parameters;
    // App, state objects and a Completion are left out. So terminal_spawn takes four parameters
    // but lists just cols and rows. Where neighbours share a type, as from and to in rename_path,
    // the compiler does not notice a swap. Choose Task for work that waits on a remote system,
    // since a Sync row holds up the calling thread until its function returns.
    return {
        // Files, clipboard, search, watching and terminal.
        bound<&files::list_dir>("list_dir", S::Sync, a::path("path")),
        bound<&files::read_text_file>("read_text_file", S::Sync, a::path("path")),
        bound<&files::write_text_file>("write_text_file", S::Sync, a::path("path"), a::text("contents"),
                                       a::text("encoding"), a::optional_text("expected")),
        bound<&files::create_file>("create_file", S::Sync, a::path("path")),
        bound<&files::create_dir>("create_dir", S::Sync, a::path("path")),
        bound<&files::rename_path>("rename_path", S::Sync, a::path("from"), a::path("to")),
        bound<&files::delete_path>("delete_path", S::Sync, a::path("path"), a::boolean("isDir")),
        bound<&files::clipboard_copy_files>("clipboard_copy_files", S::Sync, a::paths("paths"), a::boolean("cut")),
        bound<&files::read_clipboard_files>("clipboard_files", S::Sync),
        bound<&files::paste_files>("paste_files", S::Sync, a::path("destDir")),
        bound<&files::reveal_in_folder>("reveal_in_folder", S::Sync, a::path("path")),
        bound<&files::search_paths>("search_paths", S::Sync, a::path("root"), a::text("query"), a::u64("limit")),
        bound<&files::invalidate_search_index>("invalidate_search_index", S::Sync),
        bound<&watch_folder>("watch_folder", S::Sync, a::path("path")),
        bound<&files::unwatch_folder>("unwatch_folder", S::Sync),
        bound<&terminal_spawn>("terminal_spawn", S::Sync, a::u16("cols"), a::u16("rows")),
        bound<&files::terminal_write>("terminal_write", S::Sync, a::text("data")),
        bound<&files::terminal_resize>("terminal_resize", S::Sync, a::u16("cols"), a::u16("rows")),
        // Workspace: settings, layout, session and history.
        bound<&ws::load_settings>("load_settings", S::Sync),
        bound<&ws::set_last_folder>("set_last_folder", S::Sync, a::optional_text("path")),
        bound<&ws::set_theme>("set_theme", S::Sync, a::record<ws::Theme>("theme")),
        bound<&ws::set_editor_settings>("set_editor_settings", S::Sync, a::record<ws::EditorSettings>("editor")),
        bound<&ws::set_formatter_settings>("set_formatter_settings", S::Sync,
                                           a::record<ws::FormatterSettings>("formatter")),
        bound<&ws::load_shell_layout>("load_shell_layout", S::Sync),
        bound<&ws::set_shell_layout>("set_shell_layout", S::Sync, a::record<ws::ShellLayout>("layout")),
        bound<&load_session>("load_session", S::Sync),
        bound<&ws::save_session>("save_session", S::Sync, a::record<ws::Session>("session")),
        bound<&ws::save_tab_buffer>("save_tab_buffer", S::Sync, a::text("id"), a::text("text"),
                                    a::boolean("essential")),
        bound<&ws::delete_tab_buffer>("delete_tab_buffer", S::Sync, a::text("id")),
        bound<&ws::history_list>("history_list", S::Sync),
        bound<&ws::history_record>("history_record", S::Sync, a::record<ws::RunRecord>("record")),
        bound<&ws::history_set_pinned>("history_set_pinned", S::Sync, a::text("id"), a::boolean("pinned")),
        bound<&ws::history_delete>("history_delete", S::Sync, a::text("id")),
        bound<&ws::history_clear>("history_clear", S::Sync),
        // Connections.
        bound<&cn::list_connections>("list_connections", S::Sync),
        bound<&cn::add_connection>("create_connection", S::Sync, a::record<cn::ConnectionInput>("input")),
        bound<&cn::update_connection>("update_connection", S::Sync, a::text("id"),
                                      a::record<cn::ConnectionInput>("input")),
        bound<&delete_connection>("delete_connection", S::Sync, a::text("id")),
        bound<&cn::set_active_connection>("set_active_connection", S::Sync, a::text("id")),
        bound<&cn::export_connections>("export_connections", S::Sync, a::texts("ids"), a::path("path")),
        bound<&cn::preview_connection_import>("preview_connection_import", S::Sync, a::path("path")),
        bound<&cn::import_connections>("import_connections", S::Sync, a::path("path")),
        bound<&query::check_atp_connection>("check_atp_connection", S::Task, a::optional_text("connectionId")),
        bound<&oic::check_oic_connection>("check_oic_connection", S::Task, a::optional_text("connectionId")),
        // Queries, the program's report objects and sign-in.
        bound<&query::execute_sql>("execute_sql", S::Task, a::text("sql"),
                                   a::record<std::vector<query::QueryParam>>("params"), a::optional_i64("offset"),
                                   a::optional_i64("pageSize"), a::optional_text("connectionId")),
        bound<&query::ensure_velisto_objects>("ensure_velisto_objects", S::Task, a::optional_text("connectionId")),
        bound<&sso_login>("sso_login", S::Task, a::text("connectionId")),
        bound<&sso_refresh>("sso_refresh", S::Task, a::text("connectionId")),
        // Catalog metadata and export.
        bound<&md::load_metadata>("load_metadata", S::Task, a::optional_text("connectionId")),
        bound<&md::metadata_status>("metadata_status", S::Sync, a::optional_text("connectionId")),
        bound<&md::metadata_tables>("metadata_tables", S::Sync, a::optional_text("connectionId"), a::text("prefix"),
                                    a::optional_u64("limit")),
        bound<&md::metadata_columns>("metadata_columns", S::Task, a::optional_text("connectionId"), a::text("table")),
        bound<&md::metadata_overview>("metadata_overview", S::Sync),
        bound<&export_query>("export_query", S::Task, a::record<metadata::ExportRequest>("request")),
        bound<&metadata::cancel_export>("cancel_export", S::Sync),
        // MCP server.
        bound<&mcp_status>("mcp_status", S::Sync),
        bound<&mcp_set_enabled>("mcp_set_enabled", S::Task, a::boolean("enabled")),
        bound<&mcp_set_port>("mcp_set_port", S::Task, a::u16("port")),
        bound<&mcp_regenerate_token>("mcp_regenerate_token", S::Task),
        bound<&mcp::report_connection_status>("report_connection_status", S::Sync, a::text("connectionId"),
                                              a::text("status")),
        bound<&reported_connection_statuses>("reported_connection_statuses", S::Sync),
        // What this start tells the person.
        bound<&take_start_notices>("start_notices", S::Sync),
#ifdef QV_E2E
        bound<&test_emit>("__test_emit", S::Sync, a::text("name"), a::text("payload")),
#endif
    };
}

}  // namespace

const std::vector<Command>& command_table() {
    // A function-local static: the first caller builds it, and threads arriving meanwhile wait
    // until it is complete. Being const, the vector never reallocates, which is what lets
    // find_command hand out addresses of its elements.
    static const std::vector<Command> table = build_table();
    return table;
}

// Returns a pointer to the row, or null for an unknown name, which invoke_handler reports as
// false. The caller does not own the row. The dispatcher copies this pointer into posted tasks, so
// it has to outlive the call that looked it up.
const Command* find_command(std::string_view name) {
    static const auto index = [] {
        // The keys are views, not copies of the names; they stay valid because the rows they come
        // from are never changed or removed.
        std::unordered_map<std::string_view, const Command*> map;
        // The reference matters: a copy of the row would leave the map with the address of a loop
        // variable. emplace keeps the first entry for a key, so if two rows had the same name, the
        // later one could not be reached and nothing would report it.
        for (const auto& command : command_table())
            map.emplace(command.name, &command);
        return map;
    }();
    // The match is exact and case-sensitive, so "List_Dir" does not find list_dir.
    auto found = index.find(name);
    return found == index.end() ? nullptr : found->second;
}

}  // namespace qv::app

/*
 * Connects the settings, layout, session, tab buffer and history commands to the workspace
 * functions. Each handler passes on the data directory with any arguments, read by position and
 * type, and turns the result into the call's answer; nothing is kept here between calls. Loads and
 * history commands answer through reply_value, while the setters and the session and buffer
 * changes answer through reply_null.
 */
#include "app/workspace_commands.hpp"

#include "app/replies.hpp"
#include "workspace/history.hpp"
#include "workspace/layout.hpp"
#include "workspace/session.hpp"
#include "workspace/session_restore.hpp"
#include "workspace/settings.hpp"

namespace qv::app::workspace_commands {

namespace ws = qv::workspace;

Outcome load_settings(const App& app, Args&) {
    return reply_value(ws::load_settings(app.data_dir));
}

Outcome set_last_folder(const App& app, Args& args) {
    // A missing folder is passed on as an empty optional; it is not refused here.
    return reply_null(ws::set_last_folder(app.data_dir, args.at<std::optional<std::string>>(0)));
}

Outcome set_theme(const App& app, Args& args) {
    return reply_null(ws::set_theme(app.data_dir, args.at<ws::Theme>(0)));
}

Outcome set_editor_settings(const App& app, Args& args) {
    return reply_null(ws::set_editor_settings(app.data_dir, args.at<ws::EditorSettings>(0)));
}

Outcome set_formatter_settings(const App& app, Args& args) {
    return reply_null(ws::set_formatter_settings(app.data_dir, args.at<ws::FormatterSettings>(0)));
}

Outcome load_shell_layout(const App& app, Args&) {
    return reply_value(ws::load_shell_layout(app.data_dir));
}

Outcome set_shell_layout(const App& app, Args& args) {
    return reply_null(ws::set_shell_layout(app.data_dir, args.at<ws::ShellLayout>(0)));
}

Outcome load_session(const App& app, Args&) { return reply_value(ws::load_session(app.data_dir)); }

Outcome save_session(const App& app, Args& args) {
    return reply_null(ws::save_session(app.data_dir, args.at<ws::Session>(0)));
}

Outcome save_tab_buffer(const App& app, Args& args) {
    // Positions 0 and 1 are both strings, so swapping them would still compile.
    return reply_null(
        ws::save_tab_buffer(app.data_dir, args.at<std::string>(0), args.at<std::string>(1), args.at<bool>(2)));
}

Outcome delete_tab_buffer(const App& app, Args& args) {
    return reply_null(ws::delete_tab_buffer(app.data_dir, args.at<std::string>(0)));
}

Outcome history_list(const App& app, Args&) {
    return reply_value(ws::history_list(app.data_dir));
}

Outcome history_record(const App& app, Args& args) {
    // Unlike the setters, a history change answers with what the workspace function returns, so a
    // new return type there changes what the page receives.
    return reply_value(ws::history_record(app.data_dir, args.at<ws::RunRecord>(0)));
}

Outcome history_set_pinned(const App& app, Args& args) {
    return reply_value(ws::history_set_pinned(app.data_dir, args.at<std::string>(0), args.at<bool>(1)));
}

Outcome history_delete(const App& app, Args& args) {
    return reply_value(ws::history_delete(app.data_dir, args.at<std::string>(0)));
}

Outcome history_clear(const App& app, Args&) {
    return reply_value(ws::history_clear(app.data_dir));
}

}  // namespace qv::app::workspace_commands

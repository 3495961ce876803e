// app/workspace_commands.hpp — the handlers of the settings, layout, session and history commands.
#pragma once
#include "app/command_table.hpp"

namespace qv::app::workspace_commands {

// Declares sixteen free functions of one shared shape: the application comes in as const, the
// arguments as a mutable reference, and the result goes out as an Outcome. One function pointer
// type can therefore hold them all, and a handler may change the arguments it is given.
Outcome load_settings(const App& app, Args& args);
Outcome set_last_folder(const App& app, Args& args);
Outcome set_theme(const App& app, Args& args);
Outcome set_editor_settings(const App& app, Args& args);
Outcome set_formatter_settings(const App& app, Args& args);
Outcome load_shell_layout(const App& app, Args& args);
Outcome set_shell_layout(const App& app, Args& args);
Outcome load_session(const App& app, Args& args);
Outcome save_session(const App& app, Args& args);
Outcome save_tab_buffer(const App& app, Args& args);
Outcome delete_tab_buffer(const App& app, Args& args);
Outcome history_list(const App& app, Args& args);
Outcome history_record(const App& app, Args& args);
Outcome history_set_pinned(const App& app, Args& args);
Outcome history_delete(const App& app, Args& args);
Outcome history_clear(const App& app, Args& args);

}  // namespace qv::app::workspace_commands

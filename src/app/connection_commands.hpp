// app/connection_commands.hpp — the handlers of the connection commands: the book, the exchange file
// and the import.
#pragma once
#include "app/command_table.hpp"

namespace qv::app::connection_commands {

Outcome list_connections(const App& app, Args& args);
Outcome create_connection(const App& app, Args& args);
Outcome update_connection(const App& app, Args& args);
Outcome delete_connection(const App& app, Args& args);
Outcome set_active_connection(const App& app, Args& args);
Outcome export_connections(const App& app, Args& args);
Outcome preview_connection_import(const App& app, Args& args);
Outcome import_connections(const App& app, Args& args);

}  // namespace qv::app::connection_commands

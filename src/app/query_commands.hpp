// app/query_commands.hpp — the handlers of the query and connection-check commands.
#pragma once
#include "app/command_table.hpp"

namespace qv::app::query_commands {

Outcome execute_sql(const App& app, Args& args);
Outcome check_atp_connection(const App& app, Args& args);

}  // namespace qv::app::query_commands

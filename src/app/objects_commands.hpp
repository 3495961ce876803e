// app/objects_commands.hpp — the handler that installs the program's BI Publisher objects.
#pragma once
#include "app/command_table.hpp"

namespace qv::app::objects_commands {

Outcome ensure_velisto_objects(const App& app, Args& args);

}  // namespace qv::app::objects_commands

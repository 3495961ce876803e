// app/file_commands.hpp — the handlers of the file commands.
#pragma once
#include "app/command_table.hpp"

namespace qv::app::file_commands {

Outcome read_text_file(const App& app, Args& args);
// The one command whose failure value is a record, not a text.
Outcome write_text_file(const App& app, Args& args);

}  // namespace qv::app::file_commands

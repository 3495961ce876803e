// app/command_table.hpp — every command the page can call: its name, whether it answers at once or runs
// as a task, its payload arguments in decoding order, and its handler. A command whose subsystem has not
// landed has no handler and answers `text::not_available`.
#pragma once
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "app/app.hpp"
#include "app/arguments.hpp"

namespace qv::app {

enum class Mode { Sync, Task };

// The JSON text of the success value, or of the failure value.
using Outcome = std::expected<std::string, std::string>;
using Handler = Outcome (*)(const App& app, Args& args);

struct Command {
    std::string_view name;
    Mode mode;
    std::vector<ArgSpec> args;
    Handler handler;  // null until the command's subsystem lands
};

const std::vector<Command>& command_table();
const Command* find_command(std::string_view name);

namespace text {
std::string not_available(std::string_view command);
}

}  // namespace qv::app

// app/command_table.hpp — every command the page can call: its name, whether it answers at once or runs
// as a task, its payload arguments in decoding order, and the function it is bound to.
#pragma once
#include <string_view>
#include <vector>

#include "app/command_binding.hpp"

namespace qv::app {

const std::vector<Command>& command_table();
const Command* find_command(std::string_view name);

}  // namespace qv::app

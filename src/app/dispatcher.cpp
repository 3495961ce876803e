#include "app/dispatcher.hpp"

#include <exception>

#include "app/command_table.hpp"
#include "app/replies.hpp"
#include "core/log/log.hpp"

namespace qv::app {

namespace {

Outcome run_handler(const App& app, const Command& command, Args& args) {
    if (!command.handler) return failure(text::not_available(command.name));
    try {
        return command.handler(app, args);
    } catch (const std::exception& e) {
        log::line("app", std::string(command.name) + " failed unexpectedly: " + e.what());
        return failure("Internal error in " + std::string(command.name) + ": " + e.what());
    } catch (...) {
        log::line("app", std::string(command.name) + " failed unexpectedly");
        return failure("Internal error in " + std::string(command.name));
    }
}

}  // namespace

void run_call(const App& app, const Command& command, platform::IpcCall& call) {
    std::vector<std::any> values;
    values.reserve(command.args.size());
    for (const auto& spec : command.args) {
        auto value = read_argument(command.name, spec, call.args);
        if (!value) {
            call.reply({false, json_string(value.error())});
            return;
        }
        values.push_back(std::move(*value));
    }
    Args args(std::move(values));
    Outcome outcome = run_handler(app, command, args);
    if (outcome)
        call.reply({true, std::move(*outcome)});
    else
        call.reply({false, std::move(outcome.error())});
}

bool invoke_handler(const App& app, platform::IpcCall call) {
    const Command* command = find_command(call.command);
    if (!command) return false;
    if (command->mode == Mode::Sync) {
        run_call(app, *command, call);
        return true;
    }
    // The whole call moves into the task; its arguments are decoded there.
    app.tasks->post([app, command, call = std::move(call)]() mutable { run_call(app, *command, call); });
    return true;
}

}  // namespace qv::app

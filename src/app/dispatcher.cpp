#include "app/dispatcher.hpp"

#include <exception>

#include "app/command_table.hpp"
#include "app/replies.hpp"
#include "core/log/log.hpp"

namespace qv::app {

namespace {

// Decoding and the bound function both run inside the guard: whatever escapes still answers the call.
Outcome run_guarded(const App& app, const Command& command, const Payload& payload) {
    try {
        return command.run(app, command, payload);
    } catch (const std::exception& e) {
        log::line("app", "{} failed unexpectedly: {}", command.name, e.what());
        return failure("Internal error in " + std::string(command.name) + ": " + e.what());
    } catch (...) {
        log::line("app", "{} failed unexpectedly", command.name);
        return failure("Internal error in " + std::string(command.name));
    }
}

}  // namespace

void run_call(const App& app, const Command& command, platform::IpcCall& call) {
    Outcome outcome = run_guarded(app, command, call.args);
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

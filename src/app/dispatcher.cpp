#include "app/dispatcher.hpp"

#include <exception>
#include <memory>

#include "app/command_table.hpp"
#include "app/replies.hpp"
#include "core/log/log.hpp"

namespace qv::app {

namespace {

// Decoding and the bound function both run inside the guard: whatever escapes still answers the call
// (unless the function answered before it threw).
void run_guarded(const App& app, const Command& command, const Payload& payload,
                 const std::shared_ptr<ReplyOnce>& reply) {
    try {
        command.run(app, command, payload, reply);
    } catch (const std::exception& e) {
        log::line("app", "{} failed unexpectedly: {}", command.name, e.what());
        reply->answer(failure("Internal error in " + std::string(command.name) + ": " + e.what()));
    } catch (...) {
        log::line("app", "{} failed unexpectedly", command.name);
        reply->answer(failure("Internal error in " + std::string(command.name)));
    }
}

}  // namespace

ReplyOnce::~ReplyOnce() {
    if (answered_.load()) return;
    log::line("app", "{} ended without an answer", command_);
    answer(failure("Internal error in " + command_ + ": the command ended without an answer"));
}

void ReplyOnce::answer(Outcome outcome) {
    if (answered_.exchange(true)) return;
    if (outcome)
        reply_({true, std::move(*outcome)});
    else
        reply_({false, std::move(outcome.error())});
}

void run_call(const App& app, const Command& command, platform::IpcCall& call) {
    run_guarded(app, command, call.args, std::make_shared<ReplyOnce>(command.name, std::move(call.reply)));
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

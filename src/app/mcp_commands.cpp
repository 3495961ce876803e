/*
 * Answers the page's MCP commands and starts the server. Changes to the switch, port or token are
 * saved first, then applied to the server, and the reply is the resulting status. They run as
 * coroutines on the program's io_context, one after another: each takes a turn when it is asked
 * for and waits for the earlier one. A server that fails to start does not fail the command; the
 * error is kept in the state and shown in the status.
 */
#include "app/mcp_commands.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/strand.hpp>
#include <exception>

#include "app/mcp_backend.hpp"
#include "core/async/runtime.hpp"
#include "core/log/log.hpp"
#include "platform/uri_rules.hpp"
#include "workspace/settings.hpp"

namespace qv::app {

namespace {

namespace asio = boost::asio;
using StatusReply = Result<mcp::McpStatus>;

mcp::McpStatus status_of(mcp::McpState& state, const workspace::McpSettings& settings) {
    return mcp::mcp_status_of(state, settings.enabled, settings.port, settings.token);
}

// (Re)starts with the saved settings; a failure is kept as the last error and shows in the status.
asio::awaitable<void> restart(App app, std::uint16_t port, std::string token) {
    // A shared handle, not a reference, keeps the state alive while the coroutine is suspended.
    auto state = app.states->share<mcp::McpState>();
    auto started = co_await mcp::apply_mcp_settings(state, mcp_start_context(app), port, std::move(token));
    if (!started) mcp::set_last_error(*state, started.error());
}

asio::awaitable<StatusReply> switch_server(App app, bool enabled) {
    // Saving comes first: if it fails, the running server is left alone, and a start still waiting
    // reads the new switch through still_wanted.
    auto saved = workspace::save_mcp_enabled(app.data_dir, enabled);
    if (!saved) co_return fail(std::move(saved.error()));
    auto& state = app.states->get<mcp::McpState>();
    if (enabled) {
        // Switching on always leaves a token stored.
        co_await restart(app, saved->mcp.port, *saved->mcp.token);
    } else {
        mcp::stop_mcp_server(state);
        // Clears an earlier start failure, so that a server switched off on purpose does not show
        // an old error.
        mcp::set_last_error(state, std::nullopt);
    }
    co_return status_of(state, saved->mcp);
}

asio::awaitable<StatusReply> move_server(App app, std::uint16_t port) {
    auto saved = workspace::save_mcp_port(app.data_dir, port);
    if (!saved) co_return fail(std::move(saved.error()));
    // With the server off, the new port is only saved and is used at the next switch-on.
    if (saved->mcp.enabled && saved->mcp.token) co_await restart(app, port, *saved->mcp.token);
    co_return status_of(app.states->get<mcp::McpState>(), saved->mcp);
}

asio::awaitable<StatusReply> renew_token(App app) {
    auto saved = workspace::save_mcp_token(app.data_dir, workspace::new_mcp_token());
    if (!saved) co_return fail(std::move(saved.error()));
    // A server that is switched on has to be restarted to take the new token; otherwise the token
    // just waits in the settings.
    if (saved->mcp.enabled) co_await restart(app, saved->mcp.port, *saved->mcp.token);
    co_return status_of(app.states->get<mcp::McpState>(), saved->mcp);
}

// The change was created by the caller but does not begin until it is awaited here, so even its
// saving of settings waits for the earlier change.
asio::awaitable<StatusReply> in_turn(mcp::SettingsTurn turn, asio::awaitable<StatusReply> change) {
    if (turn.earlier) co_await turn.earlier->receive();
    co_return co_await std::move(change);
}

// Runs one change on the program's io_context once every change asked for before it is over (the next
// one waits for this one), and answers with its status.
void change_in_turn(Completion<mcp::McpStatus> done, const App& app, asio::awaitable<StatusReply> change) {
    // Taken on the calling thread, before anything is spawned, so the order is that of the
    // requests and not of the io threads.
    auto turn = mcp::take_settings_turn(app.states->get<mcp::McpState>());
    asio::co_spawn(asio::make_strand(async::process_io()), in_turn(std::move(turn), std::move(change)),
                   [done](std::exception_ptr error, StatusReply reply) {
                       // An exception from the change still answers the call, with a general
                       // message.
                       if (error) return done(fail("Internal error while changing the MCP server"));
                       done(std::move(reply));
                   });
}

// The start without a page call to answer: it saves nothing, and a failure goes to the log as well
// as to the last error.
asio::awaitable<void> launch(mcp::SettingsTurn turn, App app, std::uint16_t port, std::string token) {
    if (turn.earlier) co_await turn.earlier->receive();
    auto state = app.states->share<mcp::McpState>();
    auto started = co_await mcp::apply_mcp_settings(state, mcp_start_context(app), port, std::move(token));
    if (started) co_return;
    log::line("mcp", "{}", started.error());
    mcp::set_last_error(*state, started.error());
}

}  // namespace

mcp::StartContext mcp_start_context(const App& app) {
    mcp::StartContext context{make_app_backend(app), {std::string(platform::uri::kPageOrigin)}};
    // A start whose switch was turned off while it waited keeps no server.
    context.still_wanted = [dir = app.data_dir] {
        auto settings = workspace::read_settings(dir);
        // Settings that cannot be read count as still wanted; only a switch clearly read as off
        // cancels the start.
        return !settings || settings->mcp.enabled;
    };
    return context;
}

Result<mcp::McpStatus> mcp_status(const App& app, mcp::McpState& state) {
    auto settings = workspace::read_settings(app.data_dir);
    if (!settings) return fail(std::move(settings.error()));
    return status_of(state, settings->mcp);
}

void mcp_set_enabled(Completion<mcp::McpStatus> done, const App& app, bool enabled) {
    change_in_turn(std::move(done), app, switch_server(app, enabled));
}

void mcp_set_port(Completion<mcp::McpStatus> done, const App& app, std::uint16_t port) {
    // Refused before a turn is taken or anything is saved: 1023 fails, 1024 passes.
    if (port < 1024) return done(fail(text::kPortTooLow));
    change_in_turn(std::move(done), app, move_server(app, port));
}

void mcp_regenerate_token(Completion<mcp::McpStatus> done, const App& app) {
    change_in_turn(std::move(done), app, renew_token(app));
}

void start_mcp_server(const App& app, std::uint16_t port, const std::string& token) {
    // Takes its turn in the same queue as the commands, so a change made during startup waits for
    // this start.
    auto turn = mcp::take_settings_turn(app.states->get<mcp::McpState>());
    asio::co_spawn(asio::make_strand(async::process_io()), launch(std::move(turn), app, port, token), asio::detached);
}

}  // namespace qv::app

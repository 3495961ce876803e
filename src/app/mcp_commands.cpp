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

mcp::McpStatus status_of(mcp::McpState& state, const workspace::McpSettings& settings) {
    return mcp::mcp_status_of(state, settings.enabled, settings.port, settings.token);
}

// (Re)starts with the saved settings; a failure is kept as the last error and shows in the status.
asio::awaitable<void> restart(App app, std::uint16_t port, std::string token) {
    auto state = app.states->share<mcp::McpState>();
    auto started = co_await mcp::apply_mcp_settings(state, mcp_start_context(app), port, std::move(token));
    if (!started) mcp::set_last_error(*state, started.error());
}

// Runs `work` on the program's io_context and answers with the status of `settings` once it is over.
void answer_after(Completion<mcp::McpStatus> done, const App& app, asio::awaitable<void> work,
                  workspace::McpSettings settings) {
    asio::co_spawn(asio::make_strand(async::process_io()), std::move(work),
                   [done, states = app.states, settings = std::move(settings)](std::exception_ptr error) {
                       if (error) return done(fail("Internal error while changing the MCP server"));
                       done(status_of(states->get<mcp::McpState>(), settings));
                   });
}

}  // namespace

mcp::StartContext mcp_start_context(const App& app) {
    const std::string_view origin = platform::uri::kPageOrigin;
    const std::string scheme(platform::uri::kScheme);
    return mcp::StartContext{make_app_backend(app), {scheme, std::string(origin.substr(scheme.size() + 3))}};
}

Result<mcp::McpStatus> mcp_status(const App& app, mcp::McpState& state) {
    auto settings = workspace::read_settings(app.data_dir);
    if (!settings) return fail(std::move(settings.error()));
    return status_of(state, settings->mcp);
}

void mcp_set_enabled(Completion<mcp::McpStatus> done, const App& app, bool enabled) {
    auto saved = workspace::save_mcp_enabled(app.data_dir, enabled);
    if (!saved) return done(fail(std::move(saved.error())));
    auto& state = app.states->get<mcp::McpState>();
    if (!enabled) {
        mcp::stop_mcp_server(state);
        mcp::set_last_error(state, std::nullopt);
        return done(status_of(state, saved->mcp));
    }
    // Switching on always leaves a token stored.
    answer_after(done, app, restart(app, saved->mcp.port, *saved->mcp.token), saved->mcp);
}

void mcp_set_port(Completion<mcp::McpStatus> done, const App& app, std::uint16_t port) {
    if (port < 1024) return done(fail(text::kPortTooLow));
    auto saved = workspace::save_mcp_port(app.data_dir, port);
    if (!saved) return done(fail(std::move(saved.error())));
    if (!saved->mcp.enabled || !saved->mcp.token) return done(status_of(app.states->get<mcp::McpState>(), saved->mcp));
    answer_after(done, app, restart(app, port, *saved->mcp.token), saved->mcp);
}

void mcp_regenerate_token(Completion<mcp::McpStatus> done, const App& app) {
    auto saved = workspace::save_mcp_token(app.data_dir, workspace::new_mcp_token());
    if (!saved) return done(fail(std::move(saved.error())));
    if (!saved->mcp.enabled) return done(status_of(app.states->get<mcp::McpState>(), saved->mcp));
    answer_after(done, app, restart(app, saved->mcp.port, *saved->mcp.token), saved->mcp);
}

void start_mcp_server(const App& app, std::uint16_t port, const std::string& token) {
    auto launch = [](App handle, std::uint16_t at, std::string stored) -> asio::awaitable<void> {
        auto state = handle.states->share<mcp::McpState>();
        auto started = co_await mcp::apply_mcp_settings(state, mcp_start_context(handle), at, std::move(stored));
        if (started) co_return;
        log::line("mcp", "{}", started.error());
        mcp::set_last_error(*state, started.error());
    };
    asio::co_spawn(asio::make_strand(async::process_io()), launch(app, port, token), asio::detached);
}

}  // namespace qv::app

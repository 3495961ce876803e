#include "mcp/lifecycle.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "core/async/runtime.hpp"
#include "core/log/log.hpp"

namespace qv::mcp {

namespace asio = boost::asio;

namespace text {

std::string couldnt_listen(std::string_view address, std::uint16_t port, std::string_view error) {
    return "Couldn't listen on " + std::string(address) + ":" + std::to_string(port) + ": " + std::string(error) +
           ". Is another copy of Quorvane, or another program, using that port?";
}

std::string couldnt_start(std::uint16_t port) {
    return "Couldn't start the listener on port " + std::to_string(port);
}

}  // namespace text

namespace {

std::string url_of(std::uint16_t port) {
    return "http://127.0.0.1:" + std::to_string(port);
}

// The server task of one start: binds its listeners (with a few tries while an old listener closes), says whether
// it could, serves until told to stop, and says when it has finished. It serves only once the start has
// kept its handle (`serve`), so a server that ends on its own always finds its handle to take away.
asio::awaitable<void> bind_mcp_listener(std::weak_ptr<McpState> owner, McpRouterState router, std::uint16_t port,
                                        async::SlotSender<Status> ready, std::shared_ptr<async::Slot<>> serve,
                                        std::shared_ptr<async::Slot<>> stop, async::SlotSender<> done,
                                        ServerOptions options, StartTimings timings) {
    const auto executor = co_await asio::this_coro::executor;
    std::optional<LoopbackListeners> listeners;
    BindFailure last_failure;
    for (int attempt = 1; attempt <= timings.bind_tries; ++attempt) {
        auto bound = bind_loopback_listeners(executor, port);
        if (bound) {
            listeners.emplace(std::move(*bound));
            break;
        }
        last_failure = std::move(bound.error());
        if (attempt == timings.bind_tries) break;
        asio::steady_timer pause(executor, timings.bind_pause);
        co_await pause.async_wait(asio::use_awaitable);
    }
    if (!listeners) {
        ready.send(fail(text::couldnt_listen(last_failure.address, port, last_failure.error)));
        co_return;  // `done` closes without a word
    }
    ready.send({});
    const std::optional<std::monostate> kept = co_await serve->receive();
    if (!kept) co_return;  // the start went away before it kept the handle
    const std::shared_ptr<async::Slot<>> done_slot = done.slot();
    const boost::system::error_code error =
        co_await serve_mcp(std::move(*listeners), std::move(router), stop, std::move(options));
    if (error) {
        log::line("mcp", "server stopped: {}", error.message());
        // A server that ended on its own is no longer running: its error is kept, then its handle goes,
        // unless a start replaced it meanwhile (so whoever sees it gone also sees why).
        if (auto state = owner.lock()) {
            auto own = [&] { return state->server && state->server->done == done_slot; };
            bool still_own = false;
            {
                std::lock_guard lock(state->server_mutex);
                still_own = own();
            }
            if (still_own) set_last_error(*state, "server stopped: " + error.message());
            std::lock_guard lock(state->server_mutex);
            if (own()) state->server.reset();
        }
    }
    done.send();
}

}  // namespace

asio::awaitable<Status> apply_mcp_settings(std::shared_ptr<McpState> state, StartContext context, std::uint16_t port,
                                           std::string token) {
    McpRouterState router{std::move(context.backend),
                          std::make_shared<const std::string>(std::move(token)),
                          state->shared,
                          port,
                          std::move(context.page_origin),
                          std::move(context.dispatch_tool)};

    // The old server first: whichever comes first of its end and the deadline, the start goes on.
    if (auto old_done = take_server_handle(*state))
        co_await old_done->receive(std::chrono::steady_clock::now() + context.timings.old_server_wait);

    auto stop = async::Slot<>::make();
    auto done = async::Slot<>::make();
    auto ready = async::Slot<Status>::make();
    auto serve = async::Slot<>::make();
    async::SlotSender<> shutdown(stop);
    async::SlotSender<> go(serve);
    const auto executor = co_await asio::this_coro::executor;
    auto& io = async::io_of(executor);
    asio::co_spawn(asio::make_strand(io),
                   bind_mcp_listener(state, std::move(router), port, async::SlotSender<Status>(ready), serve, stop,
                                     async::SlotSender<>(done), std::move(context.server), context.timings),
                   asio::detached);

    const std::optional<Status> outcome = co_await ready->receive();
    if (!outcome) co_return fail(text::couldnt_start(port));
    if (!*outcome) co_return fail(outcome->error());
    // A switch-off saved while this start waited for the old server wins: the new one is not kept (the
    // handle to it goes, which stops it).
    if (context.still_wanted && !context.still_wanted()) co_return Status{};
    // The line comes before the status says running, so whoever sees it running finds the line written.
    log::line("mcp", "listening on {}", url_of(port));
    {
        std::lock_guard lock(state->server_mutex);
        state->server.reset();  // a handle another start left here stops its server as it goes
        state->server = ServerHandle{std::move(shutdown), done, port};
    }
    set_last_error(*state, std::nullopt);
    go.send();
    co_return Status{};
}

std::shared_ptr<async::Slot<>> take_server_handle(McpState& state) {
    std::lock_guard lock(state.server_mutex);
    if (!state.server) return nullptr;
    ServerHandle handle = std::move(*state.server);
    state.server.reset();
    handle.shutdown.send();
    return handle.done;
}

void stop_mcp_server(McpState& state) {
    static_cast<void>(take_server_handle(state));
}

McpStatus mcp_status_of(McpState& state, bool enabled, std::uint16_t stored_port, std::optional<std::string> token) {
    std::optional<std::uint16_t> running_port;
    {
        std::lock_guard lock(state.server_mutex);
        if (state.server) running_port = state.server->port;
    }
    McpStatus status;
    status.enabled = enabled;
    status.running = running_port.has_value();
    status.port = running_port.value_or(stored_port);
    status.token = std::move(token);
    if (running_port) status.url = url_of(*running_port);
    status.error = last_error(state);
    return status;
}

}  // namespace qv::mcp

// mcp/lifecycle.hpp — starting, restarting and stopping the server, and the status the settings commands
// answer with. A start stops the server that runs (waiting a bounded time for it), binds a fresh
// listener on 127.0.0.1 (and [::1]) and keeps the new server's handle in `McpState`, or gives one
// readable text.
#pragma once
#include <boost/asio/awaitable.hpp>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "core/json/record.hpp"
#include "core/result.hpp"
#include "mcp/backend.hpp"
#include "mcp/router_state.hpp"
#include "mcp/server.hpp"
#include "mcp/state.hpp"

namespace qv::mcp {

namespace text {
// "Couldn't listen on <address>:<port>: <error>. Is another copy of Quorvane, or another program, using
// that port?", the address "127.0.0.1" or "[::1]".
std::string couldnt_listen(std::string_view address, std::uint16_t port, std::string_view error);
// "Couldn't start the listener on port <port>"
std::string couldnt_start(std::uint16_t port);
}  // namespace text

// How long a start waits for the old server, and how it tries to bind.
struct StartTimings {
    std::chrono::milliseconds old_server_wait{5'000};
    int bind_tries = 20;
    std::chrono::milliseconds bind_pause{100};
};

// What a start needs besides the port and the token.
struct StartContext {
    std::shared_ptr<McpBackend> backend;  // one per start, shared by all its requests
    PageOrigin page_origin;
    ServerOptions server{};
    StartTimings timings{};
    ToolDispatch dispatch_tool = dispatch_tool_call;
    // Asked once the new server listens, before it is kept: false (the saved switch is off by now) stops
    // it at once, and the start succeeds with no server running. None: always kept.
    std::function<bool()> still_wanted{};
};

// (Re)starts the server on `port` with `token`, whatever the stored switch says. Success, or the text of
// why it could not; the caller stores that text. A failed restart leaves no server running.
boost::asio::awaitable<Status> apply_mcp_settings(std::shared_ptr<McpState> state, StartContext context,
                                                  std::uint16_t port, std::string token);

// Empties the server slot and signals that server to stop; its `done`, or none when nothing ran.
std::shared_ptr<async::Slot<>> take_server_handle(McpState& state);

// Signals the running server (if any) to stop, without waiting for it.
void stop_mcp_server(McpState& state);

// The reply of the four settings commands, in this key order.
struct McpStatus {
    bool enabled = false;
    bool running = false;
    std::uint16_t port = 0;
    std::optional<std::string> token;
    std::optional<std::string> url;
    std::optional<std::string> error;

    static constexpr std::string_view json_name = "McpStatus";
    static constexpr auto json_fields() {
        return std::tuple{
            json::required("enabled", &McpStatus::enabled), json::required("running", &McpStatus::running),
            json::required("port", &McpStatus::port),       json::required("token", &McpStatus::token),
            json::required("url", &McpStatus::url),         json::required("error", &McpStatus::error),
        };
    }
    bool operator==(const McpStatus&) const = default;
};

// The status from the server slot, the stored switch, port and token, and the last start error.
McpStatus mcp_status_of(McpState& state, bool enabled, std::uint16_t stored_port, std::optional<std::string> token);

}  // namespace qv::mcp

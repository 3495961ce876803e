// mcp/tools/activity.hpp — what the window is told about assistants' work ("mcp://activity"): one
// started event and one finished or failed event, sharing an id, per remote call a tool makes; one
// event per connection a connection tool stores, changes or removes. Members are written in byte order
// of their keys by the page's bridge.
#pragma once
#include <boost/asio/awaitable.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/json/object.hpp>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "mcp/backend.hpp"

namespace qv::mcp {

// One remote call as the window sees it. Constructing it emits the started event {"at", "connection",
// "id", "phase": "started", "sql", "tool"}; `finished` or `failed` emits the closing one, once. A call
// abandoned in between (the client went away; see `await_remote`) emits no closing event.
class ActivityCall {
public:
    // `what` is the started event's "sql": the statement, or the family's short description of the call.
    ActivityCall(McpBackend& backend, std::string tool, std::string connection, std::string what);

    // {"at", "connection", "durationMs", "id", "phase": "finished", "rows"? , "tool"}; `rows` for SQL runs.
    void finished(std::optional<std::uint64_t> rows = std::nullopt);
    // {"at", "connection", "durationMs", "error", "id", "phase": "failed", "tool"}; `error` is the text
    // that becomes the refusal's message.
    void failed(std::string_view error);
    // An answer that reached the database: {"at", "connection", "durationMs", "error", "id", "phase",
    // "rows", "tool"}; "finished" with `error` null, or "failed" with the database's refusal as `error`.
    void answered(std::uint64_t rows, std::optional<std::string_view> error);

    const std::string& id() const { return id_; }

private:
    boost::json::object closing(std::string_view phase) const;

    McpBackend& backend_;
    std::string id_;  // 32 lower-case hex digits of a random version-4 UUID
    std::string tool_;
    std::string connection_;
    std::chrono::steady_clock::time_point started_;
    bool closed_ = false;
};

// Thrown by `await_remote` when the call was abandoned while it waited; the dispatcher lets it pass and
// nothing answers (nobody is left to read it).
struct CallAbandoned {};

// Awaits one remote operation of a tool. When the tool call was abandoned meanwhile (the client went
// away and the server cancelled the call), nothing after it runs: no closing event, no answer. Await
// every remote operation that an ActivityCall reports through it. Make the task before the co_await
// (`auto remote = await_remote(backend.op(…)); auto result = co_await std::move(remote);`): g++ 12
// destroys the temporaries of a co_await expression twice.
template <class T>
boost::asio::awaitable<Result<T>> await_remote(Task<T> remote) {
    Result<T> result = co_await std::move(remote);
    const auto state = co_await boost::asio::this_coro::cancellation_state;
    if (state.cancelled() != boost::asio::cancellation_type::none) throw CallAbandoned{};
    co_return result;
}

enum class ConnectionChange { Created, Updated, Deleted };

// {"at", "connection", "kind": "connection_created" | "connection_updated" | "connection_deleted"},
// emitted once the store has taken the change.
void emit_connection_change(McpBackend& backend, ConnectionChange change, std::string_view nickname);

// Wall-clock milliseconds since the Unix epoch, 0 before it.
std::uint64_t activity_at();

}  // namespace qv::mcp

// sso/token_refresh.hpp — the background refresh of Fusion access tokens: once a minute, every Fusion
// single sign-on connection that the page reports as connected and whose token expires within ten minutes
// is signed in again silently, one at a time; each success tells the page with `connections://changed`.
// A refresh that failed for a token is not tried again until another sign-in stores a new one.
#pragma once
#include <boost/asio/io_context.hpp>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "connections/records.hpp"
#include "core/result.hpp"
#include "core/store/data_dir.hpp"
#include "sso/timings.hpp"

namespace qv::sso {

inline constexpr std::string_view kConnectionsChangedEvent = "connections://changed";
// How long before its expiry a token is renewed, in seconds.
inline constexpr std::uint64_t kRefreshWindow = 600;

// Connection id -> the `ssoFetchedAt` it had when its last silent refresh failed (0 for none).
using RefreshAttempts = std::unordered_map<std::string, std::uint64_t>;

// Whether the connection's token is due for a silent refresh now. Pure.
bool token_needs_refresh(const connections::Connection& connection, bool connected, std::uint64_t now,
                         std::optional<std::uint64_t> failed_attempt);

// What the refresh uses of the rest of the program, handed in by the application.
struct RefreshDeps {
    store::DataDir data_dir;
    // The ids whose status the page last reported as exactly "connected".
    std::function<std::vector<std::string>()> confirmed_ids;
    // Sends an event to the page; a failure is ignored.
    std::function<Status(std::string_view name, std::string payload_json)> emit;
    // A silent sign-in of one connection, awaited: the user name or the error text.
    std::function<Result<std::string>(const std::string& connection_id)> sign_in;
    // The wall clock in whole seconds since the Unix epoch.
    std::function<std::uint64_t()> now_seconds;
};

// One pass over the connections, in the store's order.
void run_refresh_pass(const RefreshDeps& deps, RefreshAttempts& attempts);

// Starts the refresh on `io` and returns: a pass at once and then every `period`, each on a worker that
// `post` gives it (a pass waits on silent sign-ins), never two at once, for the life of the process.
void start_token_refresh(boost::asio::io_context& io, std::function<void(std::function<void()>)> post, RefreshDeps deps,
                         Duration period);

}  // namespace qv::sso

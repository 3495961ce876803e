#include "mcp/server_core.hpp"

#include <malloc.h>

#include <algorithm>
#include <boost/asio/dispatch.hpp>

#include "mcp/session.hpp"

namespace qv::mcp {

namespace {

// A burst: at least this many connections open at once. Once it is over (a quarter of them left), the
// memory its requests held is given back, once more when the server is nearly idle again (what the
// last quarter held), and a last time when the last of them has closed.
constexpr std::size_t kBurst = 64;
constexpr std::size_t kNearlyIdle = 4;

// The ended sessions the list may hold beyond twice the open ones before it is compacted.
constexpr std::size_t kCompactSlack = 64;

// The share of the cap that connections without the token may hold writing answers at once.
constexpr std::size_t kWritersShareDivisor = 8;

// The C library keeps the pages of freed blocks for the next allocations; after a burst of connections,
// whose buffers and bodies came and went together, nothing may need them for a long time.
void give_memory_back() {
    ::malloc_trim(0);
}

}  // namespace

ServerCore::ServerCore(McpRouterState router_state, ServerOptions server_options, boost::asio::io_context& context)
    : state(std::move(router_state)), options(std::move(server_options)), io(context) {}

bool ServerCore::admit(const std::shared_ptr<Session>& session) {
    std::shared_ptr<Session> victim;
    {
        std::lock_guard lock(mutex_);
        if (draining_) return false;
        // The ended ones are dropped from time to time, not at every connection: a flood of them comes in
        // as fast as this takes them.
        if (sessions_.size() > 2 * open_ + kCompactSlack)
            std::erase_if(sessions_, [](const auto& weak) { return weak.expired(); });
        // Those told to close already made their room.
        if (open_ - closing_ >= options.max_connections) {
            victim = make_room_locked();
            if (!victim) return false;
        }
        sessions_.push_back(session);
        ++open_;
        peak_ = std::max(peak_, open_);
    }
    evict(std::move(victim));
    return true;
}

bool ServerCore::overfull(std::size_t slack) {
    std::lock_guard lock(mutex_);
    return open_ >= options.max_connections + slack;
}

void ServerCore::begin_write_without_token() {
    std::shared_ptr<Session> victim;
    {
        std::lock_guard lock(mutex_);
        ++writers_without_token_;
        const std::size_t share = std::max<std::size_t>(options.max_connections / kWritersShareDivisor, 1);
        if (writers_without_token_ > share) {
            victim = longest_writer_without_token_locked();
            if (victim) ++closing_;
        }
    }
    evict(std::move(victim));
}

void ServerCore::end_write_without_token() {
    std::lock_guard lock(mutex_);
    --writers_without_token_;
}

// Told on its own strand, so it judges its phase as it is then.
void ServerCore::evict(std::shared_ptr<Session> victim) {
    if (!victim) return;
    const auto executor = victim->executor();
    boost::asio::dispatch(executor, [victim = std::move(victim)] { victim->evict(); });
}

void ServerCore::eviction_declined() {
    std::lock_guard lock(mutex_);
    --closing_;
}

void ServerCore::remove(bool evicted) {
    bool after_burst = false;
    {
        std::lock_guard lock(mutex_);
        --open_;
        if (evicted) --closing_;
        if (draining_ && open_ == 0) all_closed->send();
        if (peak_ >= kBurst && open_ <= peak_ / 4) {
            after_burst = true;
            burst_tail_ = true;
            peak_ = open_;
        } else if (burst_tail_ && open_ <= kNearlyIdle) {
            after_burst = true;
            burst_tail_ = false;
            idle_tail_ = open_ > 0;
        } else if (idle_tail_ && open_ == 0) {
            after_burst = true;
            idle_tail_ = false;
        }
    }
    if (after_burst) give_memory_back();
}

std::vector<std::shared_ptr<Session>> ServerCore::begin_drain() {
    std::lock_guard lock(mutex_);
    draining_ = true;
    if (open_ == 0) all_closed->send();
    return live_locked();
}

std::vector<std::shared_ptr<Session>> ServerCore::live() {
    std::lock_guard lock(mutex_);
    return live_locked();
}

std::vector<std::shared_ptr<Session>> ServerCore::live_locked() {
    std::vector<std::shared_ptr<Session>> live;
    for (const auto& weak : sessions_)
        if (auto session = weak.lock()) live.push_back(std::move(session));
    return live;
}

namespace {

// Of the sessions not on their way out already, the one `since` gives the earliest time (none: it does
// not count).
template <typename Since>
std::shared_ptr<Session> earliest(const std::vector<std::weak_ptr<Session>>& sessions, Since since) {
    std::shared_ptr<Session> found;
    Session::Clock::time_point found_since = Session::Clock::time_point::max();
    for (const auto& weak : sessions) {
        auto session = weak.lock();
        if (!session || session->eviction_pending()) continue;
        const std::optional<Session::Clock::time_point> when = since(*session);
        if (!when || *when >= found_since) continue;
        found_since = *when;
        found = std::move(session);
    }
    return found;
}

}  // namespace

// A connection that never showed the token, the one open the longest (the sessions are kept in the order
// they came); only when every other has shown it, the connection that has waited the longest for a
// request. The one chosen is marked, so that it is chosen once, and counted as closing.
std::shared_ptr<Session> ServerCore::make_room_locked() {
    std::shared_ptr<Session> victim;
    for (const auto& weak : sessions_) {
        auto session = weak.lock();
        if (session && !session->shown_token() && !session->eviction_pending()) {
            victim = std::move(session);
            break;
        }
    }
    if (!victim) victim = earliest(sessions_, [](const Session& session) { return session.idle_since(); });
    if (!victim) return nullptr;
    victim->mark_eviction_pending();
    ++closing_;
    return victim;
}

std::shared_ptr<Session> ServerCore::longest_writer_without_token_locked() {
    auto victim = earliest(sessions_, [](const Session& session) -> std::optional<Session::Clock::time_point> {
        if (session.shown_token()) return std::nullopt;
        return session.writing_since();
    });
    if (victim) victim->mark_eviction_pending();
    return victim;
}

}  // namespace qv::mcp

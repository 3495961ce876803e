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
        std::erase_if(sessions_, [](const auto& weak) { return weak.expired(); });
        if (open_ >= options.max_connections) {
            victim = oldest_idle_locked();
            if (!victim) return false;
            victim->mark_eviction_pending();
        }
        sessions_.push_back(session);
        ++open_;
        peak_ = std::max(peak_, open_);
    }
    if (victim) boost::asio::dispatch(victim->executor(), [victim] { victim->evict(); });
    return true;
}

void ServerCore::remove() {
    bool after_burst = false;
    {
        std::lock_guard lock(mutex_);
        --open_;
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

// The session that has waited the longest for a request and is not on its way out already.
std::shared_ptr<Session> ServerCore::oldest_idle_locked() {
    std::shared_ptr<Session> oldest;
    Session::Clock::time_point oldest_since = Session::Clock::time_point::max();
    for (const auto& weak : sessions_) {
        auto session = weak.lock();
        if (!session || session->eviction_pending()) continue;
        const auto since = session->idle_since();
        if (!since || *since >= oldest_since) continue;
        oldest_since = *since;
        oldest = std::move(session);
    }
    return oldest;
}

}  // namespace qv::mcp

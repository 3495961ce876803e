// The person's client while another local program, without the token, floods the MCP server: answers it
// never reads, connections that send one byte, heads that never end. The floods run on threads of their
// own; the person makes a request with the token on a new connection every 3 s, eight times (on
// 127.0.0.1 and [::1] by turns), and keeps a connection of its own on which it calls twice a second,
// twenty times (a lost call is retried on a new connection, as clients do). The tests check that each is
// answered; the flood benchmark, how fast.
#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace qv::test {

// A flood running on threads of its own until it is destroyed. Each thread is given the port and a flag
// that says when to stop.
class Flood {
public:
    using Body = std::function<void(std::uint16_t port, const std::atomic<bool>& stop)>;
    Flood(std::uint16_t port, int threads, const Body& body);
    ~Flood();
    Flood(const Flood&) = delete;
    Flood& operator=(const Flood&) = delete;

private:
    std::atomic<bool> stop_{false};
    std::vector<std::thread> threads_;
};

struct FloodKind {
    const char* name;
    int threads;
    Flood::Body body;
};

// The three floods, each more connections than the server's cap: 300 connections pipelining requests for
// the open OpenAPI document and never reading; two threads opening connections as fast as they can, each
// sending one byte; 300 connections whose head grows by a byte a second and never ends. A connection the
// server has closed is opened again at once.
std::vector<FloodKind> person_floods();

// Each call of the person: whether it was answered (200) within `limit`, and how long it took.
struct PersonCall {
    bool kept_connection;
    bool answered;
    std::chrono::milliseconds took;
};

inline constexpr int kNewConnectionCalls = 8;
inline constexpr int kKeptConnectionCalls = 20;

// The person's calls during `flood` (started a second before them, so that it fills the cap first).
std::vector<PersonCall> serve_person_under(const FloodKind& flood, std::uint16_t port, const std::string& token,
                                           std::chrono::milliseconds limit);

}  // namespace qv::test

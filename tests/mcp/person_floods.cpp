/*
 * Runs floods of connections against a local port while a client with the token times its own
 * pings. A Flood starts its threads on construction, gives each the port and one shared stop flag,
 * and on destruction sets the flag and joins them. `serve_person_under` holds a Flood for its
 * whole run; after a second's head start it calls on fresh connections from one thread and on a
 * kept connection from its own. Both append to one list under a mutex, so the two kinds of call
 * come out mixed, in the order they were recorded.
 */
#include "person_floods.hpp"

#include <memory>
#include <mutex>

#include "raw_http.hpp"

namespace qv::test {

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int kFloodConnections = 300;  // more than the server's cap of 256
constexpr auto kNewConnectionEvery = 3s;
constexpr auto kKeptConnectionEvery = 500ms;

std::string ping_request(std::uint16_t port, const std::string& token, bool keep_alive) {
    const std::string body = R"({"id":7,"method":"ping"})";
    std::string request = "POST /mcp HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                          "\r\nAuthorization: Bearer " + token + "\r\nContent-Type: application/json\r\n";
    if (!keep_alive) request += "Connection: close\r\n";
    return request + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

std::string host_of(std::uint16_t port) {
    return "Host: 127.0.0.1:" + std::to_string(port) + "\r\n";
}

// Keeps `kFloodConnections` connections open, each given what `opening` makes when it opens and what
// `each_turn` makes every `turn`; one the server has closed is opened again at once.
Flood::Body kept_open(std::function<std::string(std::uint16_t)> opening,
                      std::function<std::string(std::uint16_t)> each_turn, std::chrono::milliseconds turn) {
    return [=](std::uint16_t port, const std::atomic<bool>& stop) {
        const std::string first = opening(port);
        const std::string more = each_turn(port);
        std::vector<std::unique_ptr<FloodConnection>> connections(kFloodConnections);
        while (!stop) {
            for (auto& connection : connections) {
                if (stop) break;
                // A full send buffer still counts as success in `offer`, so a connection whose
                // peer has stopped reading stays open. An empty slot, as all are on the first
                // pass, or a failed send falls through to a new connection.
                if (connection && connection->offer(more)) continue;
                connection = std::make_unique<FloodConnection>(port);
                connection->offer(first);
            }
            std::this_thread::sleep_for(turn);
        }
    };
}

std::string openapi_request(std::uint16_t port) {
    return "GET /openapi.json HTTP/1.1\r\n" + host_of(port) + "\r\n";
}

std::chrono::milliseconds since(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
}

}  // namespace

Flood::Flood(std::uint16_t port, int threads, const Body& body) {
    for (int i = 0; i < threads; ++i)
        threads_.emplace_back([this, port, body] { body(port, stop_); });
}

Flood::~Flood() {
    // Set before the joins, which would otherwise wait for loops that never end.
    stop_ = true;
    for (auto& thread : threads_)
        thread.join();
}

std::vector<FloodKind> person_floods() {
    return {
        {"answers nobody reads", 1,
         kept_open(
             [](std::uint16_t port) {
                 // Enough answers to fill the connection's buffers, then one more every turn.
                 std::string pipelined;
                 for (int i = 0; i < 64; ++i)
                     pipelined += openapi_request(port);
                 return pipelined;
             },
             openapi_request, 50ms)},
        {"connections that send one byte", 2,
         [](std::uint16_t port, const std::atomic<bool>& stop) {
             // Each thread keeps its last 400.
             std::vector<std::unique_ptr<FloodConnection>> ring(400);
             for (std::size_t i = 0; !stop; i = (i + 1) % ring.size()) {
                 // Once the ring has gone round, this also closes the connection opened 400 turns
                 // before in the same slot.
                 ring[i] = std::make_unique<FloodConnection>(port);
                 ring[i]->offer("G");
             }
         }},
        {"heads that never end", 1,
         kept_open([](std::uint16_t port) { return "POST /mcp HTTP/1.1\r\n" + host_of(port) + "X-Slow: "; },
                   [](std::uint16_t) { return std::string("x"); }, 1000ms)},
    };
}

std::vector<PersonCall> serve_person_under(const FloodKind& kind, std::uint16_t port, const std::string& token,
                                           std::chrono::milliseconds limit) {
    Flood flood(port, kind.threads, kind.body);
    std::this_thread::sleep_for(1s);
    std::vector<PersonCall> calls;
    std::mutex calls_mutex;
    auto record = [&](bool kept, int status, Clock::time_point start) {
        const auto took = since(start);
        const std::lock_guard lock(calls_mutex);
        // A 200 that came after the limit counts as lost: connecting and sending are timed too,
        // while `read_answer` has the whole limit to itself.
        calls.push_back({kept, status == 200 && took <= limit, took});
    };
    std::thread new_connections([&] {
        const bool v6 = has_ipv6_loopback();
        for (int i = 0; i < kNewConnectionCalls; ++i) {
            const auto start = Clock::now();
            // With IPv6 the odd calls, 1, 3, 5 and 7 of 0 to 7, go to [::1]; without it all eight
            // go to 127.0.0.1.
            RawConnection connection(port, v6 && i % 2 == 1 ? Loopback::V6 : Loopback::V4);
            connection.send(ping_request(port, token, false));
            record(false, connection.read_answer(limit).status, start);
            // Counted from the call's start: a call of 1 s is followed by 2 s of rest, one of 4 s
            // by the next call at once.
            std::this_thread::sleep_until(start + kNewConnectionEvery);
        }
    });
    std::unique_ptr<RawConnection> kept;
    for (int i = 0; i < kKeptConnectionCalls; ++i) {
        const auto start = Clock::now();
        if (!kept) kept = std::make_unique<RawConnection>(port);
        kept->send(ping_request(port, token, true));
        const int status = kept->read_answer(limit).status;
        record(true, status, start);
        // A late answer left on this connection would be read as the answer to the next call.
        if (status != 200) kept.reset();
        std::this_thread::sleep_until(start + kKeptConnectionEvery);
    }
    // The thread uses `calls` and its mutex by reference, so it must end before they go.
    new_connections.join();
    return calls;
}

}  // namespace qv::test

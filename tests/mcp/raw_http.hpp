// Plain HTTP/1.1 over a loopback socket, byte for byte, so the tests see exactly what the server sends
// (and can send what no client library would).
#pragma once
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qv::test {

struct RawAnswer {
    int status = 0;  // 0: no answer came (the connection closed or failed first)
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;

    // The first header of that name (ASCII case ignored).
    std::optional<std::string> header(std::string_view name) const;
};

// A request with Host 127.0.0.1:<port> (unless `headers` names a Host), "Connection: close", the given
// headers and a Content-Length when there is a body.
std::string http_request(std::uint16_t port, std::string_view method, std::string_view target,
                         const std::vector<std::pair<std::string, std::string>>& headers = {},
                         std::optional<std::string_view> body = std::nullopt);

// Sends the bytes on a new connection and reads one answer (until its length is in, or the close).
RawAnswer raw_exchange(std::uint16_t port, std::string_view bytes,
                       std::chrono::milliseconds timeout = std::chrono::seconds(20));

// The loopback address a test socket uses: 127.0.0.1 or [::1].
enum class Loopback { V4, V6 };

// One open connection, for tests that keep it idle, stall half-way or send several requests.
class RawConnection {
public:
    explicit RawConnection(std::uint16_t port, Loopback address = Loopback::V4);
    ~RawConnection();
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    bool connected() const { return fd_ >= 0; }
    void send(std::string_view bytes);
    // The next answer on the connection (an interim one, such as 100, among them); status 0 when it closed
    // first.
    RawAnswer read_answer(std::chrono::milliseconds timeout = std::chrono::seconds(20));
    // Reads at most `bytes` of what the server sent, as a slow reader takes it (kept for read_answer);
    // how many came within `timeout`, 0 once the connection has closed.
    std::size_t take(std::size_t bytes, std::chrono::milliseconds timeout = std::chrono::seconds(5));
    // Whether the server's first bytes of an answer came within `timeout`; they are left unread (the
    // reader takes nothing).
    bool arrived_within(std::chrono::milliseconds timeout);
    // Whether the server closed the connection within `timeout` (reading nothing more).
    bool closed_within(std::chrono::milliseconds timeout);
    // Whether the server closed or reset the connection within `timeout`, leaving what it sent unread.
    bool closed_unread_within(std::chrono::milliseconds timeout);

private:
    int fd_ = -1;
    std::string pending_;  // bytes read past the last answer
};

// Requests for the open OpenAPI document, pipelined on one connection and never read: more answers than
// the connection's buffers hold, so that the server is left writing.
void send_unread_requests(RawConnection& connection, std::uint16_t port);

// A connection of the flood: connected (or not) within a second, then left as the test made it.
class FloodConnection {
public:
    explicit FloodConnection(std::uint16_t port, Loopback address = Loopback::V4);
    ~FloodConnection();
    FloodConnection(const FloodConnection&) = delete;
    FloodConnection& operator=(const FloodConnection&) = delete;

    bool connected() const { return connected_; }
    // As much of `bytes` as the socket takes without waiting; false once the server has closed it (or it
    // never connected).
    bool offer(std::string_view bytes);

private:
    int fd_ = -1;
    bool connected_ = false;
};

// A port that nothing listens on, kept for this process until it ends: a socket stays bound to it (with
// address reuse, not listening), so a server that binds with address reuse can listen there, while no
// other program's outgoing connection, nor another bind to port 0, can take it in between, as they can
// a port that was only bound and let go.
std::uint16_t free_port();

// An answer's length that no loopback connection holds in its buffers while its reader takes nothing,
// as this machine sizes them: a server writing it stays writing until the reader takes some or goes.
std::size_t more_than_buffers_hold();

// A plain listening socket on a port, as another program would hold it (address reuse, as servers bind
// while old connections wait out their close, but no port sharing).
class PortHolder {
public:
    explicit PortHolder(std::uint16_t port, Loopback address = Loopback::V4);
    ~PortHolder();
    PortHolder(const PortHolder&) = delete;
    PortHolder& operator=(const PortHolder&) = delete;
    bool bound() const { return bound_; }

private:
    int fd_ = -1;
    bool bound_ = false;
};

// Whether a server could listen on the port now.
bool port_is_free(std::uint16_t port, Loopback address = Loopback::V4);

// Whether this machine has an IPv6 loopback to listen on.
bool has_ipv6_loopback();

}  // namespace qv::test

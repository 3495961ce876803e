/*
 * Speaks HTTP over plain loopback sockets, so that tests decide each byte sent and see how the
 * answer or the close arrives. `RawConnection::read_answer` alternates between `take_answer`,
 * which parses the bytes in `pending_`, and `read_some`, which adds to them; what lies beyond one
 * answer stays there for the next. `take` and `closed_within` feed the same buffer, so no byte
 * they read is lost. FloodConnection only sends, without waiting for room, and PortHolder binds a
 * port to occupy it or to learn whether it can be had.
 */
#include "raw_http.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <thread>

namespace qv::test {

namespace {

bool iequals(std::string_view a, std::string_view b) {
    // The sizes are compared first because `std::equal` with three iterators reads as many
    // characters of `b` as `a` has. The casts are needed as `tolower` is undefined for a negative
    // char.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

sockaddr_in loopback(std::uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// A socket of the address's family, and the address with `port`, as connect and bind take it.
struct SocketAddress {
    sockaddr_storage storage{};
    socklen_t size = 0;
    int family = AF_INET;
    const sockaddr* get() const { return reinterpret_cast<const sockaddr*>(&storage); }
};

SocketAddress loopback(std::uint16_t port, Loopback which) {
    SocketAddress address;
    if (which == Loopback::V4) {
        const sockaddr_in v4 = loopback(port);
        std::memcpy(&address.storage, &v4, sizeof v4);
        address.size = sizeof v4;
        return address;
    }
    sockaddr_in6 v6{};
    v6.sin6_family = AF_INET6;
    v6.sin6_port = htons(port);
    v6.sin6_addr = in6addr_loopback;
    std::memcpy(&address.storage, &v6, sizeof v6);
    address.size = sizeof v6;
    address.family = AF_INET6;
    return address;
}

enum class Read { Bytes, Closed, TimedOut };

// Reads what has come within the time left into `buffer`.
Read read_some(int fd, std::string& buffer, std::chrono::steady_clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // Less than a millisecond counts as none left: the cast cuts 0.4 ms to 0. A negative time must
    // not reach poll, which would take it as no limit.
    if (left.count() <= 0) return Read::TimedOut;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return Read::TimedOut;
    char chunk[65536];
    const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
    if (n <= 0) return Read::Closed;
    buffer.append(chunk, static_cast<std::size_t>(n));
    return Read::Bytes;
}

// Takes one answer off the front of `buffer` once it is whole; `closed` says no more bytes will come.
std::optional<RawAnswer> take_answer(std::string& buffer, bool closed) {
    const auto end = buffer.find("\r\n\r\n");
    if (end == std::string::npos) return std::nullopt;
    RawAnswer answer;
    std::string_view head(buffer.data(), end);
    const auto first_line = head.find("\r\n");
    const std::string_view status_line = head.substr(0, first_line);
    // `HTTP/1.1 200` is 12 characters, with the code at 9 to 11.
    if (status_line.size() >= 12) answer.status = std::stoi(std::string(status_line.substr(9, 3)));
    std::string_view rest = first_line == std::string_view::npos ? std::string_view() : head.substr(first_line + 2);
    while (!rest.empty()) {
        const auto line_end = rest.find("\r\n");
        const std::string_view line = rest.substr(0, line_end);
        const auto colon = line.find(':');
        if (colon != std::string_view::npos) {
            std::string_view value = line.substr(colon + 1);
            while (!value.empty() && value.front() == ' ')
                value.remove_prefix(1);
            answer.headers.emplace_back(std::string(line.substr(0, colon)), std::string(value));
        }
        // The last line has no CRLF behind it, and `npos` + 2 would wrap round to 1 and go on
        // inside the same line, so the end is set by hand.
        rest = line_end == std::string_view::npos ? std::string_view() : rest.substr(line_end + 2);
    }
    const std::size_t body_start = end + 4;
    if (answer.status / 100 == 1) {  // an interim answer ("100 Continue") never has a body
        buffer.erase(0, body_start);
        return answer;
    }
    std::optional<std::size_t> length;
    if (auto cl = answer.header("Content-Length")) length = std::stoul(*cl);
    // An answer to HEAD has a length but no body: the caller says so by reading it as closed.
    if (length && buffer.size() - body_start < *length && !closed) return std::nullopt;
    // Without a length the body ends only where the connection does.
    if (!length && !closed) return std::nullopt;
    // After a close the body may be shorter than announced: 100 bytes promised and 40 arrived
    // gives 40.
    const std::size_t take = length ? std::min(*length, buffer.size() - body_start) : buffer.size() - body_start;
    answer.body = buffer.substr(body_start, take);
    // Takes off this answer alone; bytes of a following one move to the front for the next call.
    buffer.erase(0, body_start + take);
    return answer;
}

}  // namespace

std::optional<std::string> RawAnswer::header(std::string_view name) const {
    for (const auto& [key, value] : headers)
        if (iequals(key, name)) return value;
    return std::nullopt;
}

std::string http_request(std::uint16_t port, std::string_view method, std::string_view target,
                         const std::vector<std::pair<std::string, std::string>>& headers,
                         std::optional<std::string_view> body) {
    std::string out = std::string(method) + " " + std::string(target) + " HTTP/1.1\r\n";
    const bool has_host =
        std::any_of(headers.begin(), headers.end(), [](const auto& h) { return iequals(h.first, "Host"); });
    // A Host among `headers`, in whatever case, takes the place of this one, so a test can send a
    // wrong one.
    if (!has_host) out += "Host: 127.0.0.1:" + std::to_string(port) + "\r\n";
    for (const auto& [name, value] : headers)
        out += name + ": " + value + "\r\n";
    out += "Connection: close\r\n";
    // An empty body still announces its length of 0; only a missing one leaves the header out.
    if (body) out += "Content-Length: " + std::to_string(body->size()) + "\r\n";
    out += "\r\n";
    if (body) out += *body;
    return out;
}

RawAnswer raw_exchange(std::uint16_t port, std::string_view bytes, std::chrono::milliseconds timeout) {
    RawConnection connection(port);
    // Without this the read would wait out the whole `timeout`, since poll ignores the descriptor
    // -1.
    if (!connection.connected()) return {};
    connection.send(bytes);
    return connection.read_answer(timeout);
}

RawConnection::RawConnection(std::uint16_t port, Loopback which) {
    const SocketAddress address = loopback(port, which);
    fd_ = ::socket(address.family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ >= 0 && ::connect(fd_, address.get(), address.size) != 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

RawConnection::~RawConnection() {
    if (fd_ >= 0) ::close(fd_);
}

void RawConnection::send(std::string_view bytes) {
    while (!bytes.empty() && fd_ >= 0) {
        // MSG_NOSIGNAL turns a peer that has gone into an error here; without it SIGPIPE would by
        // default end the test process. One call may take only a part, so the loop goes on with
        // the rest.
        const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n <= 0) return;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

RawAnswer RawConnection::read_answer(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    bool closed = false;
    for (;;) {
        // Looked at before reading, as an earlier read may have brought this answer along.
        if (auto answer = take_answer(pending_, closed)) return *answer;
        if (closed) return {};
        // A timeout counts as closed too, so the next round parses once more without waiting for
        // missing bytes: an answer with no length, or one to HEAD, is returned with what has come,
        // and half a head gives an empty answer.
        closed = read_some(fd_, pending_, deadline) != Read::Bytes;
    }
}

// Takes at most `bytes` in a single recv, possibly fewer, so a test can read slowly. What it takes
// is kept in `pending_`, where `read_answer` finds it. 0 stands alike for a timeout, a close and
// an error.
std::size_t RawConnection::take(std::size_t bytes, std::chrono::milliseconds timeout) {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(timeout.count())) <= 0) return 0;
    std::string chunk(bytes, '\0');
    const ssize_t n = ::recv(fd_, chunk.data(), chunk.size(), 0);
    if (n <= 0) return 0;
    pending_.append(chunk, 0, static_cast<std::size_t>(n));
    return static_cast<std::size_t>(n);
}

void send_unread_requests(RawConnection& connection, std::uint16_t port) {
    const std::string request = "GET /openapi.json HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n\r\n";
    std::string pipelined;
    for (int i = 0; i < 400; ++i)
        pipelined += request;
    connection.send(pipelined);
}

// Bytes already moved to `pending_` count as arrived. Otherwise one is peeked at, and so left for
// the next read; a close also makes the socket readable, but then recv gives 0 and the result is
// false.
bool RawConnection::arrived_within(std::chrono::milliseconds timeout) {
    if (!pending_.empty()) return true;
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(timeout.count())) <= 0) return false;
    char byte = 0;
    return ::recv(fd_, &byte, 1, MSG_PEEK | MSG_DONTWAIT) == 1;
}

bool RawConnection::closed_unread_within(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        // What the server sent makes the socket readable all along: the close shows in the other events.
        pollfd p{fd_, POLLRDHUP, 0};
        // POLLHUP and POLLERR are reported without being asked for. Nothing is read here, so the
        // unread bytes stay in the socket.
        if (::poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

bool RawConnection::closed_within(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        switch (read_some(fd_, pending_, deadline)) {
            case Read::Bytes:
                // Goes on with the loop, not the switch: what came is kept in `pending_` and the
                // close is looked for behind it.
                continue;
            case Read::Closed:
                return true;
            case Read::TimedOut:
                return false;
        }
    }
}

PortHolder::PortHolder(std::uint16_t port, Loopback which) {
    const SocketAddress address = loopback(port, which);
    fd_ = ::socket(address.family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (which == Loopback::V6) ::setsockopt(fd_, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
    // Listening is what makes the port taken: sockets that are bound with address reuse and do not
    // listen can share one, as `free_port` relies on.
    bound_ = ::bind(fd_, address.get(), address.size) == 0 && ::listen(fd_, 4) == 0;
}

PortHolder::~PortHolder() {
    ::close(fd_);
}

std::size_t more_than_buffers_hold() {
    // The sender's buffer grows at most to the largest the system allows; the reader's stays at its first
    // size until its owner reads.
    const auto value = [](const char* file, int index) {
        std::ifstream in(file);
        std::size_t values[3] = {};
        if (!(in >> values[0] >> values[1] >> values[2])) throw std::runtime_error(std::string("cannot read ") + file);
        return values[index];
    };
    // Each file holds the least, the first and the largest size, hence index 2 for the sender and
    // 1 for the reader. Sizes of 4,194,304 and 131,072 would give 2 * 4,325,376 = 8,650,752 bytes;
    // the doubling leaves a margin.
    return 2 * (value("/proc/sys/net/ipv4/tcp_wmem", 2) + value("/proc/sys/net/ipv4/tcp_rmem", 1));
}

bool port_is_free(std::uint16_t port, Loopback which) {
    // The temporary holder is gone before the caller sees the result, so the port is let go again
    // at once and the answer holds for that moment only.
    return PortHolder(port, which).bound();
}

bool has_ipv6_loopback() {
    // Port 0 lets the kernel pick, so a failure does not come from one port being in use.
    return PortHolder(0, Loopback::V6).bound();
}

FloodConnection::FloodConnection(std::uint16_t port, Loopback which) {
    fd_ = ::socket(which == Loopback::V4 ? AF_INET : AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const timeval second{1, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &second, sizeof second);  // bounds the connect too
    if (which == Loopback::V4) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = ::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    } else {
        sockaddr_in6 address{};
        address.sin6_family = AF_INET6;
        address.sin6_port = htons(port);
        address.sin6_addr = in6addr_loopback;
        connected_ = ::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    }
}

FloodConnection::~FloodConnection() {
    ::close(fd_);
}

bool FloodConnection::offer(std::string_view bytes) {
    if (!connected_) return false;
    if (bytes.empty()) return true;
    const ssize_t sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    // A full buffer or a partly sent text counts as success, and the unsent rest is dropped;
    // another error marks the connection as gone for good, and later offers fail without a send.
    if (sent >= 0 || errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return true;
    connected_ = false;
    return false;
}

std::uint16_t free_port() {
    // Bound with address reuse and never listening: a bind of the server under test (with address reuse)
    // shares the port, a bind to port 0 and the kernel's choice of a port for a connection skip it.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address = loopback(0);
    socklen_t size = sizeof address;
    // Port 0 leaves the choice to the kernel at bind, and `getsockname` then writes the port
    // chosen into `address`.
    if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr*>(&address), size) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0)
        throw std::runtime_error(std::string("no port to test on: ") + std::strerror(errno));
    // Kept open until the process ends: a port let go could be taken before the test is done with it.
    return ntohs(address.sin_port);
}

}  // namespace qv::test

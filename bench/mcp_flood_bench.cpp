// The MCP server under connection floods, in a process of its own limited to the 1,024 descriptors a
// desktop process usually gets, with the C library's allocator as the program has it:
//   - bursts of 2 MiB bodies, 800 connections without the token and 200 with it: the server's resident
//     memory before the burst (the baseline), at its peak, and after the connections have closed
//     (target: what stays is at most 5% of what the burst grew it by);
//   - 3,000 connections that send nothing, a head that never ends or a large body without the token:
//     the time a request with the token then takes (target: well under a second; before, it waited for
//     the 30 s deadlines of the flood);
//   - another local program without the token flooding the server for 25 s with answers it never reads,
//     connections that send one byte, or heads that never end, while the person calls with the token on
//     a new connection every 3 s and on a kept connection twice a second (tests/mcp/person_floods.hpp):
//     the slowest of the new connections' calls (target: all 8 answered within a second) and the kept
//     connection's calls answered (target: at least 19 of 20), in every round.
// Three rounds of each; prints every round and the medians.
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "person_floods.hpp"
#include "support/goals.hpp"
#include "support/idle_mcp_backend.hpp"
#include "support/mcp_server.hpp"
#include "support/median.hpp"
#include "support/wrk.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

const std::string kToken = "qvt_flood0123456789abcdef0123456789abcdef0123456789abcdef012345678";
constexpr rlim_t kProcessFiles = 1024;
constexpr std::size_t kBody = std::size_t{2} << 20;

// The server's side: limited like a desktop process, it says its port on `out` and serves until `in`
// closes.
int serve(int in, int out) {
    const rlimit limit{kProcessFiles, kProcessFiles};
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) return 1;
    auto state = std::make_shared<qv::mcp::McpState>();
    auto port = qv::bench::start_mcp_server(state, std::make_shared<qv::bench::IdleMcpBackend>(), kToken);
    if (!port) {
        std::fprintf(stderr, "the MCP server did not start: %s\n", port.error().c_str());
        return 1;
    }
    const std::string said = std::to_string(*port) + "\n";
    if (::write(out, said.data(), said.size()) < 0) return 1;
    char ignored[16];
    while (::read(in, ignored, sizeof ignored) > 0) {
    }
    qv::mcp::stop_mcp_server(*state);
    return 0;
}

// "<name>: <n> kB" of /proc/<pid>/status, in MiB.
double status_mib(pid_t pid, const std::string& name) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.starts_with(name + ":")) return std::stod(line.substr(name.size() + 1)) / 1024.0;
    return 0;
}

int connect_to(std::uint16_t port, bool blocking) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | (blocking ? 0 : SOCK_NONBLOCK), 0);
    const timeval second{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &second, sizeof second);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    return fd;
}

std::string request(std::uint16_t port, bool with_token, std::size_t body) {
    std::string head = "POST /mcp HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n";
    if (with_token) head += "Authorization: Bearer " + kToken + "\r\n";
    const std::string opening = R"({"id":1,"method":"ping","pad":")";
    const std::string json = opening + std::string(body - opening.size() - 2, 'x') + "\"}";
    return head + "Content-Length: " + std::to_string(json.size()) + "\r\nConnection: close\r\n\r\n" + json;
}

// `count` connections at once, each sending `bytes` and reading until the server closes; at most a minute.
void burst(std::uint16_t port, int count, const std::string& bytes) {
    struct Flow {
        int fd;
        std::size_t sent = 0;
        bool done = false;
    };
    std::vector<Flow> flows;
    for (int i = 0; i < count; ++i)
        flows.push_back({connect_to(port, false)});
    const auto deadline = Clock::now() + std::chrono::minutes(1);
    std::vector<pollfd> polled(flows.size());
    char scratch[64 * 1024];
    for (int left = count; left > 0 && Clock::now() < deadline;) {
        for (std::size_t i = 0; i < flows.size(); ++i)
            polled[i] = {flows[i].done ? -1 : flows[i].fd,
                         static_cast<short>(POLLIN | (flows[i].sent < bytes.size() ? POLLOUT : 0)), 0};
        if (::poll(polled.data(), polled.size(), 1000) <= 0) continue;
        for (std::size_t i = 0; i < flows.size(); ++i) {
            Flow& flow = flows[i];
            if (flow.done || polled[i].revents == 0) continue;
            if ((polled[i].revents & POLLOUT) && flow.sent < bytes.size()) {
                const ssize_t n =
                    ::send(flow.fd, bytes.data() + flow.sent, bytes.size() - flow.sent, MSG_NOSIGNAL | MSG_DONTWAIT);
                if (n > 0) flow.sent += static_cast<std::size_t>(n);
            }
            if (polled[i].revents & (POLLIN | POLLHUP | POLLERR)) {
                const ssize_t n = ::recv(flow.fd, scratch, sizeof scratch, MSG_DONTWAIT);
                if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) {
                    flow.done = true;
                    --left;
                }
            }
        }
    }
    for (const Flow& flow : flows)
        ::close(flow.fd);
}

struct Memory {
    double before;
    double peak;
    double after;
};

Memory measure_burst(pid_t server, std::uint16_t port, int count, bool with_token) {
    const std::string bytes = request(port, with_token, kBody);
    std::this_thread::sleep_for(milliseconds(500));
    std::ofstream("/proc/" + std::to_string(server) + "/clear_refs") << "5";  // the peak starts here
    Memory memory{status_mib(server, "VmRSS"), 0, 0};
    burst(port, count, bytes);
    memory.peak = status_mib(server, "VmHWM");
    std::this_thread::sleep_for(milliseconds(2500));  // refused connections linger up to 2 s
    memory.after = status_mib(server, "VmRSS");
    return memory;
}

// A request with the token on a fresh connection, in milliseconds; -1 when it was not answered in 20 s.
double token_request_ms(std::uint16_t port) {
    const std::string bytes = "GET /mcp HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                              "\r\nAuthorization: Bearer " + kToken + "\r\nConnection: close\r\n\r\n";
    const auto began = Clock::now();
    const int fd = connect_to(port, true);
    const timeval limit{20, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    char answer[16] = {};
    const ssize_t n = ::recv(fd, answer, sizeof answer - 1, 0);
    ::close(fd);
    if (n < 12 || std::string_view(answer, 12) != "HTTP/1.1 405") return -1;
    return std::chrono::duration<double, std::milli>(Clock::now() - began).count();
}

double flooded_request_ms(std::uint16_t port) {
    const std::string host = "Host: 127.0.0.1:" + std::to_string(port) + "\r\n";
    const std::string slow_head = "POST /mcp HTTP/1.1\r\n" + host + "X-Slow: ";
    const std::string large =
        "POST /mcp HTTP/1.1\r\n" + host + "Content-Length: 2097152\r\n\r\n" + std::string(64 * 1024, 'x');
    std::vector<int> flood;
    for (int i = 0; i < 3000; ++i) {
        const int fd = connect_to(port, true);
        if (i % 3 == 1) ::send(fd, slow_head.data(), slow_head.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (i % 6 == 2) ::send(fd, large.data(), large.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        flood.push_back(fd);
    }
    const double took = token_request_ms(port);
    for (const int fd : flood)
        ::close(fd);
    std::this_thread::sleep_for(milliseconds(2500));
    return took;
}

// One round of the person under a flood: the slowest answer on a new connection (a lost call counts as
// the limit), how many of them came within a second, and the kept connection's answers.
struct PersonRound {
    double slowest_new_ms = 0;
    int new_in_time = 0;
    int kept_answered = 0;
};

PersonRound person_round(const qv::test::FloodKind& flood, std::uint16_t port) {
    constexpr milliseconds kLimit{1000};
    PersonRound round;
    for (const auto& call : qv::test::serve_person_under(flood, port, kToken, kLimit)) {
        if (call.kept_connection) {
            round.kept_answered += call.answered ? 1 : 0;
            continue;
        }
        round.new_in_time += call.answered ? 1 : 0;
        round.slowest_new_ms = std::max(round.slowest_new_ms, static_cast<double>(call.took.count()));
    }
    std::this_thread::sleep_for(milliseconds(2500));  // what the flood left open closes
    return round;
}

void print_person(const char* name, const std::vector<PersonRound>& rounds) {
    std::vector<double> slowest;
    bool every_round = true;
    for (const PersonRound& round : rounds) {
        std::printf("  %-32s slowest new connection %7.1f ms, %d/%d within 1 s; kept connection %2d/%d answered\n",
                    name, round.slowest_new_ms, round.new_in_time, qv::test::kNewConnectionCalls, round.kept_answered,
                    qv::test::kKeptConnectionCalls);
        slowest.push_back(round.slowest_new_ms);
        every_round = every_round && round.new_in_time == qv::test::kNewConnectionCalls &&
                      round.kept_answered >= qv::test::kKeptConnectionCalls - 1;
    }
    std::printf("  %-32s median of the slowest: %.1f ms; every round 8/8 within 1 s and >= 19/20 kept: %s\n", name,
                qv::bench::median(slowest), qv::bench::goal(every_round));
}

// What a burst left behind, as a share of what it grew by: (after - before) / (peak - before).
double kept_share(const Memory& m) {
    return m.peak > m.before ? (m.after - m.before) / (m.peak - m.before) : 0;
}

void print_memory(const char* name, const std::vector<Memory>& rounds) {
    std::vector<double> before, peak, after, kept;
    for (const Memory& m : rounds) {
        std::printf("  %-28s before %7.1f MiB   peak %7.1f MiB   after %7.1f MiB   kept %5.1f%% of the growth\n", name,
                    m.before, m.peak, m.after, 100 * kept_share(m));
        before.push_back(m.before);
        peak.push_back(m.peak);
        after.push_back(m.after);
        kept.push_back(kept_share(m));
    }
    using qv::bench::median;
    std::printf("  %-28s median: before %.1f MiB, peak %.1f MiB, after %.1f MiB, kept %.1f%% (target <= 5%%) %s\n",
                name, median(before), median(peak), median(after), 100 * median(kept),
                qv::bench::goal(median(kept) <= 0.05));
}

}  // namespace

int main() {
    // The server's process is made before this one starts any thread.
    int to_server[2];
    int from_server[2];
    if (::pipe2(to_server, O_CLOEXEC) != 0 || ::pipe2(from_server, O_CLOEXEC) != 0) return 1;
    const pid_t server = ::fork();
    if (server == 0) {
        ::close(to_server[1]);
        ::close(from_server[0]);
        ::_exit(serve(to_server[0], from_server[1]));
    }
    ::close(to_server[0]);
    ::close(from_server[1]);
    char said[16] = {};
    if (::read(from_server[0], said, sizeof said - 1) <= 0) return 1;
    const auto port = static_cast<std::uint16_t>(std::stoul(said));

    rlimit own{};
    ::getrlimit(RLIMIT_NOFILE, &own);
    own.rlim_cur = own.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &own);

    // Warm-up: a fresh server's first burst of each kind grows it once (about 1.4 MiB) for good, which
    // is not memory a burst keeps; the measured rounds start from a server that has seen each kind.
    token_request_ms(port);
    measure_burst(server, port, 800, false);
    measure_burst(server, port, 200, true);
    flooded_request_ms(port);
    constexpr int kRounds = 3;
    std::vector<Memory> refused;
    std::vector<Memory> read;
    std::vector<double> flooded;
    for (int round = 0; round < kRounds; ++round) {
        refused.push_back(measure_burst(server, port, 800, false));
        read.push_back(measure_burst(server, port, 200, true));
        flooded.push_back(flooded_request_ms(port));
    }
    std::printf("MCP server in its own process (%lu descriptors), %d rounds (load average %s)\n",
                static_cast<unsigned long>(kProcessFiles), kRounds, qv::bench::load_average().c_str());
    print_memory("800 x 2 MiB without token", refused);
    print_memory("200 x 2 MiB with the token", read);
    for (const double ms : flooded)
        std::printf("  request with the token under 3,000 flood connections: %8.1f ms\n", ms);
    std::printf("  median: %.1f ms\n", qv::bench::median(flooded));
    std::fflush(stdout);

    for (const qv::test::FloodKind& flood : qv::test::person_floods()) {
        std::vector<PersonRound> rounds;
        for (int round = 0; round < kRounds; ++round)
            rounds.push_back(person_round(flood, port));
        print_person(flood.name, rounds);
        std::fflush(stdout);
    }
    std::printf("  (load average %s)\n", qv::bench::load_average().c_str());

    ::close(to_server[1]);
    ::waitpid(server, nullptr, 0);
    return qv::bench::goals_status();
}

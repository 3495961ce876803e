// tools/list on loopback under wrk: our MCP server in the handshake-era form and in the current form
// (the version in _meta, MCP-Protocol-Version and Mcp-Method), against the MCP SDK's own example server
// simpleStatelessStreamableHttp (run unchanged with node from tests/mcp-clients, its output discarded)
// answering the handshake-era form, in one run (fixed threads and connections, the targets loaded in
// turn). Prints each one's rate, p99 latency and answer bytes, and each of our rates over the example's
// (target: at least 5). The example listens on port 3000: the bench checks that it is free first.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/v6_only.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_future.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/async/runtime.hpp"
#include "mcp/lifecycle.hpp"
#include "support/goals.hpp"
#include "support/idle_mcp_backend.hpp"
#include "support/wrk.hpp"

// POSIX leaves the declaration of this variable to the program. It is handed to posix_spawnp so
// that node starts with the bench's own environment.
extern char** environ;

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

// The example is not told this number anywhere, so it has to match the port that server picks
// itself.
constexpr std::uint16_t kExamplePort = 3000;
constexpr const char* kToken = "qvt_bench";

// One kind of request: its body and headers beyond Content-Type and Accept, which every request has.
struct RequestForm {
    const char* name;
    std::string body;
    // May be empty: the example server's form adds no header of its own, while both of ours carry
    // the token.
    std::vector<std::pair<std::string, std::string>> headers;
};

// The Lua script that makes wrk send the form as a POST.
std::string wrk_script(const RequestForm& form) {
    // Lua's long brackets take the JSON body with its quotes unescaped, but a body containing two
    // closing square brackets in a row would end the string early. Header names and values go into
    // ordinary quoted strings, so they must hold no quote or backslash.
    std::string script = "wrk.method = \"POST\"\nwrk.body = [[" + form.body + "]]\n";
    script += "wrk.headers[\"Content-Type\"] = \"application/json\"\n";
    script += "wrk.headers[\"Accept\"] = \"application/json, text/event-stream\"\n";
    for (const auto& [name, value] : form.headers)
        script += "wrk.headers[\"" + name + "\"] = \"" + value + "\"\n";
    return script;
}

// One request on its own connection: the status and the answer's body, or none when nothing answers.
std::optional<std::pair<unsigned, std::string>> post_once(std::uint16_t port, const std::string& target,
                                                          const RequestForm& form) {
    // The Beast and Asio calls used here throw on failure, so a refused connection, a broken write
    // and an unreadable answer all end as an empty result. An HTTP error status does not throw: it
    // comes back with its body for the caller to judge.
    try {
        asio::io_context io;
        beast::tcp_stream stream(io);
        stream.connect(tcp::endpoint(asio::ip::address_v4::loopback(), port));
        http::request<http::string_body> request{http::verb::post, target, 11};
        request.set(http::field::host, "127.0.0.1:" + std::to_string(port));
        request.set(http::field::content_type, "application/json");
        request.set(http::field::accept, "application/json, text/event-stream");
        for (const auto& [name, value] : form.headers)
            request.set(name, value);
        request.body() = form.body;
        // Derives Content-Length from the body, so it must follow the assignment of the body.
        request.prepare_payload();
        http::write(stream, request);
        beast::flat_buffer buffer;
        http::response<http::string_body> response;
        http::read(stream, buffer, response);
        return std::pair{response.result_int(), response.body()};
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Tries to take the port the way a wildcard listener would. With v6_only off the IPv6 socket
// covers IPv4 as well, so a listener on either family makes the bind fail. Each step runs only if
// the ones before it succeeded, and any error counts as not free. The probe closes on return,
// which leaves the port to the example.
bool port_is_free(std::uint16_t port) {
    asio::io_context io;
    beast::error_code error;
    tcp::acceptor probe(io);
    probe.open(tcp::v6(), error);
    if (!error) probe.set_option(asio::ip::v6_only(false), error);
    // Without this, connections of an earlier run still in TIME_WAIT could make the port look
    // taken although nobody listens there.
    if (!error) probe.set_option(tcp::acceptor::reuse_address(true), error);
    if (!error) probe.bind(tcp::endpoint(tcp::v6(), port), error);
    return !error;
}

// Only the connect is tried, with no request sent; the socket closes on return. A refusal sets the
// error instead of throwing, so the caller can simply ask again.
bool accepts_connections(std::uint16_t port) {
    asio::io_context io;
    tcp::socket socket(io);
    beast::error_code error;
    socket.connect(tcp::endpoint(asio::ip::address_v4::loopback(), port), error);
    return !error;
}

// The example server under node, its output sent to /dev/null; its process id, once it accepts
// connections.
std::optional<pid_t> start_example_server() {
    // These actions are carried out in the child before node runs, so the bench's own standard
    // streams stay as they are.
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&files, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    // argv needs writable char pointers, which string literals do not give, so both words live in
    // strings that last through the spawn. The list ends with a null pointer.
    std::string node = "node";
    std::string script = QV_MCP_EXAMPLE_SERVER;
    char* argv[] = {node.data(), script.data(), nullptr};
    pid_t pid = 0;
    // posix_spawnp searches PATH for node and returns an error number directly, 0 meaning success;
    // errno is not the place to look.
    const int spawned = posix_spawnp(&pid, "node", &files, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&files);
    if (spawned != 0) return std::nullopt;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // A successful spawn only means the process exists, not that it listens yet, so the port is
    // tried every 20 ms for up to 30 s.
    while (!accepts_connections(kExamplePort)) {
        int status = 0;
        // With WNOHANG waitpid returns at once: 0 while node runs, its pid once it has exited. A
        // script that fails on start is therefore noticed at the next try instead of after the
        // whole 30 s.
        if (::waitpid(pid, &status, WNOHANG) == pid || std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGTERM);
            ::waitpid(pid, &status, 0);
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // From here the caller owns the process and has to end it with stop_process, as it would
    // otherwise outlive the bench and keep the port.
    return pid;
}

// Asks the process to end and then blocks until it has, which also reaps it. On return its port is
// no longer held by it, so the bench can be run again straight away.
void stop_process(pid_t pid) {
    int status = 0;
    ::kill(pid, SIGTERM);
    ::waitpid(pid, &status, 0);
}

}  // namespace

int main() {
    const std::string tools_list = R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})";
    // Sends the very same body as the example's form, so those two rates compare like with like;
    // only the token header differs.
    const RequestForm legacy{
        "ours, handshake-era form", tools_list, {{"Authorization", std::string("Bearer ") + kToken}}};
    // The protocol version stands both in the body's _meta and in a header, and the method both in
    // the body and in Mcp-Method: change each pair together.
    const RequestForm current{
        "ours, current form",
        R"({"jsonrpc":"2.0","id":1,"method":"tools/list","params":{"_meta":{"io.modelcontextprotocol/protocolVersion":"2026-07-28"}}})",
        {{"Authorization", std::string("Bearer ") + kToken},
         {"MCP-Protocol-Version", "2026-07-28"},
         {"Mcp-Method", "tools/list"}}};
    const RequestForm example{"SDK example server", tools_list, {}};

    // Has to come before the start: accepts_connections cannot tell the example from another
    // program already listening on this port, and the bench would then load the wrong server.
    if (!port_is_free(kExamplePort)) {
        std::fprintf(stderr, "port %u is taken: the SDK's example server listens there; free it and run again\n",
                     kExamplePort);
        return 1;
    }
    const auto example_pid = start_example_server();
    if (!example_pid) {
        std::fprintf(stderr, "the SDK's example server did not start (scripts/deps installs it): %s\n",
                     QV_MCP_EXAMPLE_SERVER);
        return 1;
    }

    auto state = std::make_shared<qv::mcp::McpState>();
    std::uint16_t port = 0;
    {
        // Listens on port 0 just to be given a free number, and closes at the end of the scope so
        // that the MCP server can bind it.
        asio::io_context io;
        tcp::acceptor free(io, tcp::endpoint(asio::ip::address_v4::loopback(), 0));
        port = free.local_endpoint().port();
    }
    qv::mcp::StartContext context{std::make_shared<qv::bench::IdleMcpBackend>(), {"app://main"}};
    auto started = asio::co_spawn(asio::make_strand(qv::async::process_io()),
                                  qv::mcp::apply_mcp_settings(state, context, port, kToken), asio::use_future)
                       .get();
    if (!started) {
        std::fprintf(stderr, "the MCP server did not start: %s\n", started.error().c_str());
        // The example is a separate process that does not end with this one, so each return after
        // its start is preceded by stopping it.
        stop_process(*example_pid);
        return 1;
    }

    // The order matters: the results are later read by index, 0 and 1 for our two forms and 2 for
    // the example. The pointers refer to the forms above, which live until main returns.
    const std::vector<std::pair<const RequestForm*, std::uint16_t>> targets = {
        {&legacy, port}, {&current, port}, {&example, kExamplePort}};
    // The process id in the name keeps the scripts of two runs apart.
    const auto scripts = std::filesystem::temp_directory_path() / ("qv_mcp_list_bench_" + std::to_string(::getpid()));
    std::filesystem::create_directories(scripts);
    std::vector<qv::bench::WrkTarget> loads;
    std::vector<std::size_t> bytes;
    // A failure is noted here rather than returned at once, so that every target gets its check
    // and the servers and scripts are cleaned up in one place.
    int status = 0;
    for (std::size_t i = 0; i < targets.size(); ++i) {
        const auto& [form, target_port] = targets[i];
        // Each form is answered with the tool list once before it is loaded, so wrk counts real answers.
        const auto answer = post_once(target_port, "/mcp", *form);
        // The status alone is not enough, since a JSON-RPC error can also arrive with 200.
        // Searching the text rather than parsing it also works when the answer comes as an event
        // stream, where the JSON follows a data: prefix.
        if (!answer || answer->first != 200 || answer->second.find("\"tools\":[") == std::string::npos) {
            std::fprintf(stderr, "%s did not list its tools: %s\n", form->name,
                         answer ? answer->second.substr(0, 300).c_str() : "no answer");
            status = 1;
        }
        // A size is stored even for a failed check, which keeps this list in step with the
        // targets' indexes.
        bytes.push_back(answer ? answer->second.size() : 0);
        const auto script = scripts / ("form" + std::to_string(i) + ".lua");
        // The temporary stream is closed at the end of this statement, so the script is complete
        // on disk before wrk is started.
        std::ofstream(script) << wrk_script(*form);
        loads.push_back({"http://127.0.0.1:" + std::to_string(target_port) + "/mcp", script.string()});
    }

    const qv::bench::WrkLoad load{.threads = 2, .connections = 32, .seconds = 3, .script = ""};
    // Five rounds of 3 s for each of three targets make about 45 s of load.
    constexpr int kRounds = 5;
    // No load is run when a target failed its check. The clean-up below comes before either result
    // is looked at, so it happens on success and failure alike.
    const auto runs = status == 0 ? qv::bench::run_wrk_rounds(loads, load, kRounds) : std::nullopt;
    qv::mcp::stop_mcp_server(*state);
    stop_process(*example_pid);
    std::filesystem::remove_all(scripts);
    // Tested before the runs, which are also empty in this case; otherwise a failed check would be
    // reported as a failure of wrk.
    if (status != 0) return status;
    if (!runs) {
        std::fprintf(stderr, "wrk failed (scripts/deps installs it)\n");
        return 1;
    }

    std::printf("tools/list: wrk -t2 -c32, %d rounds of 3 s in turn, medians (load average %s)\n", kRounds,
                qv::bench::load_average().c_str());
    for (std::size_t i = 0; i < targets.size(); ++i) {
        const auto& run = (*runs)[i];
        std::printf("%-26s %10.0f requests/s   p99 %8.3f ms   answer %6zu bytes\n", targets[i].first->name,
                    run.requests_per_second, run.p99_ms, bytes[i]);
        // A rate that includes refused answers says nothing about listing tools, so such a run
        // fails the bench, though the remaining figures are still printed.
        if (run.failed_answers > 0) {
            std::fprintf(stderr, "%s: %lld answers outside 2xx under load\n", targets[i].first->name,
                         run.failed_answers);
            status = 1;
        }
    }
    // The example's rate is the divisor for both ratios: 60,000 requests/s of ours against its
    // 10,000 gives 6.0. The goals use the unrounded value, so 4.96 prints as 5.0 and still misses.
    const double base = (*runs)[2].requests_per_second;
    const double earlier_ratio = (*runs)[0].requests_per_second / base;
    const double current_ratio = (*runs)[1].requests_per_second / base;
    std::printf("rate ratio, handshake-era form / example: %.1f   (target >= 5) %s\n", earlier_ratio,
                qv::bench::goal(earlier_ratio >= 5));
    std::printf("rate ratio, current form / example:       %.1f   (target >= 5) %s\n", current_ratio,
                qv::bench::goal(current_ratio >= 5));
    // A failure noted during the run takes precedence; the goals decide the exit status only when
    // there was none.
    return status != 0 ? status : qv::bench::goals_status();
}

// A large Fusion REST read saved to a file: `fusion_rest_get` with `save_to` of a 200 MiB body through POST
// /api/fusion_rest_get on a running MCP server whose backend sends through the Fusion REST client to the
// stand-in of tests/fakes, against libcurl writing the same URL straight to a file, in one run. Rounds
// alternate which side goes first; the ratio is of the medians of each side's wall time per round
// (throughput: tool over libcurl, target >= 0.7). The tool's write ends with an fsync (a saved file
// survives a crash); libcurl followed by an fsync is printed beside it for reference. Then the peak heap
// growth of one read of each (operator new) and its peak resident growth (every allocator, libcurl's
// own buffers too); the stand-in runs in a child process, so its copies of the body count on neither side.
// QV_BENCH_REST_ROUNDS overrides the 5 rounds; QV_BENCH_DIR names the folder the files go to (default /tmp).
#include <curl/curl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_future.hpp>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/async/runtime.hpp"
#include "fakes/fake_oracle.hpp"
#include "mcp/lifecycle.hpp"
#include "mcp/state.hpp"
#include "query/fusion_rest.hpp"
#include "support/goals.hpp"
#include "support/heap_peak.hpp"
#include "support/idle_mcp_backend.hpp"
#include "support/mcp_server.hpp"
#include "support/resident_peak.hpp"
#include "support/wrk.hpp"

namespace {

using Clock = std::chrono::steady_clock;
namespace cn = qv::connections;

constexpr std::size_t kBodyBytes = std::size_t{200} << 20;
constexpr int kDefaultRounds = 5;
const std::string kPath = "/fscmRestApi/resources/11.13.18.05/answers/bytes/" + std::to_string(kBodyBytes);

using qv::bench::median;

cn::Connection connection(const std::string& base_url) {
    cn::Connection c;
    c.id = "rest-bench";
    c.nickname = "DEV";
    c.base_url = base_url;
    c.username = "ADMIN";
    c.password = "Welcome1";
    c.kind = "fusion";
    c.mcp_rest = true;
    return c;
}

// The program's road to the pod: the stored connection and the Fusion REST client.
class RestBackend final : public qv::bench::IdleMcpBackend {
public:
    explicit RestBackend(cn::Connection connection) : connection_(std::move(connection)) {}
    qv::Result<cn::ConnectionList> load_connections() override { return cn::shared_list({connection_}); }
    qv::mcp::Task<qv::query::FusionRestResponse> fusion_rest_request(cn::Connection connection,
                                                                     qv::query::FusionRestRequest request) override {
        co_return qv::query::fusion_rest_call(connection, std::move(request));
    }

private:
    cn::Connection connection_;
};

std::size_t to_string(char* data, std::size_t size, std::size_t count, void* user) {
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

std::size_t to_file(char* data, std::size_t size, std::size_t count, void* user) {
    return std::fwrite(data, size, count, static_cast<FILE*>(user)) * size;
}

// One request with libcurl; the body goes to `file` when given, else to `answer`.
void perform(const std::string& url, curl_slist* headers, const char* post, FILE* file, std::string* answer,
             const char* user = nullptr) {
    CURL* easy = curl_easy_init();
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    if (post) curl_easy_setopt(easy, CURLOPT_POSTFIELDS, post);
    if (user) curl_easy_setopt(easy, CURLOPT_USERPWD, user);
    // The encodings the program's client accepts too, so both sides get the same bytes on the wire.
    curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, file ? &to_file : &to_string);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, file ? static_cast<void*>(file) : static_cast<void*>(answer));
    if (curl_easy_perform(easy) != CURLE_OK) std::abort();
    curl_easy_cleanup(easy);
}

// libcurl straight to a file; with `sync`, the file is also flushed to the disk.
void curl_to_file(const std::string& url, const std::filesystem::path& target, bool sync) {
    curl_slist* headers = curl_slist_append(nullptr, "Accept: application/octet-stream");
    FILE* file = std::fopen(target.c_str(), "wb");
    if (!file) std::abort();
    perform(url, headers, nullptr, file, nullptr, "ADMIN:Welcome1");
    if (sync && (std::fflush(file) != 0 || ::fsync(fileno(file)) != 0)) std::abort();
    std::fclose(file);
    curl_slist_free_all(headers);
}

void tool_to_file(std::uint16_t port, const std::string& token, const std::filesystem::path& target) {
    const std::string auth = "Authorization: Bearer " + token;
    curl_slist* headers = curl_slist_append(nullptr, auth.c_str());
    headers = curl_slist_append(headers, "Content-Type: application/json");
    const std::string call = R"({"connection":"DEV","accept":"application/octet-stream","path":")" + kPath +
                             R"(","save_to":")" + target.string() + "\"}";
    std::string answer;
    perform("http://127.0.0.1:" + std::to_string(port) + "/api/fusion_rest_get", headers, call.c_str(), nullptr,
            &answer);
    curl_slist_free_all(headers);
    if (answer.find(R"("sizeBytes":)" + std::to_string(kBodyBytes)) == std::string::npos) {
        std::fprintf(stderr, "the tool answered %s\n", answer.substr(0, 300).c_str());
        std::abort();
    }
}

// Forks the stand-in into a child process (before this one starts any thread) and gives its base URL.
std::string start_stand_in(pid_t& child) {
    int pipe_ends[2];
    if (::pipe(pipe_ends) != 0) std::abort();
    child = ::fork();
    if (child == 0) {
        ::close(pipe_ends[0]);
        qv::fakes::FakeOracle fake;
        const std::string url = fake.base_url() + "\n";
        if (::write(pipe_ends[1], url.data(), url.size()) != static_cast<ssize_t>(url.size())) std::_Exit(1);
        ::close(pipe_ends[1]);
        for (;;)
            ::pause();  // until the parent ends it
    }
    ::close(pipe_ends[1]);
    std::string url;
    char c = 0;
    while (::read(pipe_ends[0], &c, 1) == 1 && c != '\n')
        url += c;
    ::close(pipe_ends[0]);
    if (url.empty()) std::abort();
    return url;
}

}  // namespace

int main() {
    pid_t stand_in = 0;
    const std::string base_url = start_stand_in(stand_in);
    curl_global_init(CURL_GLOBAL_DEFAULT);
    const char* rounds_text = std::getenv("QV_BENCH_REST_ROUNDS");
    const int rounds = rounds_text ? std::max(1, std::atoi(rounds_text)) : kDefaultRounds;
    const char* dir_text = std::getenv("QV_BENCH_DIR");
    const std::filesystem::path dir = std::filesystem::path(dir_text ? dir_text : "/tmp") / "qv-rest-save-bench";
    std::filesystem::create_directories(dir);

    const auto conn = connection(base_url);
    qv::query::FusionRestRequest read;
    read.path = kPath;
    const std::string url = qv::query::fusion_rest_url(*qv::url::read_base_url(conn.base_url), read);

    const std::string token = "qvt_bench";
    auto state = std::make_shared<qv::mcp::McpState>();
    qv::mcp::set_connection_status(*state->shared, conn.id, "connected");
    const auto started = qv::bench::start_mcp_server(state, std::make_shared<RestBackend>(conn), token);
    if (!started) {
        std::fprintf(stderr, "the MCP server did not start: %s\n", started.error().c_str());
        ::kill(stand_in, SIGTERM);
        return 1;
    }
    const std::uint16_t port = *started;

    const auto tool_file = dir / "tool.bin";
    const auto curl_file = dir / "curl.bin";
    const auto size_of = [](const std::filesystem::path& p) { return std::filesystem::file_size(p); };
    std::vector<double> tool_wall, curl_wall, synced_wall;
    for (int round = 0; round < rounds; ++round) {
        const auto timed = [](auto&& fn) {
            const auto w0 = Clock::now();
            fn();
            return std::chrono::duration<double>(Clock::now() - w0).count();
        };
        const auto tool = [&] { tool_wall.push_back(timed([&] { tool_to_file(port, token, tool_file); })); };
        const auto curl = [&] { curl_wall.push_back(timed([&] { curl_to_file(url, curl_file, false); })); };
        if (round % 2 == 0) {
            tool();
            curl();
        } else {
            curl();
            tool();
        }
        if (size_of(tool_file) != kBodyBytes || size_of(curl_file) != kBodyBytes) std::abort();
        std::filesystem::remove(curl_file);
        synced_wall.push_back(timed([&] { curl_to_file(url, curl_file, true); }));
        std::filesystem::remove(tool_file);
        std::filesystem::remove(curl_file);
    }
    const std::size_t tool_heap = qv::bench::peak_growth([&] { tool_to_file(port, token, tool_file); });
    const std::size_t curl_heap = qv::bench::peak_growth([&] { curl_to_file(url, curl_file, false); });
    const std::size_t tool_resident = qv::bench::resident_peak_growth([&] { tool_to_file(port, token, tool_file); });
    const std::size_t curl_resident = qv::bench::resident_peak_growth([&] { curl_to_file(url, curl_file, false); });
    std::filesystem::remove_all(dir);

    const auto mib_per_s = [](double seconds) { return static_cast<double>(kBodyBytes) / (1 << 20) / seconds; };
    std::printf("a 200 MiB body saved to a file, %d rounds (median per round; load average %s)\n", rounds,
                qv::bench::load_average().c_str());
    std::printf("  POST /api/fusion_rest_get, save_to: %8.1f ms  %7.1f MiB/s\n", median(tool_wall) * 1e3,
                mib_per_s(median(tool_wall)));
    std::printf("  libcurl to a file:                  %8.1f ms  %7.1f MiB/s\n", median(curl_wall) * 1e3,
                mib_per_s(median(curl_wall)));
    std::printf("  libcurl to a file, then fsync:      %8.1f ms  %7.1f MiB/s (reference)\n", median(synced_wall) * 1e3,
                mib_per_s(median(synced_wall)));
    std::printf("peak heap growth of one read (the stand-in runs apart): tool %.1f MiB, libcurl %.1f MiB\n",
                static_cast<double>(tool_heap) / (1 << 20), static_cast<double>(curl_heap) / (1 << 20));
    std::printf("peak resident growth of one read (all allocators):      tool %.1f MiB, libcurl %.1f MiB\n",
                static_cast<double>(tool_resident) / (1 << 20), static_cast<double>(curl_resident) / (1 << 20));
    const double ratio = median(curl_wall) / median(tool_wall);
    std::printf("throughput ratio (tool / libcurl): %.2f   (target >= 0.70) %s\n", ratio,
                qv::bench::goal(ratio >= 0.7));
    qv::mcp::stop_mcp_server(*state);
    curl_global_cleanup();
    ::kill(stand_in, SIGTERM);
    ::waitpid(stand_in, nullptr, 0);
    return qv::bench::goals_status();
}

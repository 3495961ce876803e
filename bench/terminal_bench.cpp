// The terminal's output road: `cat` of a 256 MiB file inside the shell, its bytes counted as they arrive
// as output events at an in-process page stand-in, against a plain loop draining the same kind of
// terminal running the same shell and command, in the same run (paired rounds, wall time, median of the
// ratios). Then the same output to a page that takes only 10 MiB/s: the peak heap growth while the
// reader waits for the page shows that the output does not pile up in memory.
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "files/states.hpp"
#include "files/terminal_session.hpp"
#include "files/terminal_shell.hpp"
#include "platform/pty.hpp"
#include "support/goals.hpp"
#include "support/heap_peak.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
namespace files = qv::files;
namespace platform = qv::platform;

constexpr std::size_t kFileBytes = std::size_t{256} << 20;
constexpr double kSlowPageBytesPerSecond = 10.0 * (1 << 20);
constexpr std::size_t kSlowRunBytes = std::size_t{48} << 20;  // enough to fill every buffer many times over

// The decoded size of a payload "\"<base64>\"".
std::size_t decoded_size(const std::string& payload) {
    const std::size_t text = payload.size() - 2;
    std::size_t padding = 0;
    if (text >= 1 && payload[payload.size() - 2] == '=') ++padding;
    if (text >= 2 && payload[payload.size() - 3] == '=') ++padding;
    return text / 4 * 3 - padding;
}

// A page stand-in: counts the bytes of every output event; when slowed, holds the events (as the main
// loop would) and lets them go at a fixed rate, reporting the held ones as pending.
class CountingPage {
public:
    explicit CountingPage(double bytes_per_second = 0) : rate_(bytes_per_second) {
        if (rate_ > 0) drainer_ = std::thread([this] { drain(); });
    }
    ~CountingPage() {
        {
            std::lock_guard lock(mutex_);
            closing_ = true;
        }
        changed_.notify_all();
        if (drainer_.joinable()) drainer_.join();
    }

    files::TerminalEvents events() {
        return {[this](std::string_view name, std::string payload) { return take(name, std::move(payload)); },
                [this](std::size_t limit, std::chrono::milliseconds timeout) {
                    std::unique_lock lock(mutex_);
                    return changed_.wait_for(lock, timeout, [&] { return held_.size() <= limit; });
                }};
    }

    bool wait_until_bytes(std::size_t bytes, std::chrono::seconds timeout) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] { return delivered_ >= bytes || exited_; });
    }
    bool wait_for_exit(std::chrono::seconds timeout) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] { return exited_; });
    }
    std::size_t delivered() {
        std::lock_guard lock(mutex_);
        return delivered_;
    }

private:
    qv::Status take(std::string_view name, std::string payload) {
        std::lock_guard lock(mutex_);
        if (name == files::kTerminalExitEvent) {
            exited_ = true;
        } else if (rate_ > 0) {
            held_.push_back(std::move(payload));
        } else {
            delivered_ += decoded_size(payload);
        }
        changed_.notify_all();
        return {};
    }

    void drain() {
        const auto start = Clock::now();
        std::size_t drained = 0;
        std::unique_lock lock(mutex_);
        while (!closing_) {
            changed_.wait_for(lock, 5ms, [&] { return closing_ || !held_.empty(); });
            if (held_.empty()) continue;
            const std::string payload = std::move(held_.front());
            held_.pop_front();
            drained += decoded_size(payload);
            delivered_ = drained;
            changed_.notify_all();
            const auto due = start + std::chrono::duration<double>(static_cast<double>(drained) / rate_);
            lock.unlock();
            std::this_thread::sleep_until(due);
            lock.lock();
        }
    }

    double rate_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::string> held_;
    std::size_t delivered_ = 0;
    bool exited_ = false;
    bool closing_ = false;
    std::thread drainer_;
};

std::string cat_command(const fs::path& file) {
    return "cat '" + file.string() + "'; exit\n";
}

// Our road: the session and its events, until the exit event. Seconds, and the bytes counted.
std::pair<double, std::size_t> through_session(const fs::path& file) {
    CountingPage page;
    files::TerminalState state;
    const auto start = Clock::now();
    if (!files::terminal_spawn(state, page.events(), 120, 40) || !files::terminal_write(state, cat_command(file)))
        return {0, 0};
    const bool exited = page.wait_for_exit(600s);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    files::kill_terminal_session(state);
    return {exited ? seconds : 0, page.delivered()};
}

// The baseline: the same shell and command in a terminal of the same size, drained by a plain loop.
std::pair<double, std::size_t> through_raw_loop(const fs::path& file) {
    const auto start = Clock::now();
    auto pair = platform::open_pty({120, 40});
    if (!pair) return {0, 0};
    auto process = platform::start_in_pty(std::move(*pair), files::terminal_command());
    if (!process) return {0, 0};
    const std::string command = cat_command(file);
    if (::write(process->master.get(), command.data(), command.size()) != static_cast<ssize_t>(command.size()))
        return {0, 0};
    std::array<char, files::kTerminalReadSize> buffer;
    std::size_t total = 0;
    for (;;) {
        pollfd fd{process->master.get(), POLLIN, 0};
        ::poll(&fd, 1, -1);
        const ssize_t n = ::read(process->master.get(), buffer.data(), buffer.size());
        if (n > 0) {
            total += static_cast<std::size_t>(n);
        } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            continue;
        } else {
            break;
        }
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    platform::end_pty_session(*process);
    return {seconds, total};
}

}  // namespace

int main() {
    ::setenv("SHELL", "/bin/sh", 1);
    ::setenv("PS1", "$ ", 1);
    ::unsetenv("ENV");
    const fs::path file = fs::temp_directory_path() / ("qv-terminal-bench-" + std::to_string(::getpid()));
    {
        std::ofstream out(file, std::ios::binary);
        const std::string line = std::string(79, 'x') + "\n";
        for (std::size_t written = 0; written < kFileBytes; written += line.size())
            out << line;
    }

    constexpr int kRounds = 5;
    std::vector<double> ratios;
    std::printf("cat of %zu MiB in the shell: bytes as output events vs a raw loop on the same terminal\n",
                kFileBytes >> 20);
    for (int round = 0; round < kRounds; ++round) {
        const auto [ours, ours_bytes] = through_session(file);
        const auto [raw, raw_bytes] = through_raw_loop(file);
        if (ours <= 0 || raw <= 0 || ours_bytes < kFileBytes || raw_bytes < kFileBytes) {
            std::printf("round %d failed (%zu and %zu bytes)\n", round, ours_bytes, raw_bytes);
            fs::remove(file);
            return 1;
        }
        const double ratio = (static_cast<double>(ours_bytes) / ours) / (static_cast<double>(raw_bytes) / raw);
        ratios.push_back(ratio);
        std::printf("  round %d: events %.0f MiB/s, raw loop %.0f MiB/s, ratio %.2f\n", round,
                    static_cast<double>(ours_bytes) / ours / (1 << 20),
                    static_cast<double>(raw_bytes) / raw / (1 << 20), ratio);
    }
    std::sort(ratios.begin(), ratios.end());
    std::printf("throughput ratio (median of %d): %.2f (target >= 0.80) %s\n", kRounds, ratios[kRounds / 2],
                qv::bench::goal(ratios[kRounds / 2] >= 0.8));

    // A page that keeps up with only 10 MiB/s: the reader waits, so the heap stays small.
    std::size_t delivered = 0;
    const std::size_t peak = qv::bench::peak_growth([&] {
        CountingPage page(kSlowPageBytesPerSecond);
        files::TerminalState state;
        if (files::terminal_spawn(state, page.events(), 120, 40) && files::terminal_write(state, cat_command(file)))
            page.wait_until_bytes(kSlowRunBytes, 60s);
        delivered = page.delivered();
        files::kill_terminal_session(state);
    });
    const double peak_mib = static_cast<double>(peak) / (1 << 20);
    std::printf("page at 10 MiB/s: %zu MiB delivered, peak heap growth %.2f MiB (target <= 32) %s\n", delivered >> 20,
                peak_mib, qv::bench::goal(peak_mib <= 32));
    fs::remove(file);
    return delivered >= kSlowRunBytes ? qv::bench::goals_status() : 1;
}

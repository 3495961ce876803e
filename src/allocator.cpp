// allocator.cpp — the program's allocator policy, in every program that links it (the program and the
// benchmarks, which run its code as it runs): jemalloc, linked in place of the C library's malloc, keeps
// the memory it is given while the program works, and a thread of this file hands back what it holds
// free once the program has been quiet for a while.
//
// Chosen by measurement (bench/allocator_candidates.sh: a large ORDS page, a runReport answer and a tool
// answer on a worker thread, and the memory kept after them). On the machines this runs on every page
// fault is dear: memory handed back and touched again costs more than the work on it. The C library's
// malloc maps every block from 32 MiB afresh whatever its settings, and jemalloc's decay hands pages
// back while the program is still busy with them; both made a large ORDS page several times slower.
// Kept without limit, tens of MiB stayed with the program after a large answer.
//   - dirty_decay_ms/muzzy_decay_ms -1: freed pages are kept for reuse; nothing is handed back by time.
//   - The quiet trim: twice a second the thread reads jemalloc's counters; when the memory in use has
//     stayed within 1 MiB and hardly a large block (from 16 KiB) was taken, for 5 seconds, while more
//     than 8 MiB are resident beyond it, every arena's free pages go back to the system. Work that takes
//     and frees the same large blocks over and over is not quiet, however steady its total.
#include <jemalloc/jemalloc.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>

extern "C" {
// jemalloc's compile-time settings, looked up by this name at its first allocation.
extern const char* malloc_conf;
const char* malloc_conf = "dirty_decay_ms:-1,muzzy_decay_ms:-1";
}

namespace {

constexpr auto kLook = std::chrono::milliseconds(500);
constexpr int kQuietLooks = 10;
constexpr std::size_t kSteady = std::size_t{1} << 20;
constexpr std::size_t kWorthPurging = std::size_t{8} << 20;
constexpr std::uint64_t kFewLargeBlocks = 16;  // per look

template <class T>
T counter(const char* name) {
    T value = 0;
    std::size_t size = sizeof value;
    return mallctl(name, &value, &size, nullptr, 0) == 0 ? value : 0;
}

void purge_when_quiet() {
    const std::string all = std::to_string(MALLCTL_ARENAS_ALL);
    const std::string purge = "arena." + all + ".purge";
    const std::string large_blocks = "stats.arenas." + all + ".large.nmalloc";
    std::size_t settled = 0;
    std::uint64_t blocks_before = 0;
    int quiet = 0;
    for (;;) {
        std::this_thread::sleep_for(kLook);
        std::uint64_t epoch = 1;
        mallctl("epoch", nullptr, nullptr, &epoch, sizeof epoch);  // refreshes the counters
        const auto in_use = counter<std::size_t>("stats.allocated");
        const auto resident = counter<std::size_t>("stats.resident");
        const auto blocks = counter<std::uint64_t>(large_blocks.c_str());
        const std::size_t change = in_use > settled ? in_use - settled : settled - in_use;
        const bool busy = blocks - blocks_before > kFewLargeBlocks;
        blocks_before = blocks;
        if (change > kSteady || busy) {
            settled = in_use;
            quiet = 0;
            continue;
        }
        if (++quiet < kQuietLooks || resident < in_use + kWorthPurging) continue;
        mallctl(purge.c_str(), nullptr, nullptr, nullptr, 0);
        quiet = 0;
    }
}

struct QuietTrim {
    QuietTrim() { std::thread(purge_when_quiet).detach(); }
};

const QuietTrim quiet_trim;

}  // namespace

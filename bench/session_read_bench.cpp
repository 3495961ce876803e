// The session reader (session.json as a start reads it, with the notes of what forgiving fields did not
// take) on two files full of forgiven values, against a file of the same size with none, at sizes from
// 64 KiB to 2 MiB: one tab whose `params` holds only numbers (each one an element left out), and many
// tabs whose `unread` is "yes" (each one taken as true). Each note once placed itself by counting lines
// from the file's first byte, so such a file cost the square of its length.
// Prints the time of each at each size, each over the clean file's (what the notes cost: a number of a few
// bytes gives a note of a hundred), and its time per MiB over that at 64 KiB (goal: at most 2x: the reader
// is linear in the file's length; the square gives 32x at 2 MiB). Times are the thread's CPU time, the two
// sides of each ratio read one after the other in each round, so that a change of load falls on both
// alike; each figure is the median of the rounds.
// The allocator runs with the program's own settings: what the notes' memory costs is part of a start.
// An optional argument caps the largest size in KiB (a quadratic reader takes minutes at 2 MiB).
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/json/json.hpp"
#include "support/goals.hpp"
#include "support/median.hpp"
#include "support/paired.hpp"
#include "workspace/session.hpp"

namespace {

constexpr std::size_t kKiB = 1024;
constexpr std::size_t kSizes[] = {64 * kKiB, 128 * kKiB, 256 * kKiB, 512 * kKiB, 1024 * kKiB, 2048 * kKiB};
constexpr std::size_t kRoundBytes = 2048 * kKiB;  // what one round reads of each file, whatever the size
constexpr int kRounds = 11;

// A session file as the program writes it (two-space layout) around `tabs`, the tabs' text.
std::string session_around(const std::string& tabs) {
    return "{\n  \"tabs\": [\n" + tabs +
           "\n  ],\n  \"activeTabId\": \"tab-0\",\n  \"layout\": {\n    \"main\": \"[30,70]\"\n  },\n"
           "  \"sidebarOpen\": true\n}";
}

// `head`, then `piece(n)` for n = 0, 1, 2, … joined by `joint`, then `tail`, inside a session file of at most
// `size` bytes.
template <class Piece>
std::string session_of(std::size_t size, const std::string& head, const std::string& joint, Piece piece,
                       const std::string& tail) {
    const std::size_t room = size - session_around(head + tail).size();
    std::string pieces;
    for (std::size_t n = 0;; ++n) {
        const std::string next = (n ? joint : "") + piece(n);
        if (pieces.size() + next.size() > room) break;
        pieces += next;
    }
    return session_around(head + pieces + tail);
}

// Tabs "tab-<n>" with `unread` written as `unread`, as many as `size` bytes hold.
std::string tabs_with_unread(std::size_t size, const char* unread) {
    return session_of(
        size, "", ",\n",
        [&](std::size_t n) {
            return "    {\n      \"id\": \"tab-" + std::to_string(n) + "\",\n      \"title\": \"Query " +
                   std::to_string(n) + "\",\n      \"dirty\": false,\n      \"unread\": " + unread + "\n    }";
        },
        "");
}

// One tab whose `params` holds the numbers 0, 1, 2, … up to `size` bytes.
std::string params_of_numbers(std::size_t size) {
    return session_of(
        size, "    {\n      \"id\": \"tab-0\",\n      \"title\": \"Query\",\n      \"params\": [\n", ",\n",
        [](std::size_t n) { return "        " + std::to_string(n); }, "\n      ]\n    }");
}

struct Shape {
    const char* name;
    std::string (*make)(std::size_t size);
};

// The clean file first: the baseline of the ratios.
const Shape kShapes[] = {
    {"clean", [](std::size_t size) { return tabs_with_unread(size, "true"); }},
    {"params of numbers", params_of_numbers},
    {"unread \"yes\"", [](std::size_t size) { return tabs_with_unread(size, "\"yes\""); }},
};
constexpr std::size_t kShapeCount = std::size(kShapes);

// Seconds per read of `text`, as a start reads session.json (the notes kept), over `times` reads. Each read
// starts from a heap handed back to the kernel, as a start's does: a heap kept warm from an earlier read
// makes small files look cheaper than large ones by what the allocator's trim threshold happens to be.
double read(const std::string& text, std::size_t times) {
    double seconds = 0;
    for (std::size_t i = 0; i < times; ++i) {
        malloc_trim(0);
        const double start = qv::bench::thread_seconds();
        {
            std::vector<std::string> notes;
            auto session = qv::json::parse_text<qv::workspace::Session>(text, &notes);
            benchmark::DoNotOptimize(session);
            benchmark::DoNotOptimize(notes);
        }
        seconds += qv::bench::thread_seconds() - start;
    }
    return seconds / static_cast<double>(times);
}

// The median over `kRounds` rounds of what `round` gives.
template <class Round>
double median_of_rounds(Round round) {
    std::vector<double> values;
    for (int i = 0; i < kRounds; ++i)
        values.push_back(round());
    return qv::bench::median(values);
}

}  // namespace

int main(int argc, char** argv) {
    const std::size_t largest = argc > 1 ? std::strtoull(argv[1], nullptr, 10) * kKiB : kSizes[std::size(kSizes) - 1];
    std::printf("session.json read with its notes (thread CPU time, median of %d paired rounds)\n", kRounds);
    std::string smallest[kShapeCount];
    for (std::size_t s = 0; s < kShapeCount; ++s)
        smallest[s] = kShapes[s].make(kSizes[0]);
    for (const std::size_t size : kSizes) {
        if (size > largest) break;
        std::string texts[kShapeCount];
        for (std::size_t s = 0; s < kShapeCount; ++s) {
            texts[s] = kShapes[s].make(size);
            std::vector<std::string> notes;
            if (auto read = qv::json::parse_text<qv::workspace::Session>(texts[s], &notes); !read) {
                std::printf("%s at %zu KiB does not read: %s\n", kShapes[s].name, size / kKiB, read.error().c_str());
                return 1;
            }
            const std::size_t times = std::max<std::size_t>(1, kRoundBytes / size);
            const std::size_t smallest_times = kRoundBytes / kSizes[0];
            std::vector<double> seconds;
            // Time per MiB at this size over that at the smallest, both read in each round.
            const double growth = median_of_rounds([&] {
                seconds.push_back(read(texts[s], times));
                return seconds.back() / static_cast<double>(size) /
                       (read(smallest[s], smallest_times) / static_cast<double>(kSizes[0]));
            });
            std::printf("%5zu KiB %-18s %9.2f ms, %6zu notes", size / kKiB, kShapes[s].name,
                        qv::bench::median(seconds) * 1e3, notes.size());
            if (s > 0) {
                const double over_clean =
                    median_of_rounds([&] { return read(texts[s], times) / read(texts[0], times); });
                std::printf(", over clean %5.1fx", over_clean);
            }
            std::printf(", time per MiB over %zu KiB's %.2fx (goal <= 2x) %s\n", kSizes[0] / kKiB, growth,
                        qv::bench::goal(growth <= 2));
        }
    }
    return qv::bench::goals_status();
}

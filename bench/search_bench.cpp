// The file-name index over a generated tree of 1,000,000 items on disk (about 190,000 folders, some
// non-ASCII names), each figure against a baseline measured in the same run:
//   - the build up to its final batch, against `find` over the same tree;
//   - queries of 1 to 3 tokens with limit 200 (median and p99), against a plain substring scan of the
//     same lower-case paths for the first token;
//   - the index's RSS growth, against the raw bytes of its relative paths (an item is kept as its name
//     and its folder, so the index is much smaller than the paths it answers with);
//   - a report of 1,000 changed folders, against a full rebuild; and one changed folder.
// The tree is made once (QV_BENCH_TREE, default /tmp/qv-bench-search-tree) and reused; the cache is warm
// after the first round. Wall-clock times; rounds are paired so load changes fall on both sides.
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "files/search_query.hpp"
#include "files/search_update.hpp"
#include "files/states.hpp"
#include "support/goals.hpp"
#include "support/median.hpp"

using qv::bench::median;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kFolders = 190'000;
constexpr int kItems = 1'000'000;

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())))];
}

std::string random_name(std::mt19937& rng, bool folder) {
    static const char* words[] = {"main",   "util",   "src",     "index",   "test",   "config", "data",
                                  "model",  "view",   "report",  "query",   "lib",    "core",   "app",
                                  "build",  "docs",   "page",    "invoice", "ledger", "résumé", "Übersicht",
                                  "ΣΥΝΟΨΗ", "日本語", "Payroll", "Export"};
    static const char* exts[] = {".cpp", ".hpp", ".ts", ".md", ".json", ".sql", ".txt", ".xml", ".png", ".rs"};
    std::uniform_int_distribution<int> word(0, 24), parts(1, 3), ext(0, 9), number(0, 999);
    std::string name;
    const int n = parts(rng);
    for (int i = 0; i < n; ++i) {
        if (i) name += rng() % 2 ? "_" : "-";
        name += words[rng() % 100 < 92 ? word(rng) % 20 : word(rng)];
    }
    name += std::to_string(number(rng));
    if (!folder) name += exts[ext(rng)];
    return name;
}

// Makes the tree unless a complete one is there. Folders hang below a random earlier folder, so depths
// follow a random recursive tree; files fall into random folders.
void make_tree(const fs::path& root) {
    if (fs::exists(root / ".complete")) return;
    std::printf("generating %s ...\n", root.c_str());
    std::fflush(stdout);
    fs::remove_all(root);
    fs::create_directories(root);
    std::mt19937 rng(7);
    std::vector<fs::path> folders{root};
    folders.reserve(kFolders + 1);
    for (int i = 0; i < kFolders; ++i) {
        const std::size_t low = folders.size() > 64 ? folders.size() / 64 : 0;
        const fs::path& parent = folders[low + rng() % (folders.size() - low)];
        fs::path folder = parent / random_name(rng, true);
        if (!fs::create_directory(folder)) continue;
        folders.push_back(std::move(folder));
    }
    const int files = kItems - static_cast<int>(folders.size() - 1);
    for (int i = 0; i < files; ++i) {
        const fs::path file = folders[rng() % folders.size()] / random_name(rng, false);
        std::ofstream(file).put('\n');
    }
    std::ofstream(root / ".complete");  // counted among the items too
}

std::size_t rss_bytes() {
    std::ifstream statm("/proc/self/statm");
    std::size_t size = 0, resident = 0;
    statm >> size >> resident;
    return resident * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

double time_find(const fs::path& root) {
    const auto start = Clock::now();
    const std::string command = "find '" + root.string() + "' > /dev/null";
    if (std::system(command.c_str()) != 0) std::printf("find failed\n");
    return seconds_since(start);
}

// Starts an index for `root` and waits for its final batch.
double time_build(qv::files::SearchState& state, const std::string& root) {
    const auto start = Clock::now();
    {
        std::lock_guard lock(state.mutex);
        qv::files::drop_search_index(state.index);
        qv::files::start_search_index(state, root);
    }
    for (;;) {
        {
            std::lock_guard lock(state.mutex);
            if (!state.index->building) break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));  // little next to a build of seconds
    }
    return seconds_since(start);
}

}  // namespace

int main() {
    const char* given = std::getenv("QV_BENCH_TREE");
    const fs::path root = given ? given : "/tmp/qv-bench-search-tree";
    make_tree(root);
    auto state = std::make_shared<qv::files::SearchState>();
    time_find(root);  // warm the cache

    // ---- the build, against find ----------------------------------------------------------------------
    std::vector<double> build_ratios, builds;
    for (int round = 0; round < 3; ++round) {
        const double ours = time_build(*state, root.string());
        const double find = time_find(root);
        builds.push_back(ours);
        build_ratios.push_back(ours / find);
    }
    std::size_t entries = 0, path_bytes = 0;
    std::vector<std::string> lower_paths;
    std::vector<std::string> folders;
    {
        std::lock_guard lock(state->mutex);
        const auto& list = state->index->entries;
        entries = list.size();
        for (std::size_t i = 0; i < list.size(); ++i) {
            const std::string path = list.path(i);
            path_bytes += path.size();
            lower_paths.push_back(list.lower(i));
            if (list[i].is_dir) folders.push_back(root.string() + "/" + path);
        }
    }
    std::printf("index of %zu entries (%zu folders)\n", entries, folders.size());
    std::printf("build up to the final batch: median %.3f s; over find in the same round: %.2fx (target <= 1.0) %s\n",
                median(builds), median(build_ratios), qv::bench::goal(median(build_ratios) <= 1.0));

    // ---- queries, against a plain substring scan of the first token -----------------------------------
    const char* queries[] = {"main",         "résumé",           "index ts",  "report sql", "core util hpp",
                             "src main cpp", "ledger",           "übersicht", "data model", "zzz",
                             "page 12",      "invoice export 3", "συνοψη md", "test json",  "lib core",
                             "build7",       "view query xml",   "payroll",   "config",     "a"};
    std::vector<double> ours_ms, scan_ms;
    for (int round = 0; round < 10; ++round) {
        for (const char* query : queries) {
            auto start = Clock::now();
            const auto answer = qv::files::search_paths(*state, root.string(), query, 200);
            ours_ms.push_back(seconds_since(start) * 1000);
            if (!answer) std::printf("search failed: %s\n", answer.error().c_str());
            const std::string first = qv::files::search_tokens(query).front();
            start = Clock::now();
            std::size_t found = 0;
            for (const std::string& path : lower_paths)
                found += path.find(first) != std::string::npos;
            scan_ms.push_back(seconds_since(start) * 1000);
            if (found == kItems + 1) std::printf("-");  // keeps the scan
        }
    }
    const double query_ratio = median(ours_ms) / median(scan_ms);
    std::printf(
        "queries (limit 200): median %.1f ms, p99 %.1f ms; plain scan median %.1f ms; ratio %.2fx "
        "(target <= 1.0) %s; goals 25 ms, 60 ms: %s, %s\n",
        median(ours_ms), percentile(ours_ms, 0.99), median(scan_ms), query_ratio, qv::bench::goal(query_ratio <= 1.0),
        qv::bench::goal(median(ours_ms) <= 25), qv::bench::goal(percentile(ours_ms, 0.99) <= 60));
    lower_paths.clear();
    lower_paths.shrink_to_fit();

    // ---- memory: a fresh index's RSS growth, against the raw bytes of its paths ------------------------
    {
        std::lock_guard lock(state->mutex);
        qv::files::drop_search_index(state->index);
    }
    ::malloc_trim(0);
    const std::size_t before = rss_bytes();
    time_build(*state, root.string());
    ::malloc_trim(0);
    const std::size_t growth = rss_bytes() - before;
    const double memory_ratio = static_cast<double>(growth) / static_cast<double>(path_bytes);
    std::printf("index RSS growth %.1f MB over %.1f MB of relative paths: %.2fx (target <= 0.6) %s\n",
                static_cast<double>(growth) / 1e6, static_cast<double>(path_bytes) / 1e6, memory_ratio,
                qv::bench::goal(memory_ratio <= 0.6));

    // ---- updates: 1,000 changed folders (a file added in each, then removed) against a rebuild ---------
    std::mt19937 rng(11);
    std::vector<double> add_ratios, remove_ratios, one_ms;
    for (int round = 0; round < 3; ++round) {
        std::vector<std::string> changed;
        for (int i = 0; i < 1000; ++i)
            changed.push_back(folders[rng() % folders.size()]);
        for (const std::string& folder : changed)
            std::ofstream(folder + "/qv-bench-added.txt").put('\n');
        auto start = Clock::now();
        qv::files::update_index_for_changes(*state, changed);
        const double add = seconds_since(start);
        for (const std::string& folder : changed)
            fs::remove(folder + "/qv-bench-added.txt");
        start = Clock::now();
        qv::files::update_index_for_changes(*state, changed);
        const double remove = seconds_since(start);
        const double rebuild = time_build(*state, root.string());
        add_ratios.push_back(add / rebuild);
        remove_ratios.push_back(remove / rebuild);
        start = Clock::now();
        qv::files::update_index_for_changes(*state, {folders[rng() % folders.size()]});
        one_ms.push_back(seconds_since(start) * 1000);
    }
    std::printf(
        "report of 1,000 folders over a full rebuild: adding %.3fx, removing %.3fx (target <= 0.2) %s; "
        "one folder: %.1f ms (target <= 50) %s\n",
        median(add_ratios), median(remove_ratios),
        qv::bench::goal(median(add_ratios) <= 0.2 && median(remove_ratios) <= 0.2), median(one_ms),
        qv::bench::goal(median(one_ms) <= 50));
    return qv::bench::goals_status();
}

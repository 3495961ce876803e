// The table search behind completion, over a catalog of 100,000 dictionary-like names: the time of one
// `search_catalog` call (the cache lock, the search and the copies handed out) at p50 and p99, against a
// plain linear scan of the same names, already upper-cased, run right after it on the same query. The
// queries are what typing gives: the first 1 to 12 characters of a real name, or of a word inside one,
// and random prefixes. Also printed, for reference: the ranking done the simple way (every name
// upper-cased and every match sorted on each call), and the first access to a catalog file of that size.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "core/unicode/text.hpp"
#include "metadata/catalog_store.hpp"
#include "metadata/lookups.hpp"
#include "support/goals.hpp"
#include "support/paired.hpp"
#include "support/plain_ranking.hpp"  // from tests/

namespace {

using qv::metadata::TableMeta;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kTables = 100000;
constexpr std::size_t kQueries = 4000;

// Names as a Fusion dictionary has them: a module prefix and words joined by "_", 8 to 30 characters;
// a few quoted (lower-case) names and a few with non-ASCII letters. In name order, as the loader keeps them.
std::vector<TableMeta> dictionary(std::mt19937& random) {
    const std::vector<std::string> modules = {"AP",  "AR",  "GL",  "XLA", "PO",  "POZ", "HZ", "FND",
                                              "PER", "PAY", "INV", "CST", "ZX",  "IBY", "CE", "FA",
                                              "PJC", "PJF", "EGP", "WSH", "DOO", "MSC"};
    const std::vector<std::string> words = {
        "INVOICES", "LINES",    "ALL",          "HEADERS",   "DISTRIBUTIONS", "B",        "TL",
        "VL",       "F",        "PAYMENTS",     "SCHEDULES", "EVENTS",        "AE",       "BALANCES",
        "PERIOD",   "STATUSES", "SUPPLIER",     "SITES",     "PARTY",         "ACCOUNTS", "TRX",
        "TYPES",    "CODE",     "COMBINATIONS", "JE",        "BATCHES",       "PEOPLE",   "ASSIGNMENTS",
        "ITEMS",    "M",        "INTERFACE",    "GT",        "ERRORS",        "HISTORY",  "RULES"};
    const std::vector<std::string> foreign = {"Ä", "É", "Ø", "ß", "Ñ", "Ł"};
    const auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random); };
    std::vector<TableMeta> tables;
    tables.reserve(kTables);
    while (tables.size() < kTables) {
        std::string name = modules[pick(modules.size())];
        const std::size_t length = 8 + pick(23);
        while (name.size() < length)
            name += "_" + (pick(100) == 0 ? foreign[pick(foreign.size())] + words[pick(words.size())]
                                          : words[pick(words.size())]);
        if (name.size() > 30) {
            std::size_t cut = 30;
            while ((static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80)
                --cut;  // never inside a letter
            name.resize(cut);
        }
        if (name.back() == '_') name.pop_back();
        if (pick(50) == 0) name = qv::unicode::lower_case(name);
        tables.push_back({name, "APP", "A table of the dictionary"});
    }
    std::stable_sort(tables.begin(), tables.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    return tables;
}

std::vector<std::string> queries(const std::vector<TableMeta>& tables, std::mt19937& random) {
    const auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random); };
    std::vector<std::string> out;
    while (out.size() < kQueries) {
        if (pick(5) == 0) {
            std::string random_prefix;
            for (std::size_t k = 1 + pick(4); k > 0; --k)
                random_prefix += static_cast<char>("ABCDEFGHIJKLMNOPQRSTUVWXYZ_"[pick(27)]);
            out.push_back(random_prefix);
            continue;
        }
        // A name typed from its start, or from one of its words, one keystroke at a time.
        const std::string& name = tables[pick(tables.size())].name;
        std::size_t start = 0;
        if (pick(3) == 0) {
            if (const auto at = name.find('_', 1 + pick(name.size() - 1)); at != std::string::npos) start = at + 1;
        }
        for (std::size_t n = 1; n <= 12 && start + n <= name.size(); ++n)
            out.push_back(name.substr(start, n));
    }
    out.resize(kQueries);
    return out;
}

// The baseline: one pass over the names, already upper-cased, collecting the indices of the matches.
std::vector<std::size_t> plain_scan(const std::vector<std::string>& upper, const std::string& prefix) {
    std::vector<std::size_t> found;
    for (std::size_t i = 0; i < upper.size(); ++i)
        if (upper[i].find(prefix) != std::string::npos) found.push_back(i);
    return found;
}

double micros(Clock::duration d) {
    return std::chrono::duration<double, std::micro>(d).count();
}

double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())))];
}

}  // namespace

int main() {
    std::mt19937 random(7);
    const std::vector<TableMeta> tables = dictionary(random);
    const std::vector<std::string> typed = queries(tables, random);
    std::vector<std::string> upper;
    for (const auto& t : tables)
        upper.push_back(qv::unicode::upper_case(t.name));

    const auto root = std::filesystem::temp_directory_path() / ("qv-catalog-bench-" + std::to_string(::getpid()));
    const auto dir = qv::store::DataDir::at(root);
    qv::connections::Connection pod;
    pod.id = "pod";
    pod.base_url = "https://pod.example.com";
    const std::string key = "fusion:pod.example.com";
    qv::metadata::Catalog catalog;
    catalog.source = qv::metadata::MetadataSource{"pod", "Pod", "pod.example.com", "me", 0};
    catalog.tables = tables;

    // The first access: the file read, parsed, inserted and prepared for search.
    {
        qv::metadata::MetadataCache writer;
        if (!qv::metadata::store_catalog(dir, writer, key, catalog)) return 1;
    }
    qv::metadata::MetadataCache cache;
    const auto first_start = Clock::now();
    auto status = qv::metadata::catalog_status(dir, cache, pod);
    const double first_access = micros(Clock::now() - first_start);
    if (!status || status->table_count != kTables) return 1;
    const auto file_size = std::filesystem::file_size(*qv::metadata::catalog_file_path(dir, key));

    std::printf("catalog: %zu tables, %zu queries of 1 to 12 characters\n", kTables, typed.size());
    for (const std::size_t limit : {std::size_t{40}, std::size_t{50}}) {
        std::vector<double> ours;
        std::vector<double> scan;
        std::vector<double> ours_cpu;  // the thread's own time: what a loaded machine does not add
        for (const auto& query : typed) {
            // Ours, then the baseline on the same query: a change of load falls on both alike.
            const double cpu = qv::bench::thread_seconds();
            const auto a = Clock::now();
            auto found = qv::metadata::search_catalog(dir, cache, pod, query, limit);
            const auto b = Clock::now();
            ours_cpu.push_back((qv::bench::thread_seconds() - cpu) * 1e6);
            auto matches = plain_scan(upper, qv::unicode::upper_case(query));
            const auto c = Clock::now();
            benchmark::DoNotOptimize(found);
            benchmark::DoNotOptimize(matches);
            if (!found) return 1;
            ours.push_back(micros(b - a));
            scan.push_back(micros(c - b));
        }
        const double ours_p99 = percentile(ours, 0.99);
        const double scan_p99 = percentile(scan, 0.99);
        std::printf(
            "limit %zu: search_catalog p50 %.0f us, p99 %.0f us (thread time p99 %.0f us; goal <= 2000 us) %s; "
            "plain scan p50 %.0f us, p99 %.0f us; p99 ratio %.2fx (target <= 1.5x) %s\n",
            limit, percentile(ours, 0.5), ours_p99, percentile(ours_cpu, 0.99),
            qv::bench::goal(percentile(ours_cpu, 0.99) <= 2000), percentile(scan, 0.5), scan_p99, ours_p99 / scan_p99,
            qv::bench::goal(ours_p99 <= 1.5 * scan_p99));
    }

    // For reference: the ranking done the simple way, on a tenth of the queries (it is slow).
    std::vector<double> simple;
    for (std::size_t i = 0; i < typed.size(); i += 10) {
        const auto a = Clock::now();
        auto found = qv::test::plain_ranking(tables, qv::unicode::upper_case(typed[i]), 50);
        simple.push_back(micros(Clock::now() - a));
        benchmark::DoNotOptimize(found);
    }
    std::printf("reference: every name upper-cased and every match sorted, limit 50: p50 %.0f us, p99 %.0f us\n",
                percentile(simple, 0.5), percentile(simple, 0.99));
    std::printf("reference: first access to the catalog file (%.1f MB: read, parse, insert, prepare): %.0f ms\n",
                static_cast<double>(file_size) / (1 << 20), first_access / 1000);

    std::error_code ec;
    std::filesystem::remove_all(root, ec);
    return qv::bench::goals_status();
}

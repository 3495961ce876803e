// Runs wrk, the HTTP load generator, against a loopback URL with fixed threads, connections and
// duration, and reads its requests per second and 99th-percentile latency. An optional Lua script
// shapes the requests (POST bodies, headers).
#pragma once
#include <algorithm>
#include <cstdio>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "support/median.hpp"

namespace qv::bench {

struct WrkRun {
    double requests_per_second = 0;
    double p99_ms = 0;
    long long failed_answers = 0;  // answers outside 2xx and 3xx
    std::string output;            // wrk's own report, for a failed read
};

struct WrkLoad {
    int threads = 2;
    int connections = 32;
    int seconds = 5;
    std::string script;  // a Lua file, or empty
};

// Milliseconds from wrk's "12.34us", "1.20ms" or "1.05s".
inline double wrk_milliseconds(const std::string& number, const std::string& unit) {
    const double value = std::stod(number);
    if (unit == "us") return value / 1000;
    if (unit == "s") return value * 1000;
    return value;
}

inline std::optional<WrkRun> run_wrk(const std::string& url, const WrkLoad& load = {}) {
    std::string command = "wrk --latency -t" + std::to_string(load.threads) + " -c" + std::to_string(load.connections) +
                          " -d" + std::to_string(load.seconds) + "s";
    if (!load.script.empty()) command += " -s '" + load.script + "'";
    command += " '" + url + "' 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return std::nullopt;
    WrkRun run;
    char chunk[4096];
    while (std::fgets(chunk, sizeof chunk, pipe))
        run.output += chunk;
    if (::pclose(pipe) != 0) return std::nullopt;
    std::smatch m;
    if (!std::regex_search(run.output, m, std::regex(R"(Requests/sec:\s+([0-9.]+))"))) return std::nullopt;
    run.requests_per_second = std::stod(m[1]);
    if (!std::regex_search(run.output, m, std::regex(R"(\n\s+99%\s+([0-9.]+)(us|ms|s)\b)"))) return std::nullopt;
    run.p99_ms = wrk_milliseconds(m[1], m[2]);
    if (std::regex_search(run.output, m, std::regex(R"(Non-2xx or 3xx responses:\s+([0-9]+))")))
        run.failed_answers = std::stoll(m[1]);
    return run;
}

// One target of a round: a URL and the Lua script that shapes its requests (empty for plain GETs).
struct WrkTarget {
    std::string url;
    std::string script;
};

// Loads the targets in turn, `rounds` times, so that a change of load on a shared machine falls on all
// of them alike; each target's median rate, median p99 and all its failed answers. None when a run of
// wrk failed.
inline std::optional<std::vector<WrkRun>> run_wrk_rounds(const std::vector<WrkTarget>& targets, const WrkLoad& load,
                                                         int rounds) {
    std::vector<std::vector<double>> rates(targets.size());
    std::vector<std::vector<double>> p99s(targets.size());
    std::vector<WrkRun> medians(targets.size());
    for (int round = 0; round < rounds; ++round) {
        for (std::size_t i = 0; i < targets.size(); ++i) {
            WrkLoad shaped = load;
            if (!targets[i].script.empty()) shaped.script = targets[i].script;
            auto run = run_wrk(targets[i].url, shaped);
            if (!run) return std::nullopt;
            rates[i].push_back(run->requests_per_second);
            p99s[i].push_back(run->p99_ms);
            medians[i].failed_answers += run->failed_answers;
        }
    }
    for (std::size_t i = 0; i < targets.size(); ++i) {
        medians[i].requests_per_second = median(rates[i]);
        medians[i].p99_ms = median(p99s[i]);
    }
    return medians;
}

// The first figure of /proc/loadavg.
inline std::string load_average() {
    FILE* file = std::fopen("/proc/loadavg", "r");
    if (!file) return "?";
    char text[64] = {};
    const bool read = std::fgets(text, sizeof text, file) != nullptr;
    std::fclose(file);
    if (!read) return "?";
    std::string all(text);
    return all.substr(0, all.find(' '));
}

}  // namespace qv::bench

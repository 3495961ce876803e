// A console reporter that also keeps each benchmark's time per iteration, so a benchmark program can
// print its ratios against the baseline measured in the same run.
#pragma once
#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace qv::bench {

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& run : runs) {
            const std::string name = run.benchmark_name();
            seconds_[name.substr(0, name.find('/'))] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }

    bool has(const std::string& name) const { return seconds_.contains(name); }
    // Time per iteration of `name` over that of `baseline`.
    double time_ratio(const std::string& name, const std::string& baseline) const {
        return seconds_.at(name) / seconds_.at(baseline);
    }

private:
    std::map<std::string, double> seconds_;
};

}  // namespace qv::bench

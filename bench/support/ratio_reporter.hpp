// A console reporter that also keeps each benchmark's time per iteration, so a benchmark program can
// print its ratios against the baseline measured in the same run. It keeps CPU time: on a shared
// machine the wall clock also counts the time spent waiting for a core. With repetitions it keeps
// their median.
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
            std::string name = run.run_name.function_name;
            if (!run.run_name.args.empty()) name += "/" + run.run_name.args;
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (run.run_type == Run::RT_Aggregate && !median) continue;
            if (!median && medians_.contains(name)) continue;
            if (median) medians_[name] = true;
            seconds_[name] = run.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
        }
        ConsoleReporter::ReportRuns(runs);
    }

    bool has(const std::string& name) const { return seconds_.contains(name); }
    // CPU seconds per iteration of `name` (with its arguments: "Shape/8000").
    double seconds(const std::string& name) const { return seconds_.at(name); }
    // Time per iteration of `name` over that of `baseline`.
    double time_ratio(const std::string& name, const std::string& baseline) const {
        return seconds_.at(name) / seconds_.at(baseline);
    }

private:
    std::map<std::string, double> seconds_;
    std::map<std::string, bool> medians_;
};

}  // namespace qv::bench

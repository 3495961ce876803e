// Default flags for a ratio benchmark: repetitions in random order, so that a change of load during
// the run falls on both arms alike, and the median of each. Flags given on the command line win.
#pragma once
#include <string_view>
#include <vector>

namespace qv::bench {

class RunFlags {
public:
    RunFlags(int argc, char** argv) {
        static constexpr const char* kDefaults[] = {
            "--benchmark_repetitions=5",
            "--benchmark_enable_random_interleaving=true",
            "--benchmark_display_aggregates_only=true",
        };
        args_.push_back(argv[0]);
        for (const char* flag : kDefaults) {
            const std::string_view name = std::string_view(flag).substr(0, std::string_view(flag).find('='));
            bool given = false;
            for (int i = 1; i < argc; ++i)
                given = given || std::string_view(argv[i]).starts_with(name);
            if (!given) args_.push_back(const_cast<char*>(flag));
        }
        for (int i = 1; i < argc; ++i)
            args_.push_back(argv[i]);
        argc_ = static_cast<int>(args_.size());
    }

    int& argc() { return argc_; }
    char** argv() { return args_.data(); }

private:
    std::vector<char*> args_;
    int argc_ = 0;
};

}  // namespace qv::bench

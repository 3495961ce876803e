// The time of one piece of code over another's, measured in pairs: each round runs both, one right
// after the other, and the answer is the median of the rounds' ratios. A change of load on a shared
// machine then falls on both sides of a ratio alike. Times are the thread's CPU time.
#pragma once
#include <time.h>

#include <algorithm>
#include <vector>

namespace qv::bench {

inline double thread_seconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// `prepare` runs untimed before each timed call of `ours` (to hand it its input).
template <class Prepare, class Ours, class Theirs>
double paired_ratio(int rounds, Prepare&& prepare, Ours&& ours, Theirs&& theirs) {
    std::vector<double> ratios;
    for (int i = 0; i < rounds; ++i) {
        auto input = prepare();
        const double a0 = thread_seconds();
        ours(std::move(input));
        const double a1 = thread_seconds();
        theirs();
        const double b1 = thread_seconds();
        ratios.push_back((a1 - a0) / (b1 - a1));
    }
    std::sort(ratios.begin(), ratios.end());
    return ratios[ratios.size() / 2];
}

template <class Ours, class Theirs>
double paired_ratio(int rounds, Ours&& ours, Theirs&& theirs) {
    return paired_ratio(
        rounds, [] { return 0; }, [&](int) { ours(); }, theirs);
}

}  // namespace qv::bench

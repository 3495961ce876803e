// The median the benchmarks report: the middle value, or the mean of the two middle ones.
#pragma once
#include <algorithm>
#include <cstddef>
#include <vector>

namespace qv::bench {

inline double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    if (n == 0) return 0;
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace qv::bench

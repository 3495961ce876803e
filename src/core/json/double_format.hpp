// core/json/double_format.hpp — the shortest text that reads back as the same double, with ".0" kept
// on whole numbers ("1.0", "0.001", "1e30", "1.5e-7"); used by the writer and in error texts.
#pragma once
#include <string>

namespace qv::json {

// Non-finite values give "NaN", "inf" or "-inf"; the writer writes those as null instead.
std::string format_double(double value);

}  // namespace qv::json

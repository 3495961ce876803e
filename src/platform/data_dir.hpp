// platform/data_dir.hpp — the per-user folders on Linux: the data directory, $XDG_DATA_HOME (else
// ~/.local/share), and the cache directory, $XDG_CACHE_HOME (else ~/.cache), each joined with the
// application identifier. Read from the environment on every use.
#pragma once
#include <string_view>

#include "core/store/data_dir.hpp"

namespace qv::platform {

inline constexpr std::string_view kAppId = "com.quorvane.desktop";

store::DataDir user_data_dir();
// For temporary data too large for memory (an export's workbook); not made yet.
store::DataDir user_cache_dir();

}  // namespace qv::platform

// platform/data_dir.hpp — the per-user data directory on Linux: $XDG_DATA_HOME (else ~/.local/share)
// joined with the application identifier. Read from the environment on every use.
#pragma once
#include <string_view>

#include "core/store/data_dir.hpp"

namespace qv::platform {

inline constexpr std::string_view kAppId = "com.quorvane.desktop";

store::DataDir user_data_dir();

}  // namespace qv::platform

// sso/session_dir.hpp — the browser profile of a connection's sign-in windows: "sso-sessions/<id>" in the
// data directory. Its cookies are what lets a later silent sign-in through; it goes with its connection.
#pragma once
#include <filesystem>
#include <optional>
#include <string_view>

#include "core/result.hpp"
#include "core/store/data_dir.hpp"

namespace qv::sso {

inline constexpr std::string_view kSessionsFolder = "sso-sessions";

// The profile folder of `connection_id`, created (0700, as is "sso-sessions") when missing. The id names a
// folder, so only 1 to 64 ASCII letters, digits, "-" and "_" are taken.
Result<std::filesystem::path> sso_session_dir(const store::DataDir& dir, std::string_view connection_id);

// Where that folder is, without making it; none for an id that names no folder.
std::optional<std::filesystem::path> sso_session_path(const store::DataDir& dir, std::string_view connection_id);

}  // namespace qv::sso

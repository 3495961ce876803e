/*
 * Maps a connection id to its browser profile folder under the data directory. Both functions
 * apply the same id check before the id becomes part of a path; one creates the folder and
 * explains failures, the other only computes the location.
 */
#include "sso/session_dir.hpp"

#include <algorithm>

#include "core/store/file_store.hpp"
#include "sso/texts.hpp"

namespace qv::sso {

namespace {

// The connection id comes from a file the person can edit: it must stay one plain folder name.
bool is_folder_safe_id(std::string_view id) {
    // Dots and slashes fail the test below, so ids such as ".." or "a/b" cannot lead out of the
    // sessions folder.
    if (id.empty() || id.size() > 64) return false;
    return std::ranges::all_of(id, [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    });
}

}  // namespace

Result<std::filesystem::path> sso_session_dir(const store::DataDir& dir, std::string_view connection_id) {
    auto base = dir.resolve();
    if (!base) return fail(std::string(store::text::kResolveFailed) + base.error());
    if (!is_folder_safe_id(connection_id)) {
        return fail(std::string(text::kSessionDirFailed) + std::string(text::kInvalidConnectionId));
    }
    std::filesystem::path folder = *base / kSessionsFolder / connection_id;
    if (Status made = store::make_private_dirs(folder); !made) {
        return fail(std::string(text::kSessionDirFailed) + made.error());
    }
    return folder;
}

std::optional<std::filesystem::path> sso_session_path(const store::DataDir& dir, std::string_view connection_id) {
    auto base = dir.resolve();
    // An unresolved data directory also gives none, so the caller cannot tell it from a refused
    // id.
    if (!base || !is_folder_safe_id(connection_id)) return std::nullopt;
    return *base / kSessionsFolder / connection_id;
}

}  // namespace qv::sso

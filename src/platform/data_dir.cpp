/*
 * Works out the user's data and cache folders. Both go through resolve_user_dir, each with its own
 * variable and fallback, and DataDir is given the resolving function rather than a finished path.
 */
#include "platform/data_dir.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace qv::platform {

namespace {

// $<variable>/<app id>, else <home>/<fallback>/<app id>.
Result<std::filesystem::path> resolve_user_dir(const char* variable, const std::filesystem::path& fallback) {
    // A relative XDG_* folder is invalid by the base-directory rules and is ignored.
    if (const char* xdg = std::getenv(variable); xdg && xdg[0] == '/') {
        // XDG_DATA_HOME=/srv/d gives /srv/d/com.quorvane.desktop; the fallback folder is not added
        // here.
        return std::filesystem::path(xdg) / kAppId;
    }
    const char* home = std::getenv("HOME");
    if (!home || home[0] != '/') {
        // An unset, empty or relative HOME leads to the password database. The entry lies in
        // static storage, so the path is built from it right away.
        const passwd* entry = ::getpwuid(::getuid());
        home = entry ? entry->pw_dir : nullptr;
    }
    if (!home || home[0] != '/') return fail("no home folder is known for this user");
    return std::filesystem::path(home) / fallback / kAppId;
}

Result<std::filesystem::path> resolve_user_data_dir() {
    return resolve_user_dir("XDG_DATA_HOME", std::filesystem::path(".local") / "share");
}

Result<std::filesystem::path> resolve_user_cache_dir() {
    return resolve_user_dir("XDG_CACHE_HOME", ".cache");
}

}  // namespace

store::DataDir user_data_dir() {
    return store::DataDir(resolve_user_data_dir);
}

store::DataDir user_cache_dir() {
    return store::DataDir(resolve_user_cache_dir);
}

}  // namespace qv::platform

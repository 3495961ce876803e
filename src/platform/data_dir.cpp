#include "platform/data_dir.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace qv::platform {

namespace {

Result<std::filesystem::path> resolve_user_data_dir() {
    // A relative XDG_DATA_HOME is invalid by the base-directory rules and is ignored.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && xdg[0] == '/') {
        return std::filesystem::path(xdg) / kAppId;
    }
    const char* home = std::getenv("HOME");
    if (!home || home[0] != '/') {
        const passwd* entry = ::getpwuid(::getuid());
        home = entry ? entry->pw_dir : nullptr;
    }
    if (!home || home[0] != '/') return fail("no home folder is known for this user");
    return std::filesystem::path(home) / ".local" / "share" / kAppId;
}

}  // namespace

store::DataDir user_data_dir() {
    return store::DataDir(resolve_user_data_dir);
}

}  // namespace qv::platform

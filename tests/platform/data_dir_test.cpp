// The per-user data directory the app hands to every store: where it lands for each environment.
#include "platform/data_dir.hpp"

#include <gtest/gtest.h>

#include <string>

#include "support/scoped_env.hpp"

namespace qv::test {
namespace {

// An absolute XDG_DATA_HOME wins; a relative, empty or unset one falls back to .local/share under
// HOME. The app's id is added in both cases.
TEST(UserDataDir, FollowsTheBaseDirectoryRules) {
    struct Case {
        const char* xdg_data_home;
        const char* home;
        std::string expected;
    };
    const std::string id(platform::kAppId);
    const Case cases[] = {
        {"/xdg/data", "/home/u", "/xdg/data/" + id},
        {"relative/data", "/home/u", "/home/u/.local/share/" + id},  // a relative one is invalid: ignored
        {"", "/home/u", "/home/u/.local/share/" + id},
        {nullptr, "/home/u", "/home/u/.local/share/" + id},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.xdg_data_home ? c.xdg_data_home : "(unset)");
        // Made anew for each case, so no case builds on the variables of the one before.
        ScopedEnv env;
        env.set("XDG_DATA_HOME", c.xdg_data_home);
        env.set("HOME", c.home);
        auto path = platform::user_data_dir().resolve();
        ASSERT_TRUE(path) << path.error();
        EXPECT_EQ(path->string(), c.expected);
    }
}

// The object is made while "/first" is set and resolved after the change, so an answer under
// "/second" shows that it keeps no path from its making.
TEST(UserDataDir, IsAskedAfreshOnEveryUse) {
    ScopedEnv env;
    env.set("XDG_DATA_HOME", "/first");
    const store::DataDir dir = platform::user_data_dir();
    env.set("XDG_DATA_HOME", "/second");
    EXPECT_EQ(dir.resolve().value().string(), "/second/" + std::string(platform::kAppId));
}

}  // namespace
}  // namespace qv::test

// The Secret Service store without a session bus: the connection book keeps secrets in its private file.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "connections/connections_fixture.hpp"
#include "connections/operations.hpp"
#include "platform/secret_store.hpp"
#include "support/scoped_env.hpp"

namespace qv::test {
namespace {

namespace cn = connections;
using SecretServiceStore = ConnectionsTest;

bool has(const std::string& text, std::string_view part) {
    return text.find(part) != std::string::npos;
}

TEST_F(SecretServiceStore, WithoutASessionBusTheSecretServiceStoreFallsBackToThePrivateFile) {
    ScopedEnv env;
    const std::string runtime = (root_ / "runtime").string();
    std::filesystem::create_directory(runtime);
    env.set("DBUS_SESSION_BUS_ADDRESS", nullptr);
    env.set("XDG_RUNTIME_DIR", runtime.c_str());  // no "bus" socket there
    env.set("DISPLAY", nullptr);                  // and no autolaunch
    auto now = std::chrono::steady_clock::now();
    cn::use_secret_store(platform::make_secret_service_store([&] { return now; }));

    ::testing::internal::CaptureStderr();
    const auto dev = add(input("Dev"));
    add(input("Other"));
    now += platform::kAskKeyringAgainAfter;  // asked again, and still absent: no second line
    add(input("Third"));
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(log.starts_with("[store] no Secret Service on the session bus (")) << log;
    EXPECT_TRUE(log.ends_with("; passwords and sign-in tokens stay in connections.json, readable only by this user\n"));
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1);
    EXPECT_TRUE(has(stored_text(), "\"password\": \"pw-Dev\""));
    EXPECT_EQ(file_mode(store_path()), 0600u);
    EXPECT_EQ(cn::get_connection(dir(), dev.id)->password, "pw-Dev");
}

}  // namespace
}  // namespace qv::test

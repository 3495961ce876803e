/*
 * Drives the application's startup and exit hooks with services that write down what they were
 * asked to start. The autostart test takes one data directory through a series of settings states
 * and checks the captured stderr and the list of starts after each. The setup test waits for the
 * refresh loop through a promise that the recorded service fulfils, then runs the exit hook.
 */
#include "app/services.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <future>

#include "channel_fixture.hpp"
#include "workspace/settings.hpp"

namespace qv::test {
namespace {

class Startup : public ChannelTest {
protected:
    // Records what the setup step started.
    app::Services recording() {
        // Both callbacks capture the fixture, so it must outlive whatever runs them. The promise
        // accepts one value, so the loop service may run at most once in a test.
        return app::Services{[this](const app::App&, std::uint16_t port, const std::string& token) {
                                 started_.push_back(std::to_string(port) + " " + token);
                             },
                             [this](app::App) { loop_started_.set_value(); }};
    }
    std::string autostart_output() {
        ::testing::internal::CaptureStderr();
        app::autostart_mcp_server(app_, recording());
        return ::testing::internal::GetCapturedStderr();
    }
    std::vector<std::string> started_;
    std::promise<void> loop_started_;
};

TEST_F(Startup, McpAutostartFollowsTheStoredSettings) {
    EXPECT_EQ(autostart_output(), "");  // no settings.json: off, silently
    EXPECT_TRUE(started_.empty());

    ASSERT_TRUE(workspace::save_mcp_enabled(dir(), true));
    ASSERT_TRUE(workspace::save_mcp_port(dir(), 47200));
    const std::string token = *workspace::read_settings(dir())->mcp.token;
    EXPECT_EQ(autostart_output(), "");
    ASSERT_EQ(started_.size(), 1u);
    EXPECT_EQ(started_[0], "47200 " + token);

    std::ofstream(data_path() / "settings.json") << R"({"mcp":{"enabled":true,"token":null}})";
    EXPECT_EQ(autostart_output(), "[mcp] enabled but no token stored, not starting\n");
    // The list grows across calls, so a size still at one means that this call started nothing.
    EXPECT_EQ(started_.size(), 1u);

    std::ofstream(data_path() / "settings.json") << "{";
    EXPECT_EQ(autostart_output().find("[store] Failed to parse "), 0u);  // defaults: off
    EXPECT_EQ(started_.size(), 1u);

    app_.data_dir = store::DataDir([]() -> Result<std::filesystem::path> { return fail("no home folder"); });
    EXPECT_EQ(autostart_output(),
              "[mcp] settings unreadable, not starting: Failed to resolve app data dir: no home folder\n");
}

TEST_F(Startup, SetupStartsTheRefreshLoopInTheBackground) {
    auto started = loop_started_.get_future();
    app::setup_hook(app_, recording());
    EXPECT_EQ(started.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    app::on_exit(app_);  // no terminal session: nothing to stop, no failure
}

}  // namespace
}  // namespace qv::test

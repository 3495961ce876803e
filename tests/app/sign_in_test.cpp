#include "app/sign_in.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "channel_fixture.hpp"
#include "mcp/state.hpp"
#include "sso/scripted_login_window.hpp"

namespace qv::test {
namespace {

using SignInCommands = ChannelTest;

// The commands open their windows through the application's host, and its failure is their answer.
TEST_F(SignInCommands, OpenTheirWindowsThroughTheApplicationsHost) {
    auto host = std::make_shared<ScriptedHost>();
    host->open_failure = "no display";
    app_.login_windows = host;
    put(data_path() / "connections.json",
        R"({"connections":[{"id":"c1","nickname":"Pod","baseUrl":"https://pod.example.com","username":"u",)"
        R"("password":"p","authType":"sso","ssoToken":"old.token"}]})");
    for (const std::string command : {"sso_login", "sso_refresh"}) {
        SCOPED_TRACE(command);
        EXPECT_EQ(error_of(call(command, R"({"connectionId":"c1"})")), "Failed to open login window: no display");
        EXPECT_EQ(error_of(call(command, R"({"connectionId":"nope"})")), "Connection not found");
    }
    EXPECT_NE(read(data_path() / "connections.json").find("old.token"), std::string::npos);
}

// The profile holds the provider's and the pod's session cookies: it goes with its connection, without
// following a link inside it, and no other connection's profile is touched.
TEST_F(SignInCommands, DeletingAConnectionRemovesItsSignInProfile) {
    put(data_path() / "connections.json",
        R"({"connections":[{"id":"c1","nickname":"Pod","baseUrl":"https://pod.example.com","username":"u",)"
        R"("password":"p","authType":"sso"},{"id":"c2","nickname":"Other","baseUrl":"https://o.example.com",)"
        R"("username":"u","password":"p","authType":"sso"}]})");
    const auto profiles = data_path() / "sso-sessions";
    put(profiles / "c1" / "cookies.sqlite", "session cookies");
    put(profiles / "c1" / "cache" / "entry", "cached page");
    put(profiles / "c2" / "cookies.sqlite", "other cookies");
    put(root_ / "outside" / "keep", "not the profile's");
    std::filesystem::create_directory_symlink(root_ / "outside", profiles / "c1" / "link");

    EXPECT_EQ(call("delete_connection", R"({"id":"c1"})").json, "null");
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(profiles / "c1")));
    EXPECT_EQ(read(root_ / "outside" / "keep"), "not the profile's");
    EXPECT_EQ(read(profiles / "c2" / "cookies.sqlite"), "other cookies");
    EXPECT_EQ(read(data_path() / "connections.json").find("\"c1\""), std::string::npos);

    // Each connection takes its own; an id that is not there deletes nothing.
    EXPECT_EQ(call("delete_connection", R"({"id":"c2"})").json, "null");
    EXPECT_FALSE(std::filesystem::exists(profiles / "c2"));
    EXPECT_EQ(call("delete_connection", R"({"id":"gone"})").json, "null");
}

TEST_F(SignInCommands, OnlyExactlyConnectedCountsAsConfirmed) {
    auto& mcp = app_.states->get<mcp::McpState>();
    const std::pair<std::string, std::string> reported[] = {
        {"a", "connected"}, {"b", "Connected"}, {"c", " connected"}, {"d", "checking"}, {"e", "connected"}};
    for (const auto& [id, status] : reported)
        mcp::report_connection_status(mcp, id, status);
    mcp::report_connection_status(mcp, "e", "error");  // the last report counts
    EXPECT_EQ(mcp::confirmed_connection_ids(mcp), std::vector<std::string>{"a"});
}

}  // namespace
}  // namespace qv::test

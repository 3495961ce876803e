// The MCP server's settings commands through the command channel, with the real server behind them:
// each row of their effects (settings.json, the server, the last error), the port rule, the launch
// start, the activity event, and the token refresh sharing the server's io_context.
#include "app/mcp_commands.hpp"

#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>
#include <future>
#include <thread>

#include "app/mcp_backend.hpp"
#include "app/services.hpp"
#include "channel_fixture.hpp"
#include "core/async/runtime.hpp"
#include "core/json/json.hpp"
#include "mcp/raw_http.hpp"
#include "metadata/catalog_store.hpp"
#include "metadata/metadata_cache.hpp"
#include "sso/token_refresh.hpp"
#include "workspace/settings.hpp"

namespace qv::test {
namespace {

using std::chrono::milliseconds;

std::string taken_text(std::uint16_t port) {
    return "Couldn't listen on 127.0.0.1:" + std::to_string(port) +
           ": Address already in use. Is another copy of Quorvane, or another program, using that port?";
}

class McpCommands : public ChannelTest {
protected:
    void TearDown() override {
        // Each test's server is gone before its data folder.
        if (auto done = mcp::take_server_handle(app_.states->get<mcp::McpState>()))
            boost::asio::co_spawn(async::process_io(), done->receive(), boost::asio::use_future).get();
        ChannelTest::TearDown();
    }

    mcp::McpStatus status_of(const Answer& a) {
        EXPECT_TRUE(a.ok) << a.json;
        auto parsed = json::parse_text<mcp::McpStatus>(a.json);
        EXPECT_TRUE(parsed) << a.json;
        return parsed.value_or(mcp::McpStatus{});
    }
    mcp::McpStatus command(const std::string& name, std::string_view args = "{}") {
        return status_of(call(name, args));
    }
    std::string port_args(std::uint16_t port) { return R"({"port":)" + std::to_string(port) + "}"; }

    workspace::McpSettings stored() { return workspace::read_settings(dir())->mcp; }

    int get_mcp(std::uint16_t port, const std::string& token) {
        return raw_exchange(port, http_request(port, "GET", "/mcp", {{"Authorization", "Bearer " + token}})).status;
    }

    static std::string url(std::uint16_t port) { return "http://127.0.0.1:" + std::to_string(port); }
};

TEST_F(McpCommands, WithoutSettingsTheStatusGivesTheDefaults) {
    const Answer a = call("mcp_status");
    ASSERT_TRUE(a.ok);
    EXPECT_EQ(a.json, R"({"enabled":false,"running":false,"port":47100,"token":null,"url":null,"error":null})");
    EXPECT_FALSE(std::filesystem::exists(data_path() / "settings.json"));
}

TEST_F(McpCommands, PortsBelow1024AreRefusedBeforeAnythingIsSaved) {
    EXPECT_EQ(error_of(call("mcp_set_port", port_args(1023))), "Pick a port of 1024 or above.");
    EXPECT_EQ(error_of(call("mcp_set_port", port_args(0))), "Pick a port of 1024 or above.");
    EXPECT_FALSE(std::filesystem::exists(data_path() / "settings.json"));
    EXPECT_EQ(error_of(call("mcp_set_port", R"({"port":65536})")),
              "invalid args `port` for command `mcp_set_port`: invalid value: integer `65536`, expected u16");
    // Switched off, a port is only saved.
    for (const std::uint16_t port : {std::uint16_t{1024}, std::uint16_t{65535}}) {
        const mcp::McpStatus s = command("mcp_set_port", port_args(port));
        EXPECT_EQ(s, (mcp::McpStatus{false, false, port, std::nullopt, std::nullopt, std::nullopt}));
        EXPECT_EQ(stored().port, port);
    }
}

// Every row of the commands' effects, in one life of the server.
TEST_F(McpCommands, EachCommandSavesThenStartsRestartsOrStops) {
    const std::uint16_t first = free_port();
    command("mcp_set_port", port_args(first));

    // On with no token: one is made, saved and served.
    mcp::McpStatus on = command("mcp_set_enabled", R"({"enabled":true})");
    ASSERT_TRUE(on.token);
    EXPECT_EQ(on.token->size(), 68u);
    EXPECT_TRUE(on.token->starts_with("qvt_"));
    EXPECT_EQ(on, (mcp::McpStatus{true, true, first, on.token, url(first), std::nullopt}));
    EXPECT_EQ(stored(), (workspace::McpSettings{true, first, on.token}));
    EXPECT_EQ(get_mcp(first, *on.token), 405);
    EXPECT_EQ(get_mcp(first, "qvt_wrong"), 401);

    // On again: a restart on the same port.
    EXPECT_EQ(command("mcp_set_enabled", R"({"enabled":true})"), on);
    EXPECT_EQ(get_mcp(first, *on.token), 405);

    // A new port while on: the server moves.
    const std::uint16_t second = free_port();
    EXPECT_EQ(command("mcp_set_port", port_args(second)),
              (mcp::McpStatus{true, true, second, on.token, url(second), std::nullopt}));
    EXPECT_EQ(get_mcp(second, *on.token), 405);
    EXPECT_EQ(get_mcp(first, *on.token), 0);  // nothing listens there any more

    // A port another program holds: the old server is stopped, the port stays saved, the error shows.
    const std::uint16_t taken = free_port();
    PortHolder holder(taken);
    ASSERT_TRUE(holder.bound());
    EXPECT_EQ(command("mcp_set_port", port_args(taken)),
              (mcp::McpStatus{true, false, taken, on.token, std::nullopt, taken_text(taken)}));
    EXPECT_EQ(stored().port, taken);
    EXPECT_EQ(get_mcp(second, *on.token), 0);
    EXPECT_EQ(command("mcp_status").error, taken_text(taken));
    // The next successful start clears it.
    EXPECT_EQ(command("mcp_set_port", port_args(second)).error, std::nullopt);

    // A new token while on: the old one is refused from then on.
    const mcp::McpStatus renewed = command("mcp_regenerate_token");
    ASSERT_TRUE(renewed.token);
    EXPECT_NE(renewed.token, on.token);
    EXPECT_EQ(renewed, (mcp::McpStatus{true, true, second, renewed.token, url(second), std::nullopt}));
    EXPECT_EQ(get_mcp(second, *on.token), 401);
    EXPECT_EQ(get_mcp(second, *renewed.token), 405);

    // Off: not running, the token kept, the port free for others at once.
    EXPECT_EQ(command("mcp_set_enabled", R"({"enabled":false})"),
              (mcp::McpStatus{false, false, second, renewed.token, std::nullopt, std::nullopt}));
    EXPECT_EQ(stored(), (workspace::McpSettings{false, second, renewed.token}));
    EXPECT_TRUE([&] {
        for (int i = 0; i < 3000; ++i) {
            if (port_is_free(second)) return true;
            std::this_thread::sleep_for(milliseconds(10));
        }
        return false;
    }());

    // Off: a new token and a new port are only saved.
    const mcp::McpStatus quiet = command("mcp_regenerate_token");
    EXPECT_NE(quiet.token, renewed.token);
    EXPECT_EQ(quiet, (mcp::McpStatus{false, false, second, quiet.token, std::nullopt, std::nullopt}));
    EXPECT_EQ(command("mcp_set_port", port_args(first)).running, false);
    EXPECT_EQ(get_mcp(first, *quiet.token), 0);
}

// Changes take turns, each whole, in the order they were asked for: a switch-off asked for while a
// restart waits for the old server comes after that restart, and two changes at once leave the server
// serving what was saved last.
TEST_F(McpCommands, ChangesTakeTurnsInTheOrderTheyWereAskedFor) {
    const std::uint16_t first = free_port();
    command("mcp_set_port", port_args(first));
    const mcp::McpStatus on = command("mcp_set_enabled", R"({"enabled":true})");
    ASSERT_TRUE(on.running);
    ASSERT_TRUE(on.token);
    // A request whose body is still arriving holds the old server's drain for a moment.
    RawConnection held(first);
    held.send("POST /mcp HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(first) + "\r\nAuthorization: Bearer " +
              *on.token + "\r\nContent-Length: 10\r\n\r\n{");
    std::this_thread::sleep_for(milliseconds(100));

    const std::uint16_t second = free_port();
    auto moved = std::async(std::launch::async, [&] { return command("mcp_set_port", port_args(second)); });
    // The restart has stopped the old server (its listener is closed) and waits for it to finish now.
    ASSERT_TRUE([&] {
        for (int i = 0; i < 3000; ++i) {
            if (get_mcp(first, *on.token) == 0) return true;
            std::this_thread::sleep_for(milliseconds(10));
        }
        return false;
    }());
    const mcp::McpStatus off = command("mcp_set_enabled", R"({"enabled":false})");
    EXPECT_EQ(moved.get(), (mcp::McpStatus{true, true, second, on.token, url(second), std::nullopt}));
    EXPECT_EQ(off, (mcp::McpStatus{false, false, second, on.token, std::nullopt, std::nullopt}));
    EXPECT_FALSE(command("mcp_status").running);
    EXPECT_EQ(get_mcp(second, *on.token), 0);

    auto switched = std::async(std::launch::async, [&] { return command("mcp_set_enabled", R"({"enabled":true})"); });
    auto renewed = std::async(std::launch::async, [&] { return command("mcp_regenerate_token"); });
    switched.get();
    renewed.get();
    const mcp::McpStatus now = command("mcp_status");
    ASSERT_TRUE(now.running);
    ASSERT_TRUE(now.token);
    EXPECT_EQ(get_mcp(second, *now.token), 405);
}

TEST_F(McpCommands, ASaveThatFailsChangesNothing) {
    const std::uint16_t port = free_port();
    command("mcp_set_port", port_args(port));
    const mcp::McpStatus on = command("mcp_set_enabled", R"({"enabled":true})");
    app_.data_dir = store::DataDir([]() -> Result<std::filesystem::path> { return fail("no home folder"); });
    for (const auto& [name, args] :
         std::vector<std::pair<std::string, std::string>>{{"mcp_set_enabled", R"({"enabled":false})"},
                                                          {"mcp_set_port", port_args(free_port())},
                                                          {"mcp_regenerate_token", "{}"},
                                                          {"mcp_status", "{}"}}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(error_of(call(name, args)), "Failed to resolve app data dir: no home folder");
    }
    EXPECT_EQ(get_mcp(port, *on.token), 405);
    EXPECT_EQ(mcp::last_error(app_.states->get<mcp::McpState>()), std::nullopt);
}

// The launch start runs in the background; its outcome is a line on standard error, and a failure is
// kept for the status.
TEST_F(McpCommands, TheLaunchStartWritesItsOutcomeAndKeepsAFailure) {
    const std::uint16_t port = free_port();
    ASSERT_TRUE(workspace::save_mcp_port(dir(), port));
    const std::string token = *workspace::save_mcp_enabled(dir(), true)->mcp.token;
    auto& state = app_.states->get<mcp::McpState>();

    ::testing::internal::CaptureStderr();
    app::autostart_mcp_server(app_, app::default_services());
    for (int i = 0; i < 3000 && !command("mcp_status").running; ++i)
        std::this_thread::sleep_for(milliseconds(10));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[mcp] listening on " + url(port) + "\n");
    EXPECT_EQ(get_mcp(port, token), 405);

    // The same settings in a second copy: the port is taken.
    mcp::stop_mcp_server(state);
    const std::uint16_t taken = free_port();
    PortHolder other(taken);
    ASSERT_TRUE(workspace::save_mcp_port(dir(), taken));
    ::testing::internal::CaptureStderr();
    app::autostart_mcp_server(app_, app::default_services());
    for (int i = 0; i < 3000 && !mcp::last_error(state); ++i)
        std::this_thread::sleep_for(milliseconds(10));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[mcp] " + taken_text(taken) + "\n");
    EXPECT_EQ(command("mcp_status"), (mcp::McpStatus{true, false, taken, token, std::nullopt, taken_text(taken)}));
}

TEST_F(McpCommands, ActivityGoesToThePageOrLeavesOneLine) {
    auto backend = app::make_app_backend(app_);
    boost::json::object payload;
    payload["kind"] = "started";
    payload["at"] = 5;
    ::testing::internal::CaptureStderr();
    backend->emit_mcp_activity(payload);
    emit_failure_ = "no page to deliver to";
    backend->emit_mcp_activity(payload);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[mcp] emit failed: no page to deliver to\n");
    EXPECT_EQ(events_, std::vector<std::string>{R"(mcp://activity {"at":5,"kind":"started"})"});
}

TEST_F(McpCommands, TheBackendReadsTheStoreStrictly) {
    auto backend = app::make_app_backend(app_);
    const auto none = backend->load_connections();  // no file yet
    ASSERT_TRUE(none) << none.error();
    EXPECT_EQ(**none, std::vector<connections::Connection>{});
    put(data_path() / "connections.json", "{");
    const auto broken = backend->load_connections();
    ASSERT_FALSE(broken);
    EXPECT_NE(broken.error().find("line 1 column"), std::string::npos) << broken.error();
    put(data_path() / "connections.json", R"({"connections":[]})");
    EXPECT_TRUE(backend->delete_connection_record("not-stored"));  // an id that is not stored is no error
}

TEST_F(McpCommands, TheBackendAnswersColumnsInMemoryAsTheFetchWould) {
    auto backend = app::make_app_backend(app_);
    connections::Connection pod;
    pod.id = "p-1";
    pod.base_url = "https://pod.example.com";
    const auto key = metadata::catalog_key(pod);
    ASSERT_TRUE(key);
    metadata::Catalog catalog;
    catalog.source = metadata::MetadataSource{pod.id, "Pod", "pod.example.com", "u", 1700000000};
    catalog.tables = {{"EMP", "HR", ""}, {"DEPT", "HR", ""}};
    catalog.columns.tables["EMP"] = {{"EMP_ID", "NUMBER", "Key", 1}};
    auto& cache = app_.states->get<metadata::MetadataCache>();
    ASSERT_TRUE(metadata::store_catalog(dir(), cache, *key, catalog));
    const auto columns = [&](std::string table) {
        auto fetch = backend->table_columns(pod, std::move(table));
        auto found = boost::asio::co_spawn(async::process_io(), std::move(fetch), boost::asio::use_future).get();
        EXPECT_TRUE(found) << found.error();
        return found.value_or(std::vector<metadata::ColumnInfo>{});
    };
    EXPECT_EQ(columns(" emp "), catalog.columns.tables["EMP"]);
    EXPECT_EQ(columns("NOT_LISTED"), std::vector<metadata::ColumnInfo>{});  // through the worker
    EXPECT_EQ(columns(" "), std::vector<metadata::ColumnInfo>{});
}

// The token refresh ticks on the same io_context as the server, whether the server runs or not.
TEST_F(McpCommands, TheTokenRefreshKeepsTickingWhileTheServerIsOff) {
    auto passes = std::make_shared<std::atomic<int>>(0);
    sso::RefreshDeps deps{dir(),
                          [passes] {
                              ++*passes;
                              return std::vector<std::string>{};
                          },
                          app_.emit, [](const std::string&) -> Result<std::string> { return fail("not used"); },
                          [] { return std::uint64_t{0}; }};
    put(data_path() / "connections.json", R"({"connections":[]})");
    sso::start_token_refresh(
        async::process_io(), [tasks = app_.tasks](std::function<void()> pass) { tasks->post(std::move(pass)); },
        std::move(deps), milliseconds(20));
    auto ticks_grow = [&] {
        const int before = passes->load();
        for (int i = 0; i < 500; ++i) {
            if (passes->load() >= before + 3) return true;
            std::this_thread::sleep_for(milliseconds(10));
        }
        return false;
    };
    EXPECT_TRUE(ticks_grow());  // off from the start
    command("mcp_set_port", port_args(free_port()));
    ASSERT_TRUE(command("mcp_set_enabled", R"({"enabled":true})").running);
    EXPECT_TRUE(ticks_grow());
    ASSERT_FALSE(command("mcp_set_enabled", R"({"enabled":false})").running);
    EXPECT_TRUE(ticks_grow());
}

}  // namespace
}  // namespace qv::test

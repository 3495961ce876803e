/*
 * Compares the command table and its dispatcher with a contract kept by hand, down to the exact
 * error texts. Two tests walk kContract: one looks up its rows in the table, the other sends calls
 * that lack their required keys. Further tests send JSON through the fixture's call and check the
 * answer, with app_ holding state from one call to the next within a test. Two tests instead build
 * a command with app::bound and pass it to app::run_call, to watch a throwing handler and a
 * handler that answers through a completion. The last one checks the registration order of the
 * shared states.
 */
#include "app/command_table.hpp"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>

#include "channel_fixture.hpp"
#include "files/states.hpp"
#include "mcp/state.hpp"
#include "metadata/export_state.hpp"
#include "metadata/states.hpp"

namespace qv::test {
namespace {

// One command as the page sees it. keys and optional run in parallel: the tests use one index for
// both, so a row needs as many flags as keys. For execute_sql the flags {0, 0, 1, 1, 1} make sql
// and params required and leave offset, pageSize and connectionId optional.
struct Row {
    std::string_view name;
    app::Mode mode;
    std::vector<std::string_view> keys;  // payload keys in decoding order
    std::vector<bool> optional;          // per key
};

using M = app::Mode;
// The page's contract, written out independently of the table in the code.
const Row kContract[] = {
    {"list_dir", M::Sync, {"path"}, {0}},
    {"read_text_file", M::Sync, {"path"}, {0}},
    {"write_text_file", M::Sync, {"path", "contents", "encoding", "expected"}, {0, 0, 0, 1}},
    {"create_file", M::Sync, {"path"}, {0}},
    {"create_dir", M::Sync, {"path"}, {0}},
    {"rename_path", M::Sync, {"from", "to"}, {0, 0}},
    {"delete_path", M::Sync, {"path", "isDir"}, {0, 0}},
    {"clipboard_copy_files", M::Sync, {"paths", "cut"}, {0, 0}},
    {"clipboard_files", M::Sync, {}, {}},
    {"paste_files", M::Sync, {"destDir"}, {0}},
    {"reveal_in_folder", M::Sync, {"path"}, {0}},
    {"search_paths", M::Sync, {"root", "query", "limit"}, {0, 0, 0}},
    {"invalidate_search_index", M::Sync, {}, {}},
    {"watch_folder", M::Sync, {"path"}, {0}},
    {"unwatch_folder", M::Sync, {}, {}},
    {"terminal_spawn", M::Sync, {"cols", "rows"}, {0, 0}},
    {"terminal_write", M::Sync, {"data"}, {0}},
    {"terminal_resize", M::Sync, {"cols", "rows"}, {0, 0}},
    {"load_settings", M::Sync, {}, {}},
    {"set_last_folder", M::Sync, {"path"}, {1}},
    {"set_theme", M::Sync, {"theme"}, {0}},
    {"set_editor_settings", M::Sync, {"editor"}, {0}},
    {"set_formatter_settings", M::Sync, {"formatter"}, {0}},
    {"load_shell_layout", M::Sync, {}, {}},
    {"set_shell_layout", M::Sync, {"layout"}, {0}},
    {"load_session", M::Sync, {}, {}},
    {"save_session", M::Sync, {"session"}, {0}},
    {"save_tab_buffer", M::Sync, {"id", "text", "essential"}, {0, 0, 0}},
    {"delete_tab_buffer", M::Sync, {"id"}, {0}},
    {"history_list", M::Sync, {}, {}},
    {"history_record", M::Sync, {"record"}, {0}},
    {"history_set_pinned", M::Sync, {"id", "pinned"}, {0, 0}},
    {"history_delete", M::Sync, {"id"}, {0}},
    {"history_clear", M::Sync, {}, {}},
    {"list_connections", M::Sync, {}, {}},
    {"create_connection", M::Sync, {"input"}, {0}},
    {"update_connection", M::Sync, {"id", "input"}, {0, 0}},
    {"delete_connection", M::Sync, {"id"}, {0}},
    {"set_active_connection", M::Sync, {"id"}, {0}},
    {"export_connections", M::Sync, {"ids", "path"}, {0, 0}},
    {"preview_connection_import", M::Sync, {"path"}, {0}},
    {"import_connections", M::Sync, {"path"}, {0}},
    {"check_atp_connection", M::Task, {"connectionId"}, {1}},
    {"check_oic_connection", M::Task, {"connectionId"}, {1}},
    {"execute_sql", M::Task, {"sql", "params", "offset", "pageSize", "connectionId"}, {0, 0, 1, 1, 1}},
    {"ensure_velisto_objects", M::Task, {"connectionId"}, {1}},
    {"sso_login", M::Task, {"connectionId"}, {0}},
    {"sso_refresh", M::Task, {"connectionId"}, {0}},
    {"load_metadata", M::Task, {"connectionId"}, {1}},
    {"metadata_status", M::Sync, {"connectionId"}, {1}},
    {"metadata_tables", M::Sync, {"connectionId", "prefix", "limit"}, {1, 0, 1}},
    {"metadata_columns", M::Task, {"connectionId", "table"}, {1, 0}},
    {"metadata_overview", M::Sync, {}, {}},
    {"export_query", M::Task, {"request"}, {0}},
    {"cancel_export", M::Sync, {}, {}},
    {"mcp_status", M::Sync, {}, {}},
    {"mcp_set_enabled", M::Task, {"enabled"}, {0}},
    {"mcp_set_port", M::Task, {"port"}, {0}},
    {"mcp_regenerate_token", M::Task, {}, {}},
    {"report_connection_status", M::Sync, {"connectionId", "status"}, {0, 0}},
    {"reported_connection_statuses", M::Sync, {}, {}},
    {"start_notices", M::Sync, {}, {}},
};

TEST(CommandTable, HoldsExactlyTheContractsCommandsWithTheirModesAndArguments) {
    // Equal sizes catch a command added to the table but not to kContract; the lookups below catch
    // one that was removed or renamed. Neither check is enough alone, and together they rely on
    // kContract holding no name twice.
    ASSERT_EQ(app::command_table().size(), std::size(kContract));
    for (const auto& row : kContract) {
        SCOPED_TRACE(row.name);
        const app::Command* command = app::find_command(row.name);
        // An ASSERT, because the lines below dereference the pointer.
        ASSERT_NE(command, nullptr);
        EXPECT_EQ(command->mode, row.mode);
        // Must stop the test on a mismatch, since the loop indexes args by positions taken from
        // the contract's keys.
        ASSERT_EQ(command->args.size(), row.keys.size());
        for (std::size_t i = 0; i < row.keys.size(); ++i) {
            EXPECT_EQ(command->args[i].key, row.keys[i]);
            // The cast hands EXPECT_EQ a plain bool, whatever type indexing a vector<bool> gives.
            EXPECT_EQ(command->args[i].optional, static_cast<bool>(row.optional[i]));
        }
    }
}

using Channel = ChannelTest;

// A handler that ends by throwing, bound further down as "boom" to see what run_call makes of the
// exception.
Status disk_on_fire() {
    throw std::runtime_error("disk on fire");
}

// Sends calls with no arguments and works out from the contract which key the error must name.
// This pins the decoding order too: reordering two required keys of a command changes the message
// the page gets.
TEST_F(Channel, TheFirstMissingRequiredKeyDecidesTheError) {
    for (const auto& row : kContract) {
        SCOPED_TRACE(row.name);
        std::string_view first_required;
        // Optional keys are passed over, as leaving them out is no error. For metadata_tables the
        // flags are {1, 0, 1}: connectionId is skipped, prefix is taken and the loop ends, so the
        // error has to name prefix.
        for (std::size_t i = 0; i < row.keys.size(); ++i) {
            if (!row.optional[i]) {
                first_required = row.keys[i];
                break;
            }
        }
        // Empty when a command has no keys, like load_settings, or just optional ones, like
        // set_last_folder. With nothing missing, such a call would run the command instead of
        // failing on its arguments.
        if (first_required.empty()) continue;
        const Answer a = call(std::string(row.name));
        ASSERT_TRUE(a.handled);
        // The key appears twice in the text: once in the general "invalid args" frame and once in
        // the reason that follows the colon.
        EXPECT_EQ(error_of(a), "invalid args `" + std::string(first_required) + "` for command `" +
                                   std::string(row.name) + "`: command " + std::string(row.name) +
                                   " missing required key " + std::string(first_required));
    }
}

TEST_F(Channel, ArgumentErrorsNameTheKeyAndTheReadersMessage) {
    struct Case {
        std::string command;
        // nullopt sends a bytes payload in place of JSON, which gives a different error from a
        // JSON object that lacks the key.
        std::optional<std::string_view> args;
        std::string error;  // "" when the arguments are accepted
    };
    // Rows whose error starts with "invalid args" stop while the arguments are decoded; the others
    // get past that and fail or succeed in the command itself. So an offset of -5, which fits i64,
    // gets execute_sql as far as looking for a connection, while 1.5 stops at decoding. Likewise
    // 70000 is refused for cols because u16 ends at 65535, and a null limit is accepted because
    // that key is optional.
    const Case cases[] = {
        {"list_dir", "{\"path\":null}",
         "invalid args `path` for command `list_dir`: invalid type: null, expected a string"},
        {"list_dir", std::nullopt,
         "invalid args `path` for command `list_dir`: command list_dir expected a value for key path but the IPC call "
         "used a bytes payload"},
        {"execute_sql", std::nullopt,
         "invalid args `sql` for command `execute_sql`: command execute_sql expected a value for key sql but the IPC "
         "call used a bytes payload"},
        {"delete_path", R"({"path":"/x","isDir":"yes"})",
         "invalid args `isDir` for command `delete_path`: invalid type: string \"yes\", expected a boolean"},
        {"terminal_spawn", R"({"cols":70000,"rows":1})",
         "invalid args `cols` for command `terminal_spawn`: invalid value: integer `70000`, expected u16"},
        {"search_paths", R"({"root":"/","query":"a","limit":-1})",
         "invalid args `limit` for command `search_paths`: invalid value: integer `-1`, expected u64"},
        {"search_paths", R"({"root":"/","query":"a","limit":2.5})",
         "invalid args `limit` for command `search_paths`: invalid type: floating point `2.5`, expected u64"},
        {"search_paths", R"({"root":"/no/such/folder","query":"a","limit":0})", "/no/such/folder is not a folder"},
        {"invalidate_search_index", "{}", ""},
        {"watch_folder", R"({"path":"/no/such/folder"})", "No such file or directory (os error 2)"},
        {"unwatch_folder", "{}", ""},
        {"clipboard_copy_files", R"({"paths":[1],"cut":false})",
         "invalid args `paths` for command `clipboard_copy_files`: invalid type: integer `1`, expected a string"},
        {"clipboard_copy_files", R"({"paths":"a","cut":false})",
         "invalid args `paths` for command `clipboard_copy_files`: invalid type: string \"a\", expected a sequence"},
        {"execute_sql", R"({"sql":"s","params":[],"offset":-5})", "No active connection — set one up in Connections."},
        {"execute_sql", R"({"sql":"s","params":[],"offset":1.5})",
         "invalid args `offset` for command `execute_sql`: invalid type: floating point `1.5`, expected i64"},
        {"execute_sql", R"({"sql":"s","params":[{"name":"a","value":5,"paramType":"STRING"}]})",
         "invalid args `params` for command `execute_sql`: invalid type: integer `5`, expected a string"},
        {"execute_sql", R"({"sql":"s","params":[["a","1","STRING"]]})",
         "invalid args `params` for command `execute_sql`: invalid length 3, expected struct QueryParam with 4 "
         "elements"},
        {"metadata_tables", R"({"connectionId":null,"prefix":"AP","limit":null})",
         "No active connection — set one up in Connections."},
        {"metadata_tables", R"({"prefix":"AP","limit":-1})",
         "invalid args `limit` for command `metadata_tables`: invalid value: integer `-1`, expected u64"},
        {"set_theme", R"({"theme":"Dark"})",
         "invalid args `theme` for command `set_theme`: unknown variant `Dark`, expected `dark` or `light`"},
        {"set_theme", R"({"theme":null})",
         "invalid args `theme` for command `set_theme`: invalid type: null, expected string or map"},
        {"set_editor_settings", R"({"editor":null})",
         "invalid args `editor` for command `set_editor_settings`: invalid type: null, expected struct EditorSettings"},
        {"set_formatter_settings", R"({"formatter":7})",
         "invalid args `formatter` for command `set_formatter_settings`: invalid type: integer `7`, expected struct "
         "FormatterSettings"},
        {"history_record", R"({"record":{"sql":"s","connectionId":"c","connectionName":"n"}})",
         "invalid args `record` for command `history_record`: missing field `durationMs`"},
        {"create_connection", R"({"input":"x"})",
         "invalid args `input` for command `create_connection`: invalid type: string \"x\", expected struct "
         "ConnectionInput"},
        {"history_set_pinned", "{}",
         "invalid args `id` for command `history_set_pinned`: command history_set_pinned missing required key id"},
        {"load_settings", R"({"unexpected":1})", ""},
        {"report_connection_status", R"({"connectionId":"c1","status":"connected"})", ""},
    };
    for (const auto& c : cases) {
        // Names the failing row in the test output; "<bytes>" stands in where there is no JSON
        // text to show.
        SCOPED_TRACE(c.command + " " + std::string(c.args.value_or("<bytes>")));
        const Answer a = call(c.command, c.args);
        ASSERT_TRUE(a.handled);
        if (c.error.empty()) {
            EXPECT_TRUE(a.ok) << a.json;
        } else {
            EXPECT_EQ(error_of(a), c.error);
        }
    }
    // Depends on the last row above, which reported "connected" for c1 in this same app_. No
    // report was made for c2, so it reads as "unknown" instead of failing.
    EXPECT_EQ(mcp::reported_status(*app_.states->get<mcp::McpState>().shared, "c1"), "connected");
    EXPECT_EQ(mcp::reported_status(*app_.states->get<mcp::McpState>().shared, "c2"), "unknown");
}

// Names match by exact case. An unmatched name comes back as not handled, which is different from
// a handled call that answers with an error.
TEST_F(Channel, UnknownAndDifferentlyCasedNamesAreNotHandled) {
    EXPECT_FALSE(call("no_such_command").handled);
    EXPECT_FALSE(call("Load_Settings").handled);
    EXPECT_FALSE(call("LOAD_SETTINGS").handled);
}

TEST_F(Channel, WorkspaceCommandsAnswerThroughTheirStores) {
    Answer a = call("load_settings");
    ASSERT_TRUE(a.ok);
    // The closing brace in the searched text also pins theme as the last field of its object.
    EXPECT_NE(a.json.find(R"("theme":"dark"})"), std::string::npos);
    // The theme is given here as a map from the variant's name to null, the other form that
    // decoding accepts beside a plain string. A command with no value to return answers with the
    // JSON text null.
    EXPECT_EQ(call("set_theme", R"({"theme":{"light":null}})").json, "null");
    EXPECT_NE(call("load_settings").json.find(R"("theme":"light"})"), std::string::npos);

    // Records may come as arrays of their fields.
    EXPECT_TRUE(call("set_shell_layout", R"({"layout":[300,null]})").ok);
    // The two array entries filled panelWidth and openSection by position; the fields after them,
    // which the short array left out, come back with their defaults, such as 256 for
    // connectionsWidth.
    EXPECT_EQ(
        call("load_shell_layout").json,
        R"({"panelWidth":300,"openSection":null,"connectionsWidth":256,"connectionsCollapsed":false,"collapsedKinds":[]})");
    // The six entries are matched to the record's fields by position, so a change in the order of
    // those fields breaks such callers. The answer is a list that includes the new entry, not just
    // the entry itself.
    a = call("history_record", R"({"record":["select 1 from dual",[],"c1","Dev","fusion",5]})");
    ASSERT_TRUE(a.ok) << a.json;
    EXPECT_EQ(a.json.front(), '[');
    EXPECT_NE(a.json.find(R"("sql":"select 1 from dual")"), std::string::npos);
    EXPECT_EQ(call("history_clear").json, "[]");
}

// A page loaded afresh takes back what the one before it reported, each connection's last report.
TEST_F(Channel, ReportedStatusesComeBackAsTheLastReportOfEachConnection) {
    EXPECT_EQ(call("reported_connection_statuses").json, "[]");
    // c2 reports first and then again after c1. The answer must hold c2 once, with "connected" in
    // place of "checking", and must put c1 ahead of it.
    for (const auto* args :
         {R"({"connectionId":"c2","status":"checking"})", R"({"connectionId":"c1","status":"error"})",
          R"({"connectionId":"c2","status":"connected"})"})
        ASSERT_TRUE(call("report_connection_status", args).ok);
    EXPECT_EQ(call("reported_connection_statuses").json,
              R"([{"connectionId":"c1","status":"error"},{"connectionId":"c2","status":"connected"}])");
}

TEST_F(Channel, ATaskAnswersAfterTheDispatcherReturnedAndAThrowingHandlerStillAnswers) {
    const Answer task = call("check_atp_connection", R"({"connectionId":"x"})");
    EXPECT_TRUE(task.handled);
    EXPECT_EQ(error_of(task), "Connection not found");

    // Bound by hand and not looked up, so the test can run a handler that is not in the command
    // table.
    const app::Command throwing = app::bound<&disk_on_fire>("boom", app::Mode::Sync);
    platform::Reply reply;
    int answers = 0;
    // Counts the replies as well as keeping the last one, because a second answer to the same call
    // would otherwise go unnoticed.
    platform::IpcCall ipc{"boom", boost::json::object{}, [&](platform::Reply r) {
                              reply = std::move(r);
                              ++answers;
                          }};
    ::testing::internal::CaptureStderr();
    // In Sync mode the answer has arrived by the time this returns, so reply and answers can be
    // read below without waiting or locking.
    app::run_call(app_, throwing, ipc);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[app] boom failed unexpectedly: disk on fire\n");
    EXPECT_EQ(answers, 1);
    EXPECT_FALSE(reply.ok);
    // The error travels as a JSON string, so the quotes are part of the expected text. It is
    // worded differently from the line on standard error.
    EXPECT_EQ(reply.json, R"("Internal error in boom: disk on fire")");
}

// Keeps a completion alive after answers_later has returned. It is a global, so the test must
// reset it before checking that a later call left it empty.
std::optional<Completion<int>> held_completion;

// Returns no result of its own: the call is answered through done, whenever that is invoked. With
// keep true the completion moves into held_completion and the call stays open; with keep false it
// is destroyed on return.
void answers_later(Completion<int> done, bool keep) {
    if (!keep) return;  // drops its completion without answering
    held_completion = std::move(done);
}

TEST_F(Channel, ACommandThatAnswersThroughItsCompletionIsAnsweredOnceWhenItDoes) {
    // The one argument description covers keep. The completion is not part of the payload; the
    // binding supplies it as the first parameter.
    const app::Command later = app::bound<&answers_later>("later", app::Mode::Sync, app::arg::boolean("keep"));
    std::vector<platform::Reply> replies;
    std::mutex replies_lock;
    // Runs the command with the given JSON text, which must be valid because the parse result is
    // dereferenced unchecked. Replies from successive runs pile up in one vector, so the expected
    // size grows from 1 to 3 through the test.
    const auto run = [&](std::string_view args) {
        platform::IpcCall ipc{"later", *json::parse_value_text(args), [&](platform::Reply r) {
                                  // The first reply is pushed from another thread, hence the lock.
                                  const std::lock_guard lock(replies_lock);
                                  replies.push_back(std::move(r));
                              }};
        app::run_call(app_, later, ipc);
    };

    run(R"({"keep":true})");
    EXPECT_TRUE(replies.empty());
    ASSERT_TRUE(held_completion);
    // Answers from a second thread through a copy of the completion, then tries again with an
    // error. The first answer wins: one reply with the text 7 and no trace of "too late". Joining
    // here means replies can be read below without the lock.
    std::thread([done = *held_completion] {
        done(7);
        done(fail("too late"));
    }).join();
    // Drops the last kept copy before the replies are counted, which shows that letting go of a
    // completion already answered adds no second reply.
    held_completion.reset();
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_TRUE(replies[0].ok);
    EXPECT_EQ(replies[0].json, "7");

    // A completion dropped unanswered still answers the call, so the page never waits for ever.
    ::testing::internal::CaptureStderr();
    run(R"({"keep":false})");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[app] later ended without an answer\n");
    ASSERT_EQ(replies.size(), 2u);
    EXPECT_FALSE(replies[1].ok);
    EXPECT_EQ(replies[1].json, R"("Internal error in later: the command ended without an answer")");

    // An argument error answers at once, without running the function.
    run(R"({"keep":"x"})");
    // The string "x" is not a boolean, so decoding fails before answers_later is called. The reply
    // is already there when run returns, though this command normally answers later.
    ASSERT_EQ(replies.size(), 3u);
    EXPECT_FALSE(replies[2].ok);
    // Still empty since the reset above, so the function did not store a completion.
    EXPECT_FALSE(held_completion);
}

TEST(SharedStates, AreRegisteredOnceEachInTheirOrder) {
    app::SharedStates states = app::make_shared_states();
    // The order is part of the check: swapping two registrations fails the test even if the same
    // six types are present.
    const std::vector<std::type_index> expected = {
        typeid(files::TerminalState), typeid(metadata::MetadataCache), typeid(metadata::ExportState),
        typeid(files::WatchState),    typeid(files::SearchState),      typeid(mcp::McpState),
    };
    EXPECT_EQ(states.order(), expected);
    // Registration goes by type, not by object: a new WatchState is refused with a logic_error
    // because one is already held.
    EXPECT_THROW(states.manage(std::make_shared<files::WatchState>()), std::logic_error);
}

}  // namespace
}  // namespace qv::test

// The dispatcher: what it refuses itself and in which order, where it routes, and that nothing a tool
// throws escapes it.
#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <future>
#include <regex>

#include "core/clock.hpp"
#include "core/json/errors.hpp"
#include "core/json/record_value.hpp"
#include "mcp/tools/activity.hpp"
#include "mcp/tools/registry.hpp"
#include "tool_harness.hpp"

namespace qv::test {
namespace {

// The names come out in registry order, with ", " put before a name only once the string is
// non-empty, so there is no separator at either end. The unknown-name test builds its expected
// hint from this, which lets the registry grow without an edit there.
std::string all_tool_names() {
    std::string names;
    for (const auto& tool : mcp::tool_registry())
        names += (names.empty() ? "" : ", ") + std::string(tool.name);
    return names;
}

// Two orders are held here. Arguments that are not an object are refused before the name is
// checked, so "no_such_tool" with "[1]" gives invalid_arguments and not unknown_tool. A key the
// tool does not take is refused before its connection is resolved.
TEST(Dispatcher, ChecksArgumentsBeforeTheNameAndKeysBeforeAnyLookUp) {
    ToolHarness harness;
    // P exists and has the data role, so the unknown `limit` is the one thing the run_sql call
    // below can be refused for.
    harness.add(tool_connection("P", "p", {"data"}));
    const std::string not_object = R"({"error":"invalid_arguments","message":"arguments must be a JSON object"})";
    EXPECT_EQ(refusal_of(harness.call("no_such_tool", "[1]")), not_object);
    EXPECT_EQ(refusal_of(harness.call("list_connections", "[]")), not_object);
    EXPECT_EQ(refusal_of(harness.call("list_connections", R"("x")")), not_object);
    EXPECT_EQ(refusal_of(harness.call("describe_table", "true")), not_object);

    // The accepted keys are listed alphabetically. A tool that takes no arguments still gets the
    // hint, with nothing after "accepted: ".
    EXPECT_EQ(
        refusal_of(harness.call("run_sql", R"({"connection":"P","sql":"select 1 from dual","limit":5})")),
        R"({"error":"unknown_argument","hint":"accepted: binds, connection, max_rows, sql","message":"run_sql does not take `limit`"})");
    EXPECT_EQ(refusal_of(harness.call("list_connections", R"({"x":1})")),
              R"({"error":"unknown_argument","hint":"accepted: ","message":"list_connections does not take `x`"})");
    EXPECT_TRUE(harness.backend->calls().empty());  // no connection was looked up
}

// Names match exactly: another letter case, a trailing blank and the empty name are all unknown.
TEST(Dispatcher, UnknownNamesAreQuotedWithEveryRegisteredName) {
    ToolHarness harness;
    const std::string hint = "available: " + all_tool_names();
    // The expected hint is built from the same registry the dispatcher reads, so an empty or
    // reordered registry would agree with itself. This literal start keeps the comparison below
    // from passing on nothing.
    ASSERT_TRUE(hint.starts_with("available: list_connections, run_sql, ")) << hint;
    for (const std::string name : {"no_such_tool", "Describe_table", "describe_table ", "say \"hi\"\n", ""}) {
        const auto refused = harness.call(name, "{}");
        ASSERT_FALSE(refused) << name;
        EXPECT_EQ(refused.error().code, "unknown_tool");
        // A name from the caller may hold quotes or a newline, as one of these does, so the
        // message carries it in quoted and escaped form.
        EXPECT_EQ(refused.error().message, "no tool named " + json::debug_quoted(name));
        EXPECT_EQ(refused.error().hint, hint);
    }
    // The loop takes its expected text from debug_quoted; this literal checks the quoting without
    // that helper.
    EXPECT_EQ(harness.call("no_such_tool").error().message, R"(no tool named "no_such_tool")");
}

TEST(Dispatcher, RoutesRegisteredNamesToTheirBodies) {
    ToolHarness harness;
    // describe_table is routed: its own argument reader answers, with no arguments at all.
    EXPECT_EQ(refusal_of(harness.call("describe_table")),
              R"({"error":"invalid_arguments","message":"`connection` is required"})");
    // A JSON null counts as no arguments: it passes the object check that turns away arrays,
    // strings and booleans, and the tool's own reader then asks for `connection`.
    EXPECT_EQ(refusal_of(harness.call("search_tables", "null")),
              R"({"error":"invalid_arguments","message":"`connection` is required"})");
}

// A backend whose catalog read throws, with a secret in the exception's text.
class ThrowingBackend : public FakeBackend {
public:
    // Ordinary failures travel in the Result; throwing instead goes past the tool's error returns
    // and reaches the dispatcher's own handling.
    Result<std::optional<metadata::MetadataStatus>> catalog_info(const connections::Connection&) override {
        throw std::runtime_error("password hunter2 rejected");
    }
};

// The same word stands in the exception's text and in the query argument, so one search of the log
// finds a leak from either.
TEST(Dispatcher, AToolThatThrowsIsInternalAndNamesOnlyTheTool) {
    ToolHarness harness;
    auto throwing = std::make_shared<ThrowingBackend>();
    harness.use_backend(throwing);
    harness.add(tool_connection("P", "p", {"data"}));
    // The capture has to be closed by GetCapturedStderr before the assertions run, or their own
    // output would be swallowed with the log.
    testing::internal::CaptureStderr();
    const auto refused = harness.call("search_tables", R"({"connection":"P","query":"hunter2"})");
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(refusal_of(refused),
              R"({"error":"internal","message":"the tool search_tables stopped on an unexpected error"})");
    EXPECT_EQ(mcp::tool_http_status(refused.error()), 500u);
    EXPECT_NE(log.find("[mcp] tool \"search_tables\" stopped on an unexpected error"), std::string::npos) << log;
    // The log may name the tool, but neither what was thrown nor what was passed.
    EXPECT_EQ(log.find("hunter2"), std::string::npos) << log;
    // And the next call is served as usual.
    EXPECT_EQ(harness.call("describe_table", R"({"connection":"nobody","table":"T"})").error().code,
              "unknown_connection");
}

// Runs the call on `executor`, cancellable through `signal`; the future holds what the call threw (null when
// it answered).
std::future<std::exception_ptr> spawn_call(const mcp::ToolContext& context, const std::string& tool,
                                           std::string_view arguments, const boost::asio::any_io_executor& executor,
                                           boost::asio::cancellation_signal& signal) {
    // The completion handler runs after this function has returned, so it shares ownership of the
    // promise; a local one would be gone by then.
    auto ended = std::make_shared<std::promise<std::exception_ptr>>();
    // The arguments are parsed here, on the calling thread, so malformed JSON throws out of
    // spawn_call and not through the future. The tool's outcome is dropped: callers learn only
    // whether the call threw. The caller keeps `signal` alive until the future is ready, because
    // the slot belongs to it.
    boost::asio::co_spawn(
        executor, mcp::dispatch_tool_call(context, tool, boost::json::parse(arguments)),
        boost::asio::bind_cancellation_slot(
            signal.slot(), [ended](std::exception_ptr thrown, mcp::ToolOutcome) { ended->set_value(thrown); }));
    return ended->get_future();
}

// The type behind an exception_ptr can be told only by rethrowing it. A null pointer, meaning the
// call answered, and an exception of another type both give false.
bool is_abandoned(const std::exception_ptr& thrown) {
    try {
        if (thrown) std::rethrow_exception(thrown);
    } catch (const mcp::CallAbandoned&) {
        return true;
    } catch (...) {
    }
    return false;
}

// A backend whose SQL call sees the client go away between two of its waits: the next wait throws
// operation_aborted instead of completing with an error.
class CancelledBetweenWaits : public FakeBackend {
public:
    mcp::Task<query::QueryResult> run_report_sql(connections::Connection, std::string, std::vector<query::QueryParam>,
                                                 std::int64_t, std::int64_t, std::uint32_t) override {
        const auto executor = co_await boost::asio::this_coro::executor;
        co_await boost::asio::post(executor, boost::asio::use_awaitable);
        // The coroutine is running at this point, so no pending wait receives the signal; it is
        // only recorded in the coroutine's cancellation state, and the next co_await throws. The
        // type must be terminal, the one kind a coroutine started by co_spawn reacts to by
        // default.
        signal.emit(boost::asio::cancellation_type::terminal);
        co_await boost::asio::post(executor, boost::asio::use_awaitable);
        // Reached only if the cancellation had no effect; the call would then answer and
        // is_abandoned would be false.
        co_return query::QueryResult{};
    }
    // It lives in the backend so that run_report_sql can emit the same signal whose slot
    // spawn_call binds to the call.
    boost::asio::cancellation_signal signal;
};

TEST(Dispatcher, ACallCancelledBetweenTwoWaitsIsAbandonedAndNotLoggedAsAnError) {
    ToolHarness harness;
    auto cancelling = std::make_shared<CancelledBetweenWaits>();
    harness.use_backend(cancelling);
    harness.add(tool_connection("P", "p", {"data"}));
    testing::internal::CaptureStderr();
    // get() blocks the test thread until the call has ended, so the log and the events read
    // afterwards are complete.
    const std::exception_ptr thrown =
        spawn_call(harness.context, "run_sql", R"({"connection":"P","sql":"select 1 from dual"})",
                   boost::asio::make_strand(async::process_io()), cancelling->signal)
            .get();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(is_abandoned(thrown));
    EXPECT_EQ(log.find("stopped on an unexpected error"), std::string::npos) << log;
    const auto events = cancelling->activity();
    ASSERT_EQ(events.size(), 1u);  // started, and nothing closes it
    EXPECT_EQ(events[0].at("phase"), "started");
}

// The client goes away while a tool's remote call waits: whatever the family, the started event stays alone
// (no "failed" for the dropped wait) and nothing answers.
TEST(Dispatcher, AnAbandonedRemoteCallOfEveryFamilyGetsNoClosingEvent) {
    struct Case {
        std::string tool;
        std::string arguments;
    };
    // One tool or more for each group of remote calls, each with arguments good enough to reach
    // the backend; a call refused earlier would leave nothing to abandon.
    const Case cases[] = {
        {"run_sql", R"({"connection":"Pod","sql":"select 1 from dual"})"},
        {"bip_list_folder", R"({"connection":"Pod","folder":"/Custom"})"},
        {"atp_run_sql", R"({"connection":"Db","sql":"select 1 from dual"})"},
        {"fusion_rest_get", R"({"connection":"Pod","path":"/fscmRestApi/resources/11.13.18.05/setupTasks"})"},
        {"fusion_rest_post", R"({"connection":"Pod","path":"/fscmRestApi/resources/11.13.18.05/x","body":{}})"},
        {"oic_get_instance", R"({"connection":"Flows","instance":"900123"})"},
        {"oic_list_integrations", R"({"connection":"Flows"})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tool);
        ToolHarness harness;
        // The three connections supply the kinds and roles the cases ask for, and POST is switched
        // on separately from the rest role. They are built anew for each case, so the event counts
        // below start from zero.
        auto pod = tool_connection("Pod", "pod", {"data", "bip", "rest"});
        pod.rest_writes.post = true;
        harness.add(pod);
        auto db = tool_connection("Db", "db", {"atp"}, "atp");
        db.atp_schema = "APP";
        harness.add(db);
        harness.add(tool_connection("Flows", "flows", {"oic"}, "oic"));
        // Holding must start before the call is spawned, or the remote call could complete before
        // the signal arrives.
        harness.backend->hold();

        // The call and the posted emit share this strand, so they never run at the same time; a
        // cancellation signal may not be used from two threads at once.
        const auto strand = boost::asio::make_strand(async::process_io());
        boost::asio::cancellation_signal signal;
        auto ended = spawn_call(harness.context, c.tool, c.arguments, strand, signal);
        // Waiting until the backend has the call makes the signal meet a remote call under way and
        // not one that has yet to start.
        ASSERT_TRUE(harness.backend->wait_for_calls(1));
        // The signal is emitted where the call runs, as the server does when the client's connection closes.
        boost::asio::post(strand, [&] { signal.emit(boost::asio::cancellation_type::terminal); });
        const std::exception_ptr thrown = ended.get();
        // Released only after the call has ended, so the ending seen above comes from the
        // cancellation and not from the backend letting go.
        harness.backend->release();
        EXPECT_TRUE(is_abandoned(thrown));
        EXPECT_EQ(harness.backend->abandoned(), 1u);
        const auto events = harness.backend->activity();
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].at("phase"), "started");
        EXPECT_EQ(events[0].at("tool"), boost::json::value(c.tool));
    }
}

// Each block ends its ActivityCall before the next begins, which fixes the positions used below: 0
// and 1 for run_sql, 2 and 3 for the REST call, 4 and 5 for the folder listing, 6 for the
// abandoned call, 7 for the connection change. That makes 2 + 2 + 2 + 1 + 1 = 8.
TEST(Activity, OneRemoteCallIsAStartedAndAClosingEventSharingAnId) {
    FakeBackend backend;
    {
        mcp::ActivityCall call(backend, "run_sql", "Dev \"1\"", "select 1 from dual");
        call.finished(3);
        call.failed("too late");  // a call closes once
    }
    {
        mcp::ActivityCall call(backend, "fusion_rest_get", "Dev", "GET /fscmRestApi/x");
        call.failed("Fusion REST call failed (500): boom");
    }
    {
        mcp::ActivityCall call(backend, "bip_list_folder", "Dev", "getFolderContents /");
        // Without a count the closing event has no `rows` member at all, as the keys of event 5
        // show.
        call.finished();
    }
    { mcp::ActivityCall abandoned(backend, "run_sql", "Dev", "select 2 from dual"); }
    mcp::emit_connection_change(backend, mcp::ConnectionChange::Deleted, "Old");

    const auto events = backend.activity();
    ASSERT_EQ(events.size(), 8u);
    // Joins an event's member names in sorted order, each followed by a blank, hence the blank
    // that ends every expected string. Comparing the whole list also catches a member too many.
    const auto keys = [](const boost::json::value& event) {
        std::string out;
        for (const auto* member : json::sorted_members(event.as_object()))
            out += std::string(member->key()) + " ";
        return out;
    };
    EXPECT_EQ(keys(events[0]), "at connection id phase sql tool ");
    EXPECT_EQ(keys(events[1]), "at connection durationMs id phase rows tool ");
    EXPECT_EQ(keys(events[3]), "at connection durationMs error id phase tool ");
    EXPECT_EQ(keys(events[5]), "at connection durationMs id phase tool ");
    EXPECT_EQ(keys(events[7]), "at connection kind ");

    const auto& started = events[0].as_object();
    const auto& finished = events[1].as_object();
    // 12 + 1 + 3 + 1 + 15 = 32 lowercase hex digits: a version 4 UUID written without dashes, with
    // its version digit at place 13 and its variant digit at place 17.
    EXPECT_TRUE(std::regex_match(std::string(started.at("id").as_string()),
                                 std::regex("[0-9a-f]{12}4[0-9a-f]{3}[89ab][0-9a-f]{15}")));
    EXPECT_EQ(started.at("id"), finished.at("id"));
    EXPECT_NE(events[0].at("id"), events[2].at("id"));
    EXPECT_EQ(started.at("phase"), "started");
    EXPECT_EQ(started.at("sql"), "select 1 from dual");
    EXPECT_EQ(started.at("connection"), "Dev \"1\"");
    EXPECT_EQ(finished.at("phase"), "finished");
    EXPECT_EQ(finished.at("rows"), 3);
    EXPECT_EQ(finished.at("tool"), "run_sql");
    // Both events can fall in the same millisecond, so equal times are accepted.
    EXPECT_GE(finished.at("at").as_uint64(), started.at("at").as_uint64());
    // Read after the events were emitted, so it bounds their times from above. The lower bound of
    // 60,000 ms leaves room for a slow run yet fails a time given in seconds.
    const auto now = clock::unix_millis();
    EXPECT_LE(started.at("at").as_uint64(), now);
    EXPECT_GT(started.at("at").as_uint64(), now - 60'000);
    EXPECT_EQ(events[3].at("phase"), "failed");
    EXPECT_EQ(events[3].at("error"), "Fusion REST call failed (500): boom");
    // The abandoned call emitted its started event only; the connection event follows it.
    EXPECT_EQ(events[6].at("phase"), "started");
    EXPECT_EQ(events[7].at("kind"), "connection_deleted");
    EXPECT_EQ(events[7].at("connection"), "Old");
}

}  // namespace
}  // namespace qv::test

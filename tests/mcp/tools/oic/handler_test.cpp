// The Integration Cloud tools through the dispatcher against an instance behind the fake backend: the gate
// before anything else, each tool's arguments in their order, the requests each sends and the answers it
// gives, the lookup's completeness, the submit body, and the exported archive's file.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <boost/json/parse.hpp>

#include "core/json/json.hpp"
#include "mcp/tools/routes.hpp"
#include "oic/flow/describe.hpp"
#include "oic/iar_builder.hpp"
#include "oic/rows.hpp"
#include "oic_instance.hpp"

namespace qv::test {
namespace {

namespace js = boost::json;
namespace stdfs = std::filesystem;

// The answer's keys in the order they are written (byte order).
std::string keys_of(const mcp::ToolOutcome& outcome) {
    // A refusal comes back as its own text, so a test that expected keys fails with the refusal
    // shown instead of reading a value that is not there.
    if (!outcome) return refusal_of(outcome);
    std::vector<std::string> names;
    for (const auto& member : outcome->as_object())
        names.emplace_back(member.key());
    // Object members keep the order in which they were inserted, so the names are sorted to make
    // the result independent of how the answer was built. Byte order puts `adapterConnections`
    // ahead of `complete`, for instance.
    std::ranges::sort(names);
    std::string keys;
    for (const auto& name : names)
        keys += (keys.empty() ? "" : ",") + name;
    return keys;
}

// Joins the labels of the requests reported so far, oldest first. Each request also leaves a
// second event once it is over, so only the `started` ones are taken; otherwise every label would
// appear twice. The events pile up over a whole test, which is why some callers compare just a
// prefix.
std::string labels(const OicInstanceBackend& instance) {
    std::string out;
    for (const auto& event : instance.activity())
        if (event.at("phase") == "started")
            out += (out.empty() ? "" : " ; ") + std::string(event.at("sql").as_string());
    return out;
}

// Packs one `project.xml` into an archive under a folder named after the code and version. The
// bytes carry time stamps, so two calls with the same text need not give equal archives; compare
// with the stored bytes, not with a fresh build.
std::string orchestrated_archive(std::string_view project) {
    IarBuilder builder;
    builder.add("icspackage/project/QJ_INV_SYNC_02.00.0000/PROJECT-INF/project.xml", std::string(project));
    return builder.finish();
}

// A minimal project that can still be described: it has an `<orchestration>` element, and the
// version of this text without one is refused in a later test.
constexpr std::string_view kProject =
    R"(<icsproject><projectName>Invoice sync</projectName><projectDescription>Sends invoices</projectDescription>)"
    R"(<orchestration><globalTry><stop/></globalTry></orchestration></icsproject>)";

// GoogleTest builds a new fixture for each test, so lists, bodies, requests and events never carry
// over. The common ground is one integration code in two versions, of which only 02.00.0000 is
// activated and has a definition and an archive to serve.
struct OicTools : ::testing::Test {
    OicTools() {
        auto& integrations = harness.instance->lists[oic::oic_integrations_path()];
        // The order of these two matters: a later test reaches the activated version as element 1
        // of this list in order to deactivate it.
        integrations.push_back(OicInstanceBackend::integration("QJ_INV_SYNC", "01.00.0000", "CONFIGURED"));
        integrations.push_back(OicInstanceBackend::integration("QJ_INV_SYNC", "02.00.0000", "ACTIVATED"));
        harness.instance->bodies[oic::oic_integration_path("QJ_INV_SYNC", "02.00.0000")] = R"({"code":"QJ_INV_SYNC"})";
        harness.instance->bodies[archive_path] = orchestrated_archive(kProject);
    }

    // A list answer comes written as text: read back as a value, so every answer is checked the same way.
    mcp::ToolOutcome call(std::string tool, std::string_view arguments) {
        auto outcome = harness.call(std::move(tool), arguments);
        // Parsing yields a value of its own before the assignment replaces the text it was read
        // from. Answers that are already trees pass through unchanged, and refusals are left
        // alone.
        if (outcome && outcome->if_written()) *outcome = js::parse(*outcome->if_written());
        return outcome;
    }
    // Counts the requests since the fixture was built. Tests take it before and after a call, and
    // the difference is what that call sent.
    std::size_t sent() const { return harness.instance->sent().size(); }

    OicHarness harness;
    // Initialised before the constructor's body runs, which already uses it as the key for the
    // archive.
    const std::string archive_path = oic::oic_integration_path("QJ_INV_SYNC", "02.00.0000") + "/archive";
};

TEST_F(OicTools, TheGateComesFirstAndOtherNamesAreDeclinedUntouched) {
    // Unlike `Nobody` in the cases below, `Pod` is a connection that exists, so calls on it get
    // past the search by name and are stopped by the role instead.
    harness.add(tool_connection("Pod", "pod-id", {"oic", "data"}, "fusion"));
    // Goes to the Integration Cloud handler directly, not through the harness. The result without
    // a value means "not mine", which differs from a refusal: the tool name is matched with its
    // case, whereas connection names are not.
    const auto declined = run_io(mcp::call_oic_tool(harness.context, "OIC_LIST_INTEGRATIONS", js::object{}));
    EXPECT_FALSE(declined.has_value());
    struct Case {
        std::string tool;
        std::string arguments;
        std::string error;
    };
    // The first case also lacks `integration` and `save_to`, yet must report the connection; with
    // a known connection the same call is told that `integration` is required. That pair is what
    // shows the gate running ahead of the arguments. The last case names no connection at all and
    // so fails as an argument error.
    const std::vector<Case> cases = {
        {"oic_export_integration", R"({"connection":"Nobody"})", "unknown_connection"},
        {"oic_get_lookup", R"({"connection":"Pod","lookup":"X"})", "role_not_enabled"},
        {"oic_submit_integration", R"({"connection":"Pod","integration":"QJ_INV_SYNC"})", "role_not_enabled"},
        {"oic_list_lookups", R"({"filter":"X"})", "invalid_arguments"},
    };
    for (const auto& c : cases) {
        const auto outcome = call(c.tool, c.arguments);
        ASSERT_FALSE(outcome) << c.tool;
        EXPECT_EQ(outcome.error().code, c.error) << c.tool;
    }
    EXPECT_EQ(sent(), 0u);
    // Activity is checked besides the requests, because a call refused at the gate must not be
    // reported as started either.
    EXPECT_TRUE(harness.instance->activity().empty());
    // The name is found whatever its case; the answer names it as stored.
    const auto listed = call("oic_list_lookups", R"({"connection":"oic uat"})");
    ASSERT_TRUE(listed) << refusal_of(listed);
    EXPECT_EQ(listed->at("connection"), "OIC UAT");
}

TEST_F(OicTools, ArgumentsAreReadInOrderAndTheFirstBadOneIsRefusedBeforeAnyRequest) {
    struct Case {
        std::string tool;
        std::string arguments;
        std::string message;
    };
    // Where two arguments are missing, the first in the tool's order is named: export asks for
    // `integration` before `save_to`. A null counts as a wrong type for a required argument such
    // as `lookup`, though an optional one may be null. For `limit`, the number 2.5 and the string
    // "5" get different messages, since one is a number that does not fit and the other is no
    // number.
    const std::vector<Case> cases = {
        {"oic_export_integration", R"({"connection":"OIC UAT"})", "`integration` is required"},
        {"oic_export_integration", R"({"connection":"OIC UAT","integration":"QJ_INV_SYNC"})", "`save_to` is required"},
        {"oic_get_integration", R"({"connection":"OIC UAT","integration":5})", "`integration` must be a string"},
        {"oic_describe_flow", R"({"connection":"OIC UAT","integration":"  "})", "`integration` must not be empty"},
        {"oic_get_lookup", R"({"connection":"OIC UAT","lookup":null})", "`lookup` must be a string"},
        {"oic_get_instance", R"({"connection":"OIC UAT"})", "`instance` is required"},
        {"oic_get_instance_activity", R"({"connection":"OIC UAT","instance":""})", "`instance` must not be empty"},
        {"oic_list_integrations", R"({"connection":"OIC UAT","limit":0})", "`limit` must be a positive integer"},
        {"oic_list_integrations", R"({"connection":"OIC UAT","limit":2.5})", "`limit` must be a positive integer"},
        {"oic_list_connections", R"({"connection":"OIC UAT","limit":"5"})", "`limit` must be an integer"},
        {"oic_list_instances", R"({"connection":"OIC UAT","limit":-1})", "`limit` must be a positive integer"},
        {"oic_submit_integration", R"({"connection":"OIC UAT","integration":"QJ_INV_SYNC","parameters":[]})",
         "`parameters` must be an object of name/value pairs"},
        {"oic_submit_integration", R"({"connection":"OIC UAT","integration":"QJ_INV_SYNC","parameters":"P=1"})",
         "`parameters` must be an object of name/value pairs"},
        {"oic_submit_integration", R"({"connection":"OIC UAT","parameters":{}})", "`integration` is required"},
    };
    // The message is spliced into the JSON as it stands, which works because the messages in the
    // table contain backticks but no double quotes or backslashes.
    for (const auto& c : cases)
        EXPECT_EQ(refusal_of(call(c.tool, c.arguments)),
                  R"({"error":"invalid_arguments","message":")" + c.message + R"("})")
            << c.tool << " " << c.arguments;
    // Checked once after the loop, so it covers the whole table: not even the version listing may
    // go out before the arguments are accepted.
    EXPECT_EQ(sent(), 0u);
}

TEST_F(OicTools, TheListsAnswerTheirRowsWithTheirLimitsAndLabels) {
    auto& integrations = harness.instance->lists[oic::oic_integrations_path()];
    // With the two from the fixture the instance now holds 2502 integrations, more than the
    // largest limit of 2000, so both the default and the maximum can be seen to cut.
    for (int i = 0; i < 2500; ++i)
        integrations.push_back(OicInstanceBackend::integration("X" + std::to_string(i), "01.00.0000", "ACTIVATED"));
    struct Case {
        std::string arguments;
        std::size_t count;
        bool complete;
        std::string label;
    };
    // A limit of 5000 is lowered to 2000 rather than refused. A null limit, a blank filter and a
    // filter that is not a string all count as absent. A filter with text in it is not trimmed: "
    // X249" matches nothing, while "x249" finds X249 and X2490 to X2499, 11 rows. Those 11 are
    // under the limit of 50, so the answer is complete; the limit counts matches, not the items
    // read.
    const std::vector<Case> cases = {
        {R"({"connection":"OIC UAT","limit":5000})", 2000, false, "(all)"},
        {R"({"connection":"OIC UAT","limit":null,"filter":"  "})", 200, false, "(all)"},
        {R"({"connection":"OIC UAT","filter":" X249"})", 0, true, " X249"},
        {R"({"connection":"OIC UAT","filter":"x249","limit":50})", 11, true, "x249"},
        {R"({"connection":"OIC UAT","filter":17})", 200, false, "(all)"},
    };
    for (const auto& c : cases) {
        // Events accumulate from case to case, so the size before the call is the index of the
        // first event that this call adds.
        const auto before = harness.instance->activity().size();
        const auto outcome = call("oic_list_integrations", c.arguments);
        ASSERT_TRUE(outcome) << refusal_of(outcome);
        EXPECT_EQ(keys_of(outcome), "complete,connection,count,integrations");
        EXPECT_EQ(outcome->at("count"), c.count) << c.arguments;
        EXPECT_EQ(outcome->at("integrations").as_array().size(), c.count);
        EXPECT_EQ(outcome->at("complete"), c.complete) << c.arguments;
        // The label shows the filter exactly as given, leading space included, and falls back to
        // "(all)" when no filter applies.
        EXPECT_EQ(harness.instance->activity()[before].at("sql"), js::value(c.label));
    }
    auto& lookups = harness.instance->lists[oic::oic_lookups_path()];
    // 150 lookups against the fixed maximum of 100: the answer stops at 100 and `complete` must
    // own up to the rest. The tool has no `limit` argument to raise it.
    for (int i = 0; i < 150; ++i)
        lookups.push_back(js::object{{"name", "L" + std::to_string(i)}});
    const auto cut = call("oic_list_lookups", R"({"connection":"OIC UAT"})");
    EXPECT_EQ(keys_of(cut), "complete,connection,count,lookups");
    EXPECT_EQ(cut->at("count"), 100u);
    EXPECT_EQ(cut->at("complete"), false);
    auto& adapters = harness.instance->lists[oic::oic_connections_path()];
    // The adapter type comes in two shapes, an object with a name and a plain string, and both
    // must be readable by the filter. "Ledger" does not contain "erp", so this row can be found
    // only through the name inside its type, and only if case is ignored.
    adapters.push_back(js::object{{"id", "A"}, {"name", "Ledger"}, {"adapterType", js::object{{"name", "erp"}}}});
    adapters.push_back(js::object{{"id", "B"}, {"name", "Drop"}, {"adapterType", "FTP"}});
    const auto erp = call("oic_list_connections", R"({"connection":"OIC UAT","filter":"ERP"})");
    EXPECT_EQ(keys_of(erp), "adapterConnections,complete,connection,count");
    EXPECT_EQ(erp->at("count"), 1u) << answer_of(erp);
    EXPECT_EQ(erp->at("complete"), true);
    // The last request is the one for the adapter connections, and it must carry no value for
    // `totalResults`.
    EXPECT_EQ(query_value(harness.instance->sent().back(), "totalResults"), "");
}

// The lists write their answers straight from the items: the bytes are those of the answer built as a tree
// and written sorted, whichever side of the other members the rows' key falls on.
TEST_F(OicTools, AListAnswerIsTheTreeWritersText) {
    const auto tricky = [](std::string name) {
        return js::parse(R"({"version":"01.00.0000","name":")" + name +
                         R"(","id":"\u00c9T\u00c9|1","lockedFlag":{"z":[1.5e300,-0.0],"a":null},)"
                         R"("description":"tab\t \"q\" \u0001 \u65e5","adapterType":{"type":"\u00e9\/x"},)"
                         R"("lastUpdatedDate":"2026","createdBy":7})");
    };
    struct Case {
        std::string tool;
        std::string path;
        oic::RowKind kind;
        std::string rows_key;
    };
    // The keys are chosen for where they sort: `adapterConnections` comes before `complete`, while
    // `integrations` and `lookups` come after `count`. A writer that put the rows in a fixed place
    // would fail on one side or the other.
    const Case cases[] = {
        {"oic_list_integrations", oic::oic_integrations_path(), oic::RowKind::Integration, "integrations"},
        {"oic_list_connections", oic::oic_connections_path(), oic::RowKind::AdapterConnection, "adapterConnections"},
        {"oic_list_lookups", oic::oic_lookups_path(), oic::RowKind::Lookup, "lookups"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tool);
        auto& items = harness.instance->lists[c.path];
        // Drops the two integrations that the fixture added, so each tool sees the same items.
        items.clear();
        for (int i = 0; i < 120; ++i)
            items.push_back(tricky("N\u00fc" + std::to_string(i)));
        // An item that is not an object must be passed over without upsetting the rest; it adds
        // nothing to the 31 rows expected.
        items.push_back(js::value(3));
        // Calls the harness directly, because the fixture's own `call` would parse the text and
        // lose the very bytes under test. The filter has a capital letter outside ASCII while the
        // names have the small one, so matching must ignore case there too.
        const auto outcome = harness.call(c.tool, R"({"connection":"OIC UAT","filter":"\u00dc1"})");
        ASSERT_TRUE(outcome) << refusal_of(outcome);
        ASSERT_NE(outcome->if_written(), nullptr);
        js::array rows;
        // The expected rows are made with the library's own filter and row builder, so this test
        // judges only how the answer is written, not which rows or fields are chosen.
        for (const auto& item : items)
            if (oic::oic_item_matches_filter(c.kind, item, "\u00dc1")) rows.push_back(oic::build_row(c.kind, item));
        ASSERT_EQ(rows.size(), 31u);  // the names ending 1, 10 to 19 and 100 to 119
        // `complete` can be fixed at true because 31 rows are below each default: 200
        // integrations, 50 adapter connections and 100 lookups.
        const js::object tree{
            {"complete", true}, {"connection", "OIC UAT"}, {"count", rows.size()}, {c.rows_key, rows}};
        EXPECT_EQ(*outcome->if_written(), json::sorted_json(tree));
    }
}

TEST_F(OicTools, TheIntegrationToolsNameTheVersionTheyUsed) {
    // A blank `version` counts as none given, so the activated version is picked and
    // `version_source` says `default_active`.
    const auto definition =
        call("oic_get_integration", R"({"connection":"OIC UAT","integration":"QJ_INV_SYNC","version":" "})");
    // `integration` is answered as the code and version joined, not as the bare code that was
    // asked for, and `other_versions` lists only the versions passed over, each with its status.
    EXPECT_EQ(answer_of(definition),
              R"({"connection":"OIC UAT","definition":{"code":"QJ_INV_SYNC"},"integration":"QJ_INV_SYNC|02.00.0000",)"
              R"("other_versions":[{"status":"CONFIGURED","version":"01.00.0000"}],"status":"ACTIVATED",)"
              R"("version":"02.00.0000","version_source":"default_active"})");
    // Two requests lie behind the answer: the listing that settles the version is labelled with
    // the text given, and the fetch with the id that came out of it.
    EXPECT_EQ(labels(*harness.instance), "QJ_INV_SYNC ; QJ_INV_SYNC|02.00.0000");

    const auto flow = call("oic_describe_flow", R"({"connection":"OIC UAT","integration":"QJ_INV_SYNC"})");
    EXPECT_EQ(keys_of(flow), "connection,flow,integration,other_versions,status,version,version_source");
    EXPECT_EQ(json::sorted_json(flow->at("flow")),
              json::sorted_json(*oic::describe_iar_flow(orchestrated_archive(kProject))));

    // An archive the reader cannot describe is refused with its text, after both requests were reported.
    harness.instance->bodies[archive_path] = orchestrated_archive("<icsproject><flow/></icsproject>");
    const auto before = harness.instance->activity().size();
    EXPECT_EQ(
        refusal_of(call("oic_describe_flow", R"({"connection":"OIC UAT","integration":"QJ_INV_SYNC"})")),
        R"({"error":"bad_response","message":"project.xml has no orchestration — only orchestrated integrations are described"})");
    // Two requests with two events each. Fewer would mean that the failure to read the archive had
    // swallowed the end of the second request.
    EXPECT_EQ(harness.instance->activity().size() - before, 4u);

    // Two versions, none activated: refused, and nothing is fetched after the listing.
    harness.instance->lists[oic::oic_integrations_path()][1].as_object()["status"] = "CONFIGURED";
    const auto sent_before = sent();
    EXPECT_EQ(call("oic_describe_flow", R"({"connection":"OIC UAT","integration":"QJ_INV_SYNC"})").error().code,
              "ambiguous_version");
    // The single request is the listing, which cannot be spared: only its statuses show that the
    // choice is ambiguous.
    EXPECT_EQ(sent() - sent_before, 1u);
}

// The `id` oic_list_integrations gives is the code and the version: taken apart, never sent on whole with a
// version glued to it; a `version` that says otherwise is refused before anything is asked.
TEST_F(OicTools, AnIdFromTheListNamesTheCodeAndTheVersion) {
    // The id names the version that is not activated. If the version in it were ignored, the
    // default would pick 02.00.0000 and the path compared below would differ.
    const std::string first = oic::oic_integration_path("QJ_INV_SYNC", "01.00.0000");
    harness.instance->bodies[first] = R"({"code":"QJ_INV_SYNC","version":"01.00.0000"})";
    harness.instance->bodies[first + "/archive"] = orchestrated_archive(kProject);
    harness.instance->bodies[first + "/schedule/jobs"] = R"({"id":"job-1"})";
    // The process id keeps test runs going on at the same time out of each other's folder.
    const stdfs::path scratch = stdfs::temp_directory_path() / ("oic-id-" + std::to_string(::getpid()));
    stdfs::create_directories(scratch);
    const std::string folder = scratch.string();
    struct Case {
        std::string tool;
        std::string arguments;  // after the connection
        std::string outcome;    // "<integration> <version_source> <last path>", or the refusal
    };
    const std::string requested = "QJ_INV_SYNC|01.00.0000 requested ";
    const std::string contradiction =
        R"({"error":"invalid_arguments","hint":"pass the id alone, or the code with `version`","message":)"
        R"("`version` \"02.00.0000\" contradicts the version in `integration` \"QJ_INV_SYNC|01.00.0000\""})";
    // The text is placed between escaped quotes inside JSON, so it must not hold characters that
    // JSON would escape itself; the bars, spaces and digits used below are fine.
    const auto malformed = [](std::string text) {
        return R"({"error":"invalid_arguments","hint":"pass the code, e.g. `QJ_INV_SYNC`, or an `id` exactly as )"
               R"(oic_list_integrations gives it","message":"`integration` \")" +
               text + R"(\" is neither a code nor an id of a code and a version"})";
    };
    // A repeated `version` is allowed when it agrees with the id and refused when it does not. An
    // id is malformed when either side of the bar is empty or blank, or when there is a second
    // bar. `oic_list_instances` takes the same form although it has no `version` argument.
    const std::vector<Case> cases = {
        {"oic_get_integration", R"("integration":"QJ_INV_SYNC|01.00.0000")", requested + first},
        {"oic_get_integration", R"("integration":"QJ_INV_SYNC|01.00.0000","version":"01.00.0000")", requested + first},
        {"oic_describe_flow", R"("integration":"QJ_INV_SYNC|01.00.0000")", requested + first + "/archive"},
        {"oic_export_integration",
         R"("integration":"QJ_INV_SYNC|01.00.0000","save_to":")" + folder + R"(/QJ_INV_SYNC.iar")",
         requested + first + "/archive"},
        {"oic_submit_integration", R"("integration":"QJ_INV_SYNC|01.00.0000")", requested + first + "/schedule/jobs"},
        {"oic_get_integration", R"("integration":"QJ_INV_SYNC|01.00.0000","version":"02.00.0000")", contradiction},
        {"oic_describe_flow", R"("integration":"QJ_INV_SYNC|01.00.0000","version":"02.00.0000")", contradiction},
        {"oic_export_integration",
         R"("integration":"QJ_INV_SYNC|01.00.0000","version":"02.00.0000","save_to":")" + folder + R"(/x.iar")",
         contradiction},
        {"oic_submit_integration", R"("integration":"QJ_INV_SYNC|01.00.0000","version":"02.00.0000")", contradiction},
        {"oic_get_integration", R"("integration":"QJ_INV_SYNC|")", malformed("QJ_INV_SYNC|")},
        {"oic_describe_flow", R"("integration":" |01.00.0000")", malformed(" |01.00.0000")},
        {"oic_submit_integration", R"("integration":"QJ_INV_SYNC|01|02")", malformed("QJ_INV_SYNC|01|02")},
        {"oic_list_instances", R"("integration":"QJ_INV_SYNC| ")", malformed("QJ_INV_SYNC| ")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tool + " " + c.arguments);
        const auto before = sent();
        const auto outcome = call(c.tool, R"({"connection":"OIC UAT",)" + c.arguments + "}");
        // The table does not say which cases should fail. If a good case is refused, the refusal
        // will not equal its expected summary, and if a bad one is answered, the summary will not
        // equal its refusal, so a mix-up fails either way.
        if (!outcome) {
            EXPECT_EQ(refusal_of(outcome), c.outcome);
            EXPECT_EQ(sent(), before);  // refused before any request
            continue;
        }
        EXPECT_EQ(std::string(outcome->at("integration").as_string()) + " " +
                      std::string(outcome->at("version_source").as_string()) + " " +
                      harness.instance->sent().back().path,
                  c.outcome);
        // The status belongs to the version named in the id, not to the activated one.
        EXPECT_EQ(outcome->at("status"), "CONFIGURED");
    }

    // The runs of one version: the code and the version filter apart; the label is the text as given.
    harness.instance->bodies[oic::oic_instances_path()] = R"({"items":[]})";
    ASSERT_TRUE(call("oic_list_instances", R"({"connection":"OIC UAT","integration":"QJ_INV_SYNC|01.00.0000"})"));
    EXPECT_EQ(query_value(harness.instance->sent().back(), "q"), "{code:'QJ_INV_SYNC',version:'01.00.0000'}");
    // The last request left two events, so the one before the last is its start, which carries the
    // label.
    EXPECT_EQ(harness.instance->activity()[harness.instance->activity().size() - 2].at("sql"),
              "QJ_INV_SYNC|01.00.0000");
    stdfs::remove_all(scratch);
}

TEST_F(OicTools, TheLookupIsCompleteWhenItsRowCountMatchesTheRowsRead) {
    // Twelve data rows under a header, C0,K0 to C11,K11. The header line must not be counted, or a
    // `rowCount` of 12 would never match.
    const std::string twelve = [] {
        std::string csv = "Country,Code\n";
        for (int i = 0; i < 12; ++i)
            csv += "C" + std::to_string(i) + ",K" + std::to_string(i) + "\n";
        return csv;
    }();
    harness.instance->bodies[oic::oic_lookup_archive_path("QJ_COUNTRY_MAP")] = twelve;
    struct Case {
        std::string resource;
        bool complete;
    };
    // Only a `rowCount` that disagrees makes the lookup incomplete: 11 against 12 rows read does,
    // while a missing one does not, nor does "12" as a string. Columns may be strings, objects
    // with a name, or absent. The "stale" row in the first case must give way to the rows read
    // from the export.
    const std::vector<Case> cases = {
        {R"({"name":"QJ_COUNTRY_MAP","columns":["Country",{"name":"Code"}],"rowCount":12,"rows":["stale"]})", true},
        {R"({"name":"QJ_COUNTRY_MAP","columns":["Country","Code"],"rowCount":11})", false},
        {R"({"name":"QJ_COUNTRY_MAP","columns":["Country","Code"]})", true},
        {R"({"name":"QJ_COUNTRY_MAP","columns":["Country","Code"],"rowCount":"12"})", true},
        {R"({"name":"QJ_COUNTRY_MAP","rowCount":12})", true},
    };
    for (const auto& c : cases) {
        harness.instance->bodies[oic::oic_lookup_path("QJ_COUNTRY_MAP")] = c.resource;
        const auto outcome = call("oic_get_lookup", R"({"connection":"OIC UAT","lookup":"QJ_COUNTRY_MAP"})");
        ASSERT_TRUE(outcome) << refusal_of(outcome);
        EXPECT_EQ(keys_of(outcome), "complete,connection,lookup");
        EXPECT_EQ(outcome->at("complete"), c.complete) << c.resource;
        const auto& rows = outcome->at("lookup").at("rows").as_array();
        ASSERT_EQ(rows.size(), 12u) << c.resource;
        // The row is keyed by column name in each case, including the last, where the metadata
        // lists no columns.
        EXPECT_EQ(json::sorted_json(rows[0]), R"({"Code":"K0","Country":"C0"})");
    }
    // Both requests of a call carry the lookup's name. Five calls have piled up by now, so only
    // the first 29 characters are compared: 14 for the name, 3 for the separator and 12 of the
    // name again.
    EXPECT_EQ(labels(*harness.instance).substr(0, 29), "QJ_COUNTRY_MAP ; QJ_COUNTRY_M");
    // The rows are fetched second, after the metadata, and as raw bytes rather than JSON.
    EXPECT_EQ(harness.instance->sent().back().accept, "application/octet-stream");
    harness.instance->bodies[oic::oic_lookup_archive_path("QJ_COUNTRY_MAP")] = "PK\x03\x04broken";
    EXPECT_EQ(call("oic_get_lookup", R"({"connection":"OIC UAT","lookup":"QJ_COUNTRY_MAP"})").error().code,
              "bad_response");
}

TEST_F(OicTools, RunsAreListedAndReadOneRequestEach) {
    harness.instance->bodies[oic::oic_instances_path()] =
        R"({"items":[{"id":"900123","integrationId":"QJ_INV_SYNC","status":"FAILED","trackings":[{"primary":true,"name":"inv","value":"INV-7"}]}]})";
    // A blank integration and a status that is not a string are treated as absent, so neither may
    // leave a trace in the query; the tracked value is the one filter that remains.
    const auto listed =
        call("oic_list_instances", R"({"connection":"OIC UAT","integration":"  ","status":3,"primary_value":"INV-7"})");
    EXPECT_EQ(keys_of(listed), "connection,count,instances");
    EXPECT_EQ(listed->at("count"), 1u);
    const auto request = harness.instance->sent().back();
    // Neither `limit` nor `time_window` was given, so the defaults of 50 and one hour must be sent
    // explicitly.
    EXPECT_EQ(query_value(request, "limit"), "50");
    EXPECT_EQ(query_value(request, "timewindow"), "1h");
    EXPECT_EQ(query_value(request, "q"), "{primaryValue:'INV-7'}");
    EXPECT_EQ(labels(*harness.instance), "(all)");

    harness.instance->bodies[oic::oic_instance_path("900123")] = R"({"id":"900123","status":"FAILED"})";
    harness.instance->bodies[oic::oic_activity_stream_path(" 900123 ")] = R"({"items":[{"message":"boom"}]})";
    EXPECT_EQ(answer_of(call("oic_get_instance", R"({"connection":"OIC UAT","instance":"900123"})")),
              R"({"connection":"OIC UAT","instance":{"id":"900123","status":"FAILED"}})");
    // The padded id is passed to the path helper and repeated in the answer with its spaces; it is
    // not trimmed along the way.
    EXPECT_EQ(answer_of(call("oic_get_instance_activity", R"({"connection":"OIC UAT","instance":" 900123 "})")),
              R"({"activity":{"items":[{"message":"boom"}]},"connection":"OIC UAT","instance":" 900123 "})");
}

TEST_F(OicTools, SubmitPostsTheParametersSortedOnceForTheChosenVersion) {
    const std::string jobs = oic::oic_schedule_jobs_path("QJ_INV_SYNC", "02.00.0000");
    harness.instance->bodies[jobs] = R"({"id":"job-1"})";
    struct Case {
        std::string parameters;
        std::string body;
    };
    // Parameters go out as name and value pairs sorted by name, so P_DATE moves from first to
    // last. Values are always strings: 5 becomes "5", and an object becomes its JSON text, quoted
    // once more inside the body. A null or missing `parameters` still posts a body, the empty
    // object.
    const std::vector<Case> cases = {
        {R"(,"parameters":{"P_DATE":"2026-09-01","A":5,"B":{"x":[1,true]}})",
         R"({"parameterValues":[{"name":"A","value":"5"},{"name":"B","value":"{\"x\":[1,true]}"},{"name":"P_DATE","value":"2026-09-01"}]})"},
        {R"(,"parameters":null)", "{}"},
        {"", "{}"},
    };
    for (const auto& c : cases) {
        // The fragment brings its own leading comma, so an empty one leaves valid JSON with no
        // `parameters` member at all.
        const auto outcome = call("oic_submit_integration",
                                  R"({"connection":"OIC UAT","integration":"QJ_INV_SYNC")" + c.parameters + "}");
        EXPECT_EQ(keys_of(outcome),
                  "connection,integration,other_versions,response,status,submitted,version,version_source");
        EXPECT_EQ(json::sorted_json(outcome->at("response")), R"({"id":"job-1"})");
        EXPECT_EQ(outcome->at("submitted"), true);
        const auto posted = harness.instance->sent().back();
        EXPECT_EQ(posted.path, jobs);
        EXPECT_EQ(posted.method, "POST");
        // Stops the test before the body is read through the pointer-like access on the next line.
        ASSERT_TRUE(posted.body);
        EXPECT_EQ(json::sorted_json(*posted.body), c.body);
    }
    // The 37 characters end in the space that opens the next separator, which shows that the
    // second label stops right after the version. That space exists only because further
    // submissions follow the first.
    EXPECT_EQ(labels(*harness.instance).substr(0, 37), "QJ_INV_SYNC ; QJ_INV_SYNC|02.00.0000 ");
}

// Adds a folder of its own to the fixture. Removing it in the destructor means that it goes away
// even when an assertion ends the test early.
struct ExportFolder : OicTools {
    ExportFolder() {
        folder = stdfs::temp_directory_path() / ("oic-export-" + std::to_string(::getpid()));
        stdfs::create_directories(folder);
    }
    ~ExportFolder() override { stdfs::remove_all(folder); }

    // The path is put into the JSON unescaped, so a target must not contain quotes or backslashes.
    mcp::ToolOutcome export_to(const stdfs::path& target) {
        return call("oic_export_integration",
                    R"({"connection":"OIC UAT","integration":"QJ_INV_SYNC","save_to":")" + target.string() + R"("})");
    }
    // Binary mode keeps the bytes as they are. A file that cannot be opened reads as an empty
    // string, so a lost archive shows up as a mismatch.
    static std::string read(const stdfs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }

    stdfs::path folder;
};

TEST_F(ExportFolder, TheArchiveReplacesTheFileWholeOrNotAtAll) {
    const auto target = folder / "QJ_INV_SYNC.iar";
    // The temporary stream closes at the end of this statement, so "old" is on disk before the
    // export begins.
    std::ofstream(target) << "old";
    const auto written = export_to(target);
    EXPECT_EQ(keys_of(written), "connection,file,integration,other_versions,sizeBytes,status,version,version_source");
    EXPECT_EQ(written->at("file"), js::value(target.string()));
    // Kept to the end of the test, where it shows what the failed write must have left in place.
    const std::string first_archive = read(target);
    EXPECT_EQ(first_archive, harness.instance->bodies[archive_path]);
    EXPECT_EQ(written->at("sizeBytes"), first_archive.size());

    // A missing folder is found when writing, after the archive was fetched.
    const auto before = sent();
    const auto missing = folder / "absent" / "x.iar";
    // The raw string uses `~` in its delimiter because the text contains a bracket followed by a
    // quote, which would end a plain one early.
    EXPECT_EQ(refusal_of(export_to(missing)), R"({"error":"write_failed","message":"could not write )" +
                                                  missing.string() + R"~(: No such file or directory (os error 2)"})~");
    EXPECT_EQ(harness.instance->sent().back().path, archive_path);
    EXPECT_EQ(sent() - before, 2u);

    // A relative path is refused before anything is fetched.
    EXPECT_EQ(export_to("QJ_INV_SYNC.iar").error().code, "path_not_allowed");
    // Still the two requests of the previous export: the listing and the archive.
    EXPECT_EQ(sent() - before, 2u);

    // A write that fails part-way (the file-size limit) leaves the old file as it was and nothing beside it.
    harness.instance->bodies[archive_path] = "PK" + std::string(2 << 20, 'z');
    rlimit old_limit{};
    ::getrlimit(RLIMIT_FSIZE, &old_limit);
    // Going over the file-size limit raises this signal, whose default action ends the process.
    // Ignored, it lets the write fail with "File too large" so that the tool can report it.
    const auto old_signal = std::signal(SIGXFSZ, SIG_IGN);
    // Starting from a copy keeps the hard limit as it was. Only the soft limit is lowered, to 1
    // MiB against an archive of just over 2 MiB, and it can be raised again without special
    // rights.
    rlimit small = old_limit;
    small.rlim_cur = 1 << 20;
    ::setrlimit(RLIMIT_FSIZE, &small);
    // Nothing but the export runs under the small limit. Both the limit and the signal handler are
    // put back before the first assertion, so a failure here cannot spoil the tests that follow.
    const auto cut = export_to(target);
    ::setrlimit(RLIMIT_FSIZE, &old_limit);
    std::signal(SIGXFSZ, old_signal);
    ASSERT_FALSE(cut);
    EXPECT_EQ(cut.error().code, "write_failed");
    EXPECT_TRUE(cut.error().message.starts_with("could not write " + target.string() + ": File too large"))
        << cut.error().message;
    // The bytes first written, not an archive built again now (its time stamps would differ).
    EXPECT_EQ(read(target), first_archive);
    // One entry, the target itself: no partly written file stays behind, and the earlier export
    // into `absent` did not create that folder.
    EXPECT_EQ(std::distance(stdfs::directory_iterator(folder), stdfs::directory_iterator()), 1);
}

}  // namespace
}  // namespace qv::test

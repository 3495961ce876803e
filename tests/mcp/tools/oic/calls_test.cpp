// The pieces every Integration Cloud tool sends its requests through: the paged list walk (limit, filter,
// page cap, and when the list counts as complete), the events each request reports, the version choice
// and its listing from the instance, and the archive download's check.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/json/json.hpp"
#include "mcp/tools/oic/calls.hpp"
#include "mcp/tools/oic/versions.hpp"
#include "oic_instance.hpp"

namespace qv::test {
namespace {

namespace js = boost::json;

// Shared fixture for the walk, version and archive tests. Requests go to the backend in
// `instance`, which also records what was sent and which events were reported, so a test that
// needs clean records swaps in a new backend instead of clearing the old one.
struct OicCalls : ::testing::Test {
    OicCalls() { connection.nickname = "OIC UAT"; }

    // Built anew at every use from whatever `instance` points to at that moment, so a test may
    // replace the backend between two calls and the next call goes to the new one.
    mcp::OicCaller caller() { return {*instance, "oic_list_integrations", connection}; }

    // Appends to the list the backend serves, numbering from 0 on every call: a count of 250 gives
    // INVOICE0 to INVOICE249 with codes C0 to C249. A second call on the same backend would repeat
    // those codes and names.
    void add_integrations(std::size_t count, std::string_view name = "INVOICE") {
        auto& items = instance->lists[oic::oic_integrations_path()];
        for (std::size_t i = 0; i < count; ++i)
            items.push_back(OicInstanceBackend::integration("C" + std::to_string(i), "01.00.0000", "ACTIVATED",
                                                            std::string(name) + std::to_string(i)));
    }

    // The walk, with the names of the items it kept in `kept`.
    mcp::ToolResult<mcp::OicListed> list(std::uint32_t limit, std::optional<std::string> filter = std::nullopt) {
        // Emptied before each walk, so that `kept` can be compared with the result of the latest
        // walk alone, even when one test walks several times.
        kept.clear();
        // The callback writes to `kept` through `this`; run_io returns with the walk's result, so
        // `kept` is ready to read once this function returns.
        return run_io(
            mcp::oic_list_all(caller(),
                              {oic::oic_integrations_path(), oic::oic_page_query_total, oic::RowKind::Integration,
                               std::move(filter), limit},
                              [this](const js::value& item) { kept.emplace_back(item.at("name").as_string()); }));
    }

    // One entry per request the current backend has received, in sending order, whatever the
    // request was for. It therefore shows both how many pages were asked for and which ones.
    std::vector<std::string> offsets() const {
        std::vector<std::string> seen;
        for (const auto& request : instance->sent())
            seen.push_back(query_value(request, "offset"));
        return seen;
    }

    // The phases of the events from the `from`th on.
    std::vector<std::string> phases(std::size_t from = 0) const {
        // A test that has already caused events passes the earlier event count as `from` and sees
        // just the phases added since.
        std::vector<std::string> seen;
        const auto events = instance->activity();
        for (std::size_t i = from; i < events.size(); ++i)
            seen.emplace_back(events[i].at("phase").as_string());
        return seen;
    }

    // Replacing this pointer is how the tests reset lists, failures, sent requests and events in
    // one step.
    std::shared_ptr<OicInstanceBackend> instance = std::make_shared<OicInstanceBackend>();
    connections::Connection connection;
    std::vector<std::string> kept;
};

// Checks the three ways a walk ends, and that `complete` tells a list cut short from one that was
// read to its end. Reaching the limit does not by itself make a list incomplete: with 200 items
// and a limit of 200 nothing is left over, so it counts as whole.
TEST_F(OicCalls, AListStopsAtItsLimitItsEndOrThePageCapAndSaysWhetherItIsWhole) {
    struct Case {
        std::string name;
        std::size_t items;
        std::uint32_t limit;
        std::optional<std::string> filter;
        // Makes the backend claim that more items follow even when its page is empty; the walk has
        // to stop there instead of asking again.
        bool always_more;
        std::size_t rows;
        bool complete;
        // The offsets expected in the requests, in order; their number is also the number of
        // pages, from which the expected event count is worked out.
        std::vector<std::string> offsets;
    };
    // Fifty pages of 100 items give the offsets 0, 100 and so on up to 4900. The case using them
    // holds 8000 items, so the walk gives up after 5000 and must report an incomplete list
    // although it kept nothing.
    std::vector<std::string> cap;
    for (int page = 0; page < 50; ++page)
        cap.push_back(std::to_string(page * 100));
    // The limit counts kept items, not items read. With the filter INVOICE24 and 250 items, the
    // first page yields INVOICE24, the second nothing, and the third INVOICE240, which reaches the
    // limit of 2 at offset 200. INVOICE241 would match as well, so that list is not complete. A
    // limit of 50 is met inside the first page of 100, so no second request is sent.
    const std::vector<Case> cases = {
        {"250 items, limit 200", 250, 200, std::nullopt, false, 200, false, {"0", "100"}},
        {"150 items, limit 200", 150, 200, std::nullopt, false, 150, true, {"0", "100"}},
        {"exactly the limit, nothing after", 200, 200, std::nullopt, false, 200, true, {"0", "100"}},
        {"an empty page that still says more", 100, 500, std::nullopt, true, 100, true, {"0", "100"}},
        {"limit 50 on a page of 100", 100, 50, std::nullopt, false, 50, false, {"0"}},
        {"a filter that matches nothing ends at the cap", 8000, 200, "zzz", false, 0, false, cap},
        {"a filter counts matches across pages", 250, 2, "INVOICE24", false, 2, false, {"0", "100", "200"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs its own backend, because the offsets and events below are compared in
        // full, from the first request on.
        instance = std::make_shared<OicInstanceBackend>();
        instance->always_more = c.always_more;
        add_integrations(c.items);
        const auto listed = list(c.limit, c.filter);
        ASSERT_TRUE(listed) << listed.error().message;
        EXPECT_EQ(listed->count, c.rows);
        EXPECT_EQ(kept.size(), c.rows);
        EXPECT_EQ(listed->complete, c.complete);
        EXPECT_EQ(offsets(), c.offsets);
        // One started and one closing event per page, the closing one with the started one's id.
        const auto events = instance->activity();
        // Must stop the test on a mismatch: the loop below reads events in pairs and would run
        // past the end if one were missing.
        ASSERT_EQ(events.size(), 2 * c.offsets.size());
        for (std::size_t i = 0; i < events.size(); i += 2) {
            EXPECT_EQ(events[i].at("phase"), "started");
            // The started event shows the filter text as given, or "(all)" when there is none. The
            // closing event carries no such text and is tied to its start by the id alone.
            EXPECT_EQ(events[i].at("sql"), c.filter ? js::value(*c.filter) : js::value("(all)"));
            EXPECT_EQ(events[i + 1].at("phase"), "finished");
            EXPECT_EQ(events[i + 1].at("id"), events[i].at("id"));
            EXPECT_FALSE(events[i + 1].as_object().contains("sql"));
        }
        // The event at index 2 is the second page's start, so it exists only when more than one
        // page was asked for. Each request needs an id of its own, or its closing event could not
        // be matched to it.
        if (c.offsets.size() > 1) {
            EXPECT_NE(events[0].at("id"), events[2].at("id"));
        }
    }
    // The filtered walk keeps the matches in their order: INVOICE24, then INVOICE240.
    instance = std::make_shared<OicInstanceBackend>();
    add_integrations(250);
    // The filter is given in lower case while the names are in upper case, so matching has to
    // ignore case.
    const auto matched = list(2, "invoice24");
    ASSERT_TRUE(matched);
    EXPECT_EQ(kept, (std::vector<std::string>{"INVOICE24", "INVOICE240"}));
    // A page larger than the memory kept for reading pages is read whole all the same.
    instance = std::make_shared<OicInstanceBackend>();
    add_integrations(150);
    const std::string long_name(400'000, 'N');
    // Item 120 sits on the second page, which starts at offset 100, so the oversized page comes
    // after an ordinary one. Checking items 120 and 149 shows that the long name arrives uncut and
    // that the items after it are still read.
    instance->lists[oic::oic_integrations_path()][120].as_object()["name"] = long_name;
    const auto large = list(200);
    ASSERT_TRUE(large) << large.error().message;
    ASSERT_EQ(kept.size(), 150u);
    EXPECT_EQ(kept[120], long_name);
    EXPECT_EQ(kept[149], "INVOICE149");
}

// Once the instance has said how many items it holds, the next page is asked for while a page is read.
// A page the walk turns out not to need (the list shrank meanwhile) is dropped, its failure too.
TEST_F(OicCalls, APageAskedForAheadIsKeptOnlyWhenTheWalkGoesOn) {
    const auto path = oic::oic_integrations_path();
    struct Case {
        std::string name;
        // The first page still reports 300, so the page at offset 200 is already asked for by the
        // time the second page shows that the list ends at 150.
        bool shrink;  // after the first page, the instance holds 150 items instead of 300
        bool third_fails;
        std::optional<std::size_t> rows;  // nullopt: the walk fails
        std::vector<std::string> phases;
    };
    // The phases hold three pairs in every case, since a dropped page still reports how its
    // request ended. Its failure shows up as a "failed" event, while the walk itself succeeds with
    // 100 + 50 = 150 rows.
    const std::vector<Case> cases = {
        {"all three pages", false, false, 300, {"started", "finished", "started", "finished", "started", "finished"}},
        {"the list shrank: the page ahead is dropped",
         true,
         false,
         150,
         {"started", "finished", "started", "finished", "started", "finished"}},
        {"the list shrank: the failed page ahead is dropped",
         true,
         true,
         150,
         {"started", "finished", "started", "finished", "started", "failed"}},
        {"a page the walk needs fails",
         false,
         true,
         std::nullopt,
         {"started", "finished", "started", "finished", "started", "failed"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        instance = std::make_shared<OicInstanceBackend>();
        add_integrations(300);
        // The count starts at 1 and includes the request being made, and the hook acts before that
        // request is answered: the change at 2 shapes the second page, the failure set at 3 hits
        // the third. The hook is stored in the backend it changes, so it holds a plain pointer; an
        // owning one would keep the backend alive through itself.
        instance->on_request = [&, raw = instance.get()](std::size_t sent) {
            if (sent == 2 && c.shrink) raw->lists[path].resize(150);
            if (sent == 3 && c.third_fails) raw->failures[path] = "OIC call failed (500): down";
        };
        // Far above the 300 items, so the limit plays no part in where these walks end.
        const auto listed = list(2000);
        // The same three requests are expected in every case, also where the list shrank, which is
        // what proves that the third page was asked for ahead.
        EXPECT_EQ(offsets(), (std::vector<std::string>{"0", "100", "200"}));
        EXPECT_EQ(phases(), c.phases);
        if (!c.rows) {
            ASSERT_FALSE(listed);
            EXPECT_EQ(listed.error().message, "OIC call failed (500): down");
            continue;
        }
        ASSERT_TRUE(listed) << listed.error().message;
        EXPECT_EQ(listed->count, *c.rows);
        EXPECT_TRUE(listed->complete);
        ASSERT_EQ(kept.size(), *c.rows);
        // The names count from 0, so the last one kept is INVOICE299 for 300 rows and INVOICE149
        // for 150.
        EXPECT_EQ(kept.back(), "INVOICE" + std::to_string(*c.rows - 1));
    }
}

// Two different failures: one where the request fails, and one where the request succeeds but its
// answer cannot be read. The walk returns an error for both, yet their events differ.
TEST_F(OicCalls, AFailedPageOrAnAnswerThatIsNotJsonEndsTheWalkWithItsError) {
    instance->failures[oic::oic_integrations_path()] = "OIC call failed (500): down";
    const auto failed = list(200);
    ASSERT_FALSE(failed);
    EXPECT_EQ(json::sorted_json(mcp::tool_error_object(failed.error())),
              R"({"error":"oic_failed","message":"OIC call failed (500): down"})");
    EXPECT_EQ(phases(), (std::vector<std::string>{"started", "failed"}));
    EXPECT_EQ(instance->activity()[1].at("error"), "OIC call failed (500): down");

    instance = std::make_shared<OicInstanceBackend>();
    // The list entry is removed so that the path answers with the raw body set on the next line.
    instance->lists.erase(oic::oic_integrations_path());
    instance->bodies[oic::oic_integrations_path()] = "<html>sign in</html>";
    const auto html = list(200);
    ASSERT_FALSE(html);
    EXPECT_EQ(html.error().code, "bad_response");
    EXPECT_TRUE(html.error().message.starts_with("OIC answered with something that isn't JSON: "))
        << html.error().message;
    // The request itself was answered, so its event closes as "finished"; that the body is not
    // JSON is found afterwards and appears only in the tool's error.
    EXPECT_EQ(phases(), (std::vector<std::string>{"started", "finished"}));
}

// Keeps the versions in the order given, which matters because the choice takes the first
// ACTIVATED row and lists the others in row order.
oic::Rows rows_of(std::initializer_list<std::pair<std::string, std::string>> versions) {
    oic::Rows rows;
    for (const auto& [version, status] : versions)
        rows.push_back(oic::integration_row(OicInstanceBackend::integration("QJ_INV_SYNC", version, status)));
    return rows;
}

// Turns a choice or an error into one JSON text with sorted keys, so that a table of cases can
// hold a single expected string for either outcome.
std::string chosen(const mcp::ToolResult<mcp::VersionChoice>& choice) {
    if (!choice) return json::sorted_json(mcp::tool_error_object(choice.error()));
    return json::sorted_json(js::object{{"other_versions", choice->other_versions},
                                        {"status", choice->status},
                                        {"version", choice->version},
                                        {"version_source", choice->version_source}});
}

// A requested version wins over everything, even when the instance does not list it; its status is
// then null. Without a request the first ACTIVATED version is taken, then a sole version whatever
// its status, then a fixed default when there are no rows. Several versions with none ACTIVATED
// are an error that names them all, so nothing is picked by guesswork.
TEST(OicVersions, TheVersionIsChosenByTheRulesInTheirOrder) {
    struct Case {
        std::string name;
        oic::Rows rows;
        std::optional<std::string> requested;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"activated over configured", rows_of({{"01.00.0000", "CONFIGURED"}, {"02.00.0000", "ACTIVATED"}}),
         std::nullopt,
         R"({"other_versions":[{"status":"CONFIGURED","version":"01.00.0000"}],"status":"ACTIVATED","version":"02.00.0000","version_source":"default_active"})"},
        {"the first of two activated", rows_of({{"01.00.0000", "ACTIVATED"}, {"02.00.0000", "ACTIVATED"}}),
         std::nullopt,
         R"({"other_versions":[{"status":"ACTIVATED","version":"02.00.0000"}],"status":"ACTIVATED","version":"01.00.0000","version_source":"default_active"})"},
        {"none at all",
         {},
         std::nullopt,
         R"({"other_versions":[],"status":null,"version":"01.00.00","version_source":"default"})"},
        {"the only one", rows_of({{"03.00.0000", "LOCKED"}}), std::nullopt,
         R"({"other_versions":[],"status":"LOCKED","version":"03.00.0000","version_source":"only_version"})"},
        {"a requested version the instance lacks", rows_of({{"01.00.0000", "CONFIGURED"}, {"02.00.0000", "ACTIVATED"}}),
         "09.00.0000",
         R"({"other_versions":[{"status":"CONFIGURED","version":"01.00.0000"},{"status":"ACTIVATED","version":"02.00.0000"}],"status":null,"version":"09.00.0000","version_source":"requested"})"},
        {"a requested version it has", rows_of({{"01.00.0000", "CONFIGURED"}, {"02.00.0000", "ACTIVATED"}}),
         "01.00.0000",
         R"({"other_versions":[{"status":"ACTIVATED","version":"02.00.0000"}],"status":"CONFIGURED","version":"01.00.0000","version_source":"requested"})"},
        {"two configured", rows_of({{"01.00.0000", "CONFIGURED"}, {"02.00.0000", "CONFIGURED"}}), std::nullopt,
         R"({"error":"ambiguous_version","hint":"name the one you mean in `version`","message":"QJ_INV_SYNC has 2 versions and none is ACTIVATED: 01.00.0000 CONFIGURED, 02.00.0000 CONFIGURED"})"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(chosen(mcp::resolve_integration_version("QJ_INV_SYNC", c.rows, c.requested)), c.expected) << c.name;
}

TEST_F(OicCalls, VersionsAreListedWithTheCodeFilterOrWithoutItWhenTheInstanceRefusesIt) {
    auto& items = instance->lists[oic::oic_integrations_path()];
    // Listed first and ACTIVATED on purpose: if codes were matched by their beginning, 05.00.0000
    // would be chosen in place of 02.00.0000.
    items.push_back(OicInstanceBackend::integration("QJ_INV_SYNC_V2", "05.00.0000", "ACTIVATED"));
    items.push_back(OicInstanceBackend::integration("QJ_INV_SYNC", "01.00.0000", "CONFIGURED"));
    items.push_back(OicInstanceBackend::integration("QJ_INV_SYNC", "02.00.0000", "ACTIVATED"));
    const std::string expected =
        R"({"other_versions":[{"status":"CONFIGURED","version":"01.00.0000"}],"status":"ACTIVATED","version":"02.00.0000","version_source":"default_active"})";

    EXPECT_EQ(chosen(run_io(mcp::find_integration_versions(caller(), "QJ_INV_SYNC", std::nullopt))), expected);
    ASSERT_EQ(instance->sent().size(), 1u);
    EXPECT_EQ(query_value(instance->sent()[0], "q"), "{code:'QJ_INV_SYNC'}");
    EXPECT_EQ(query_value(instance->sent()[0], "totalResults"), "true");
    EXPECT_EQ(instance->activity()[0].at("sql"), "QJ_INV_SYNC");

    // Refused with 400: one failed event, then the whole list walked, QJ_INV_SYNC_V2 passed over.
    instance->refuse_q = true;
    // Remembers how many events the first lookup left, so that the phases compared below belong to
    // the second lookup alone.
    const auto earlier = instance->activity().size();
    EXPECT_EQ(chosen(run_io(mcp::find_integration_versions(caller(), "QJ_INV_SYNC", std::nullopt))), expected);
    // One request from the first lookup, then the refused one and the unfiltered one of the
    // second.
    ASSERT_EQ(instance->sent().size(), 3u);
    EXPECT_EQ(query_value(instance->sent()[2], "q"), "");
    EXPECT_EQ(phases(earlier), (std::vector<std::string>{"started", "failed", "started", "finished"}));

    // Any other failure is the tool's.
    instance->failures[oic::oic_integrations_path()] = "OIC call failed (401): no";
    // Only a refusal of the filter leads to the walk without it; a 401 ends the lookup and its
    // message reaches the caller unchanged.
    const auto failed = run_io(mcp::find_integration_versions(caller(), "QJ_INV_SYNC", std::nullopt));
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message, "OIC call failed (401): no");
}

TEST_F(OicCalls, TheArchiveIsFetchedForTheChosenVersionAndMustBeginLikeAZip) {
    instance->lists[oic::oic_integrations_path()].push_back(
        OicInstanceBackend::integration("QJ_INV_SYNC", "02.00.0000", "ACTIVATED"));
    // The version is part of the path, so the archive can only be found here if the lookup chose
    // 02.00.0000 first.
    const std::string archive_path = oic::oic_integration_path("QJ_INV_SYNC", "02.00.0000") + "/archive";
    const std::string not_zip =
        R"({"error":"bad_response","hint":"check that the integration code and version exist, and that this is not a project integration","message":"the export did not come back as a zip archive — the instance answered with something else"})";
    struct Case {
        std::string body;
        std::string expected;
    };
    // Only the first two bytes decide: "PK" alone passes, while "P" and an empty body are too
    // short and must be turned down without reading past their end. The last case has to be a good
    // one, because its body stays in place for the blank-version download at the end of this test.
    for (const auto& c : std::vector<Case>{
             {"P", not_zip}, {"<html/>", not_zip}, {"", not_zip}, {"PK", "PK"}, {"PKanything", "PKanything"}}) {
        instance->bodies[archive_path] = c.body;
        const auto archive = run_io(mcp::download_integration_archive(caller(), "QJ_INV_SYNC", std::nullopt));
        // Success compares the bytes themselves and failure the whole error object, so a good
        // archive must come back unchanged.
        EXPECT_EQ(archive ? archive->bytes : json::sorted_json(mcp::tool_error_object(archive.error())), c.expected)
            << c.body;
    }
    const auto sent = instance->sent().back();
    // The code and version are joined by a `|`, which is escaped as %7C in the path but stays
    // readable in the event's text.
    EXPECT_EQ(sent.path, "/ic/api/integration/v1/integrations/QJ_INV_SYNC%7C02.00.0000/archive");
    EXPECT_EQ(sent.accept, "application/octet-stream");
    EXPECT_TRUE(sent.query.empty());
    EXPECT_EQ(instance->activity().back().at("phase"), "finished");
    // The last event closes the archive request, so the one before it is that request's start, the
    // only one of the two that carries the text.
    EXPECT_EQ(instance->activity()[instance->activity().size() - 2].at("sql"), "QJ_INV_SYNC|02.00.0000");

    // A blank `version` counts as none; one with a leading space is asked for as it is.
    const auto requested = [](js::object arguments) {
        return mcp::requested_version({"QJ_INV_SYNC", std::nullopt}, arguments).value();
    };
    // The body is stored under the path with the space kept, so the download succeeds only if the
    // version is passed on untrimmed.
    instance->bodies[oic::oic_integration_path("QJ_INV_SYNC", " 02.00.0000") + "/archive"] = "PK";
    const auto spaced = run_io(
        mcp::download_integration_archive(caller(), "QJ_INV_SYNC", requested(js::object{{"version", " 02.00.0000"}})));
    ASSERT_TRUE(spaced);
    EXPECT_EQ(spaced->choice.version, " 02.00.0000");
    // The instance lists "02.00.0000" without the space, so the exact comparison finds no row and
    // there is no status to report.
    EXPECT_TRUE(spaced->choice.status.is_null());
    const auto blank =
        run_io(mcp::download_integration_archive(caller(), "QJ_INV_SYNC", requested(js::object{{"version", "  "}})));
    ASSERT_TRUE(blank);
    // Two spaces are treated like a missing version, so the ACTIVATED one is looked up again.
    EXPECT_EQ(blank->choice.version_source, "default_active");
}

}  // namespace
}  // namespace qv::test

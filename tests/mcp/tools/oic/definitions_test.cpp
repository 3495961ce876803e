// What assistants are told about the Integration Cloud tools: the eleven list entries and examples,
// written by hand from their descriptions, their place in the registry, and an undeclared argument
// refused before the tool runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/json.hpp"
#include "mcp/listings.hpp"
#include "mcp/tools/registry.hpp"
#include "mcp/tools/tool_goldens.hpp"
#include "oic_instance.hpp"

namespace qv::test {
namespace {

// Each entry holds a tool's name, its whole definition as JSON text with the object keys in byte
// order (`description`, `inputSchema`, `name`), and the arguments of one example call. A reworded
// description, a new argument or a limit changed in the wording therefore needs the same edit
// here, down to the punctuation. The entries form one run in the registry: the first is looked up
// by name and the run's length gives the place of the tool after it, so adding or removing a tool
// shifts that place too. No entry has an annotations member.
const std::vector<ToolGolden> kGoldens =
    {
        {"oic_list_integrations",
         R"({"description":"List the integrations on an Oracle Integration Cloud connection: id (the code, e.g. `QJ_INV_SYNC`), name, version, status (ACTIVATED / CONFIGURED / LOCKED), pattern, description, lock fields, and who created and last updated it, when. `filter` matches the *name*, case-insensitively, anywhere in it, and is applied here rather than by the instance. Every page is fetched, so this shows a whole instance; `complete` is false when `limit` cut the list short.","inputSchema":{"additionalProperties":false,"properties":{"connection":{"description":"Connection name from list_connections; must carry the `oic` role.","type":"string"},"filter":{"description":"Optional substring of the integration name.","type":"string"},"limit":{"description":"Stop after this many (default 200, max 2000).","type":"integer"}},"required":["connection"],"type":"object"},"name":"oic_list_integrations"})",
         R"({"connection":"OIC UAT","filter":"INVOICE"})"},
        {"oic_get_integration",
         R"({"description":"The design-time definition of one integration as OIC's REST API gives it: activation status, endpoints, dependencies (adapter connections, lookups), tracking fields, lock and audit fields. It does not hold mappings, switch conditions or adapter SQL; oic_describe_flow reads those out of the integration's archive. Takes the integration's *code* (the `id` from oic_list_integrations), not its display name. This answer is large; list first, then fetch the one you need.","inputSchema":{"additionalProperties":false,"properties":{"connection":{"type":"string"},"integration":{"description":"Integration code, e.g. `QJ_INV_SYNC`.","type":"string"},"version":{"description":"Defaults to the ACTIVATED version of the code; with none activated and several versions, the call is refused with `ambiguous_version`. The answer names the version used and how it was chosen.","type":"string"}},"required":["connection","integration"],"type":"object"},"name":"oic_get_integration"})",
         R"({"connection":"OIC UAT","integration":"QJ_INV_SYNC"})"},
        {"oic_describe_flow",
         R"({"description":"What one integration actually does, read out of its .iar archive: the trigger, then every step in order as a tree — scopes with their fault handlers, switch routes with their condition text (and the otherwise branch), for-each loops, parallel branches, assignments, data stitches, loggers, throws, stops. Each invoke names its adapter connection and operation: the SQL text, stored procedure or DML and table for a database adapter, the verb and resource for REST, the directory and file pattern for FTP. Each map is target path ← source expression. Also the lookups used with the columns referenced, and the schedule. Takes the integration's *code*; the answer is large on a big flow.","inputSchema":{"additionalProperties":false,"properties":{"connection":{"type":"string"},"integration":{"description":"Integration code, e.g. `QJ_INV_SYNC`.","type":"string"},"version":{"description":"Defaults to the ACTIVATED version of the code; with none activated and several versions, the call is refused with `ambiguous_version`. The answer names the version used and how it was chosen.","type":"string"}},"required":["connection","integration"],"type":"object"},"name":"oic_describe_flow"})",
         R"({"connection":"OIC UAT","integration":"QJ_INV_SYNC"})"},
        {"oic_export_integration",
         R"({"description":"Export one integration as its `.iar` archive (a zip) and write it to `save_to`. Use it to keep a copy before a change, to diff two environments, or to import elsewhere. The answer reports the file path and size, never the bytes.","inputSchema":{"additionalProperties":false,"properties":{"connection":{"type":"string"},"integration":{"description":"Integration code.","type":"string"},"save_to":{"description":"Local file path to write the .iar to.","type":"string"},"version":{"description":"Defaults to the ACTIVATED version of the code; with none activated and several versions, the call is refused with `ambiguous_version`. The answer names the version used and how it was chosen.","type":"string"}},"required":["connection","integration","save_to"],"type":"object"},"name":"oic_export_integration"})",
         R"({"connection":"OIC UAT","integration":"QJ_INV_SYNC","save_to":"/tmp/QJ_INV_SYNC.iar"})"},
        {"oic_list_connections",
         R"({"description":"List the *adapter connections* configured inside an OIC instance (ERP Cloud, FTP, REST, database, …) with their id, name, adapter type, status, and who created and last updated them, when. Nothing to do with Quorvane's own connections — these live inside OIC and are what integrations bind to. `filter` matches the *name* or the *adapter type*, case-insensitively, anywhere in it, and is applied here rather than by the instance, so `limit` counts the ones that match. Every page is fetched to find them; `complete` is false when `limit` cut the list short.","inputSchema":{"additionalProperties":false,"properties":{"connection":{"type":"string"},"filter":{"description":"Optional substring of the adapter connection's name or adapter type.","type":"string"},"limit":{"description":"Stop after this many matches (default 50, max 200).","type":"integer"}},"required":["connection"],"type":"object"},"name":"oic_list_connections"})",
         R"({"connection":"OIC UAT","filter":"ERP"})"},
        {"oic_list_lookups",
         R"({"description":"List the lookup tables (DVMs) on an OIC connection: name, description, and who created and last updated it, when. Use oic_get_lookup for the rows. `filter` matches the *name*, case-insensitively, anywhere in it, and is applied here rather than by the instance. Every page is fetched, up to 100 matches; `complete` is false when there were more.","inputSchema":{"additionalProperties":false,"properties":{"connection":{"type":"string"},"filter":{"description":"Optional substring of the lookup name.","type":"string"}},"required":["connection"],"type":"object"},"name":"oic_list_lookups"})",
         R"({"connection":"OIC UAT"})"},
        {"oic_get_lookup",
         R"({"description":"One lookup table in full — its columns (the adapter/domain names) and every mapping row, as objects keyed by column, in the order OIC holds them. `complete` is false when the rows returned differ from the metadata's `rowCount`. This is where cross-reference values live, so it answers questions like \"what does this legacy code map to\".","inputSchema":{"additionalProperties":false,"properties":{"connection":{"type":"string"},"lookup":{"description":"Lookup name exactly as oic_list_lookups reports it.","type":"string"}},"required":["connection","lookup"],"type":"object"},"name":"oic_get_lookup"})",
         R"({"connection":"OIC UAT","lookup":"QJ_COUNTRY_MAP"})"},
        {"oic_list_instances",
         R"({"description":"Monitoring: the recent *runs* of integrations, newest first — id, integration, status (COMPLETED / FAILED / ABORTED / IN_PROGRESS), duration, whether faults are recoverable, and the business keys OIC tracked for each run. `primary_value` searches those keys, which is how you find the run for one invoice or order number. `time_window` accepts OIC's own forms: 1h, 6h, 1d, 3d.","inputSchema":{"additionalProperties":false,"properties":{"connection":{"type":"string"},"integration":{"description":"Integration code, to see only its runs.","type":"string"},"limit":{"description":"Default 50, max 500.","type":"integer"},"primary_value":{"description":"A tracked business key, e.g. an invoice number.","type":"string"},"status":{"description":"COMPLETED, FAILED, ABORTED, IN_PROGRESS…","type":"string"},"time_window":{"description":"How far back to look; default 1h.","type":"string"}},"required":["connection"],"type":"object"},"name":"oic_list_instances"})", R"({"connection":"OIC UAT","status":"FAILED","time_window":"1d"})"},
        {"oic_get_instance",
         R"({"description":"One integration run in full, by the `id` from oic_list_instances: its tracked values, timings, and fault details when it failed.","inputSchema":{"additionalProperties":false,"properties":{"connection":{"type":"string"},"instance":{"description":"Instance id from oic_list_instances.","type":"string"}},"required":["connection","instance"],"type":"object"},"name":"oic_get_instance"})",
         R"({"connection":"OIC UAT","instance":"900123"})"},
        {"oic_get_instance_activity",
         R"({"description":"The activity stream of one run: every step the integration took, in order, with payloads and the message of whatever failed. This is the tool that answers \"why did this run fail\".","inputSchema":{"additionalProperties":false,"properties":{"connection":{"type":"string"},"instance":{"type":"string"}},"required":["connection","instance"],"type":"object"},"name":"oic_get_instance_activity"})",
         R"({"connection":"OIC UAT","instance":"900123"})"},
        {"oic_submit_integration",
         R"({"description":"Submit Now: starts a real run of a scheduled integration on a live instance, right away. This changes state on the target system — everything else in the `oic` role only reads. `parameters` are the integration's own schedule parameters by name. The answer carries the job id; follow it with oic_list_instances.","inputSchema":{"additionalProperties":false,"properties":{"connection":{"type":"string"},"integration":{"description":"Integration code of a *scheduled* integration.","type":"string"},"parameters":{"description":"Schedule parameter names to values.","type":"object"},"version":{"description":"Defaults to the ACTIVATED version of the code; with none activated and several versions, the call is refused with `ambiguous_version`. The answer names the version used and how it was chosen.","type":"string"}},"required":["connection","integration"],"type":"object"},"name":"oic_submit_integration"})",
         R"({"connection":"OIC UAT","integration":"QJ_INV_SYNC","parameters":{"P_DATE":"2026-09-01"}})"},
};

// The block is found by its first tool, then checked from three sides: the tool just before it,
// the goldens themselves, and the tool just after it if there is one. A tool inserted ahead of the
// block changes the index, while one slipped in behind it changes the neighbour that follows, so
// either move shows up here even when the definitions are untouched.
TEST(OicDefinitions, TheElevenToolsFollowTheBiPublisherToolsAsWrittenAndCarryNoAnnotations) {
    // Bound once, so that the iterator found below, `end()` and the indexed reads all refer to the
    // same container.
    const auto& registry = mcp::tool_registry();
    // The projection `&mcp::ToolDefinition::name` makes the search compare names alone, so a tool
    // whose description or schema has changed is still found and the difference is reported by the
    // golden comparison instead. A missing name gives `end()`.
    const auto first =
        std::ranges::find(registry, std::string_view("oic_list_integrations"), &mcp::ToolDefinition::name);
    // This has to stop the test: with `end()` the position would equal the registry's size, and
    // the reads and comparisons that follow would run past the last entry.
    ASSERT_NE(first, registry.end());
    // Subtracting iterators gives a signed distance, while indexes and sizes are unsigned. The
    // cast keeps the comparisons below free of mixed signs, and it cannot wrap because `first` is
    // never before `begin()`.
    const auto position = static_cast<std::size_t>(first - registry.begin());
    // Registry entries 14 to 24: after the eight data tools and the five BI Publisher tools.
    EXPECT_EQ(position, 13u);
    // Pins the neighbour as well as the number. With eight data tools at indexes 0 to 7 and five
    // BI Publisher tools at 8 to 12, index 12 must be the last of those five, so reordering that
    // group is noticed even though the count stays 13.
    EXPECT_EQ(registry[position - 1].name, "bip_delete");
    // Uses the position found rather than a literal 13, so when the block has moved the failure
    // above tells of the move and the definitions are still looked up from where the first tool
    // really stands.
    expect_goldens_at(position, kGoldens);
    // The goldens cover indexes 13 to 23, so 13 + 11 = 24 is the first index after them. The check
    // on size lets the block be the end of the registry, in which case there is no next tool to
    // read.
    if (position + kGoldens.size() < registry.size()) {
        const auto next = registry[position + kGoldens.size()].name;
        // Two names are accepted because either tool may directly follow this block. Any other
        // name means that something was added between them, or that an Integration Cloud tool was
        // registered without a golden; the name found is printed to tell which.
        EXPECT_TRUE(next == "atp_run_sql" || next == "fusion_rest_get") << next;
    }
}

// `limit` is a likely mistake here, since `oic_list_integrations` and `oic_list_connections` both
// take it while the schema of `oic_list_lookups` declares only `connection` and `filter` and sets
// `additionalProperties` to false. The argument must be refused rather than quietly dropped, or a
// caller would believe that its limit had been applied.
TEST(OicDefinitions, AnUndeclaredArgumentIsRefusedBeforeTheToolRuns) {
    // A harness of its own starts with no requests recorded, which the final check for an empty
    // list depends on.
    OicHarness harness;
    // The connection is one the handler tests use with success and 5 would be a valid limit for
    // the tools that take one, so the argument's name is the only thing left to refuse.
    const auto outcome = harness.call("oic_list_lookups", R"({"connection":"OIC UAT","limit":5})");
    // The whole text is compared, not just the code: the message names both the tool and the
    // offending argument, and the hint lists what the tool does accept, which lets a caller
    // correct the call without asking for the definitions again.
    EXPECT_EQ(
        refusal_of(outcome),
        R"({"error":"unknown_argument","hint":"accepted: connection, filter","message":"oic_list_lookups does not take `limit`"})");
    // A refusal alone would not prove the order. If the lookups had been fetched first and the
    // argument judged afterwards, the text above would be the same but a request would be recorded
    // here.
    EXPECT_TRUE(harness.instance->sent().empty());
}

}  // namespace
}  // namespace qv::test

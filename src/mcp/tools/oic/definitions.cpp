// What assistants are told about the Integration Cloud tools: the integrations, their flows and exports,
// the adapter connections, the lookups, the runs and the one tool that starts a run.
#include <boost/json/object.hpp>
#include <utility>

#include "mcp/tools/registry.hpp"
#include "mcp/tools/schema.hpp"

namespace qv::mcp {

namespace {

// Shared by the four tools that take `version`, so a change of the rule must hold for all of them.
// A code with a single version that is not activated is not among the refused cases.
constexpr std::string_view kVersion =
    "Defaults to the ACTIVATED version of the code; with none activated and several versions, the call is refused "
    "with `ambiguous_version`. The answer names the version used and how it was chosen.";
// Used by the two tools that read one integration; export and submit word their own `integration`
// argument.
constexpr std::string_view kIntegrationCode = "Integration code, e.g. `QJ_INV_SYNC`.";

// The text says where the filter is applied because that decides what is fetched: page_query in
// OicListRequest receives only an offset, so a walk by oic_list_all cannot pass the filter to the
// instance.
constexpr std::string_view kListIntegrations =
    "List the integrations on an Oracle Integration Cloud connection: id (the code, e.g. `QJ_INV_SYNC`), name, "
    "version, status (ACTIVATED / CONFIGURED / LOCKED), pattern, description, lock fields, and who created and last "
    "updated it, when. `filter` matches the *name*, case-insensitively, anywhere in it, and is applied here rather "
    "than by the instance. Every page is fetched, so this shows a whole instance; `complete` is false when `limit` "
    "cut the list short.";
// Says what the answer lacks and which tool has it, so that an assistant does not fetch a large
// definition in search of mappings. The other tool is named literally and must be renamed here
// too.
constexpr std::string_view kGetIntegration =
    "The design-time definition of one integration as OIC's REST API gives it: activation status, endpoints, "
    "dependencies (adapter connections, lookups), tracking fields, lock and audit fields. It does not hold "
    "mappings, switch conditions or adapter SQL; oic_describe_flow reads those out of the integration's archive. "
    "Takes the integration's *code* (the `id` from oic_list_integrations), not its display name. This answer is "
    "large; list first, then fetch the one you need.";
constexpr std::string_view kDescribeFlow =
    "What one integration actually does, read out of its .iar archive: the trigger, then every step in order as a "
    "tree \u2014 scopes with their fault handlers, switch routes with their condition text (and the otherwise "
    "branch), for-each loops, parallel branches, assignments, data stitches, loggers, throws, stops. Each invoke "
    "names its adapter connection and operation: the SQL text, stored procedure or DML and table for a database "
    "adapter, the verb and resource for REST, the directory and file pattern for FTP. Each map is target path "
    "\u2190 source expression. Also the lookups used with the columns referenced, and the schedule. Takes the "
    "integration's *code*; the answer is large on a big flow.";
// `save_to` falls under the local file rule in mcp/tools/local_files.hpp: a relative path, a
// dot-folder, or an existing folder or executable file as the target is refused.
constexpr std::string_view kExportIntegration =
    "Export one integration as its `.iar` archive (a zip) and write it to `save_to`. Use it to keep a copy before "
    "a change, to diff two environments, or to import elsewhere. The answer reports the file path and size, never "
    "the bytes.";
// The one list whose filter also looks at the adapter type. Counting matches agrees with
// read_page, which skips a non-matching item before it compares the count with the limit: with
// limit 2 and three matches, two are kept, the third sets `cut`, and `complete` becomes false.
constexpr std::string_view kListConnections =
    "List the *adapter connections* configured inside an OIC instance (ERP Cloud, FTP, REST, database, \u2026) "
    "with their id, name, adapter type, status, and who created and last updated them, when. Nothing to do with "
    "Quorvane's own connections \u2014 these live inside OIC and are what integrations bind to. `filter` matches "
    "the *name* or the *adapter type*, case-insensitively, anywhere in it, and is applied here rather than by the "
    "instance, so `limit` counts the ones that match. Every page is fetched to find them; `complete` is false when "
    "`limit` cut the list short.";
// The cap of 100 has to be told here because the schema of this tool has no `limit` property that
// could mention it.
constexpr std::string_view kListLookups =
    "List the lookup tables (DVMs) on an OIC connection: name, description, and who created and last updated it, "
    "when. Use oic_get_lookup for the rows. `filter` matches the *name*, case-insensitively, anywhere in it, and is "
    "applied here rather than by the instance. Every page is fetched, up to 100 matches; `complete` is false when "
    "there were more.";
// `complete` has another meaning here than in the lists: it compares the rows returned with the
// `rowCount` of the metadata, and no limit or filter is involved.
constexpr std::string_view kGetLookup =
    "One lookup table in full \u2014 its columns (the adapter/domain names) and every mapping row, as objects "
    "keyed by column, in the order OIC holds them. `complete` is false when the rows returned differ from the "
    "metadata's `rowCount`. This is where cross-reference values live, so it answers questions like \"what does "
    "this legacy code map to\".";
// The forms of `time_window` are listed here, but its default of 1h stands only in the schema
// below; a run from yesterday needs a wider window such as 1d.
constexpr std::string_view kListInstances =
    "Monitoring: the recent *runs* of integrations, newest first \u2014 id, integration, status (COMPLETED / "
    "FAILED / ABORTED / IN_PROGRESS), duration, whether faults are recoverable, and the business keys OIC tracked "
    "for each run. `primary_value` searches those keys, which is how you find the run for one invoice or order "
    "number. `time_window` accepts OIC's own forms: 1h, 6h, 1d, 3d.";
// Depends on an `id` from oic_list_instances, so the list call comes first when only a business
// key is known.
constexpr std::string_view kGetInstance =
    "One integration run in full, by the `id` from oic_list_instances: its tracked values, timings, and fault "
    "details when it failed.";
// Takes the same id as oic_get_instance; the closing sentence steers questions about a failure to
// this tool, since the other one gives the run as a whole and not its steps.
constexpr std::string_view kInstanceActivity =
    "The activity stream of one run: every step the integration took, in order, with payloads and the message of "
    "whatever failed. This is the tool that answers \"why did this run fail\".";
// The warning belongs in the description because that is what an assistant reads before it chooses
// a tool. The claim about the rest of the role must stay true when a tool is added to this family.
constexpr std::string_view kSubmitIntegration =
    "Submit Now: starts a real run of a scheduled integration on a live instance, right away. This changes state on "
    "the target system \u2014 everything else in the `oic` role only reads. `parameters` are the integration's own "
    "schedule parameters by name. The answer carries the job id; follow it with oic_list_instances.";

// `connection` is described in the family's first tool only.
constexpr SchemaProperty kConnection{"connection", "string", "", ""};

}  // namespace

// Builds the list anew on each call. The order matters: kConnection has no description of its own
// and relies on the first tool having given it. The second argument of object_schema names the
// required properties, and each example gives at least those.
std::vector<ToolDefinition> oic_tool_definitions() {
    std::vector<ToolDefinition> tools;
    // The only entry that spells out `connection` instead of using kConnection; a tool put before
    // it would leave the argument unexplained at its first use. The limits are plain text here, so
    // changing a number does not change what is enforced.
    tools.push_back({"oic_list_integrations", kListIntegrations,
                     object_schema({{"connection", "string", "",
                                     "Connection name from list_connections; must carry the `oic` role."},
                                    {"filter", "string", "", "Optional substring of the integration name."},
                                    {"limit", "integer", "", "Stop after this many (default 200, max 2000)."}},
                                   {"connection"}),
                     example_arguments(R"({"connection":"OIC UAT","filter":"INVOICE"})")});
    // The definition and the flow of one integration take the same arguments.
    for (const auto& [name, description] :
         {std::pair{"oic_get_integration", kGetIntegration}, std::pair{"oic_describe_flow", kDescribeFlow}})
        tools.push_back(
            {name, description,
             object_schema(
                 {kConnection, {"integration", "string", "", kIntegrationCode}, {"version", "string", "", kVersion}},
                 {"connection", "integration"}),
             example_arguments(R"({"connection":"OIC UAT","integration":"QJ_INV_SYNC"})")});
    // The example path is an absolute path of this system: a relative one is refused.
    tools.push_back({"oic_export_integration", kExportIntegration,
                     object_schema({kConnection,
                                    {"integration", "string", "", "Integration code."},
                                    {"version", "string", "", kVersion},
                                    {"save_to", "string", "", "Local file path to write the .iar to."}},
                                   {"connection", "integration", "save_to"}),
                     example_arguments(
                         R"({"connection":"OIC UAT","integration":"QJ_INV_SYNC","save_to":"/tmp/QJ_INV_SYNC.iar"})")});
    // The default and maximum differ from those of oic_list_integrations (50 and 200 against 200
    // and 2000), so the text cannot be shared.
    tools.push_back({"oic_list_connections", kListConnections,
                     object_schema({kConnection,
                                    {"filter", "string", "",
                                     "Optional substring of the adapter connection's name or adapter type."},
                                    {"limit", "integer", "", "Stop after this many matches (default 50, max 200)."}},
                                   {"connection"}),
                     example_arguments(R"({"connection":"OIC UAT","filter":"ERP"})")});
    // `filter` is left out of the required names, and the example leaves it out too, showing the
    // plain call that lists everything up to the cap.
    tools.push_back({"oic_list_lookups", kListLookups,
                     object_schema({kConnection, {"filter", "string", "", "Optional substring of the lookup name."}},
                                   {"connection"}),
                     example_arguments(R"({"connection":"OIC UAT"})")});
    // The lookup is named exactly, unlike the filter of oic_list_lookups, which accepts any part
    // of a name in any case.
    tools.push_back(
        {"oic_get_lookup", kGetLookup,
         object_schema({kConnection, {"lookup", "string", "", "Lookup name exactly as oic_list_lookups reports it."}},
                       {"connection", "lookup"}),
         example_arguments(R"({"connection":"OIC UAT","lookup":"QJ_COUNTRY_MAP"})")});
    // Only `connection` is required; the other arguments narrow the search. The example widens the
    // window to 1d, because with the default a failure more than an hour old would not show.
    tools.push_back({"oic_list_instances", kListInstances,
                     object_schema({kConnection,
                                    {"integration", "string", "", "Integration code, to see only its runs."},
                                    {"status", "string", "", "COMPLETED, FAILED, ABORTED, IN_PROGRESS\u2026"},
                                    {"primary_value", "string", "", "A tracked business key, e.g. an invoice number."},
                                    {"time_window", "string", "", "How far back to look; default 1h."},
                                    {"limit", "integer", "", "Default 50, max 500."}},
                                   {"connection"}),
                     example_arguments(R"({"connection":"OIC UAT","status":"FAILED","time_window":"1d"})")});
    // The id is declared and shown as a string although it looks like a number, so it is passed on
    // as text.
    tools.push_back({"oic_get_instance", kGetInstance,
                     object_schema({kConnection, {"instance", "string", "", "Instance id from oic_list_instances."}},
                                   {"connection", "instance"}),
                     example_arguments(R"({"connection":"OIC UAT","instance":"900123"})")});
    // `instance` has an empty description because the tool just before explains it, in the same
    // way as kConnection; moving this entry ahead of oic_get_instance would lose that.
    tools.push_back({"oic_get_instance_activity", kInstanceActivity,
                     object_schema({kConnection, {"instance", "string", "", ""}}, {"connection", "instance"}),
                     example_arguments(R"({"connection":"OIC UAT","instance":"900123"})")});
    // `parameters` is an object keyed by parameter name, as in {"P_DATE":"2026-09-01"}, and is
    // optional, like `version`. The example omits `version`, so the choice described in kVersion
    // applies.
    tools.push_back(
        {"oic_submit_integration", kSubmitIntegration,
         object_schema({kConnection,
                        {"integration", "string", "", "Integration code of a *scheduled* integration."},
                        {"version", "string", "", kVersion},
                        {"parameters", "object", "", "Schedule parameter names to values."}},
                       {"connection", "integration"}),
         example_arguments(
             R"({"connection":"OIC UAT","integration":"QJ_INV_SYNC","parameters":{"P_DATE":"2026-09-01"}})")});
    return tools;
}

}  // namespace qv::mcp

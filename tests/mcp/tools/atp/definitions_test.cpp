// What assistants are told about the Autonomous Database tools: the four list entries and examples,
// written by hand from their descriptions, their place in the registry, and undeclared arguments
// refused before any connection is looked up.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/json.hpp"
#include "mcp/listings.hpp"
#include "mcp/tools/registry.hpp"
#include "mcp/tools/tool_goldens.hpp"
#include "mcp/tools/tool_harness.hpp"

namespace qv::test {
namespace {

// Pins the wire text of four registry entries and checks the argument gate in front of two of
// them. Each golden holds a tool name, its complete list entry as JSON with sorted keys, and an
// example set of arguments. The first test finds where the group starts in the registry and hands
// that index with the goldens to expect_goldens_at, so the order of this table has to be the
// registry order. The second test goes through a ToolHarness instead and reads the refusals.
// Changing a description, a schema property or a required list therefore means changing the
// matching string here too.
const std::vector<ToolGolden> kGoldens = {
    {"atp_run_sql",
     R"({"description":"Run one read-only SELECT against an Autonomous Database connection, over its ORDS endpoint. )"
     R"(Rows come back as objects keyed by column name, with ORDS' own JSON types kept — a NUMBER column arrives as )"
     R"(a number, not a string, unlike the Fusion run_sql tool. Anything that isn't a single SELECT is refused before )"
     R"(it is sent. The connection is scoped to one ORDS schema, so unqualified names resolve there; qualify with an )"
     R"(owner (`OTHER_SCHEMA.TABLE`) to read elsewhere, if the credentials allow it.",)"
     R"("inputSchema":{"additionalProperties":false,"properties":{)"
     R"("connection":{"description":"Connection name from list_connections; must carry the `atp` role.",)"
     R"("type":"string"},)"
     R"("max_rows":{"description":"Row cap (default 200, max 5000).","type":"integer"},)"
     R"("sql":{"description":"One SELECT statement.","type":"string"}},)"
     R"("required":["connection","sql"],"type":"object"},"name":"atp_run_sql"})",
     R"({"connection":"TRX ATP","sql":"select order_id, status from orders where rownum <= 10"})"},
    {"atp_search_tables",
     R"({"description":"Find tables on an Autonomous Database connection by name pattern (SQL LIKE, so `%` is the )"
     R"(wildcard and matching is case-sensitive upper-case). Returns owner, table name and the optimiser's row )"
     R"(estimate. Searches the connection's own schema unless `owner` names another, or `ALL` for every schema the )"
     R"(credentials can see.",)"
     R"("inputSchema":{"additionalProperties":false,"properties":{"connection":{"type":"string"},)"
     R"("limit":{"description":"Default 100, max 500.","type":"integer"},)"
     R"("owner":{"description":"Schema to search, or `ALL`.","type":"string"},)"
     R"("pattern":{"description":"e.g. `ORDER%` or `%INVOICE%`.","type":"string"}},)"
     R"("required":["connection","pattern"],"type":"object"},"name":"atp_search_tables"})",
     R"({"connection":"TRX ATP","pattern":"%ORDER%"})"},
    {"atp_describe_table",
     R"({"description":"The columns of one table on an Autonomous Database connection: name, type, length and )"
     R"(whether it is nullable, in column order. Use it before writing a query rather than selecting * to find out.",)"
     R"("inputSchema":{"additionalProperties":false,"properties":{"connection":{"type":"string"},)"
     R"("owner":{"description":"Defaults to the connection's own schema.","type":"string"},)"
     R"("table":{"type":"string"}},)"
     R"("required":["connection","table"],"type":"object"},"name":"atp_describe_table"})",
     R"({"connection":"TRX ATP","table":"ORDERS"})"},
    {"atp_get_source",
     R"({"description":"Read the PL/SQL source of one package, procedure, function, trigger or type on an )"
     R"(Autonomous Database connection, together with its compile errors. This is how you find out why something )"
     R"(is broken: `status` says whether the object is VALID or INVALID, and `errors` carries Oracle's own messages )"
     R"(with the line and column they point at, which are line numbers in the text this same call returns. Source )"
     R"(comes back a page at a time: `from_line` defaults to 1 so the text's line N is line N, and `next_line` is )"
     R"(set when there is more. Views and tables have no source; use atp_describe_table for those.",)"
     R"("inputSchema":{"additionalProperties":false,"properties":{)"
     R"("connection":{"description":"Connection name from list_connections; must carry the `atp` role.",)"
     R"("type":"string"},)"
     R"("from_line":{"description":"First line to return (default 1).","type":"integer"},)"
     R"("max_lines":{"description":"Lines per page (default 500, max 5000).","type":"integer"},)"
     R"("name":{"description":"Object name, e.g. `RPV_AP_INVOICE_PKG`.","type":"string"},)"
     R"("owner":{"description":"Defaults to the connection's own schema.","type":"string"},)"
     R"("type":{"description":"PACKAGE (the spec), PACKAGE BODY, PROCEDURE, FUNCTION, TRIGGER, TYPE or TYPE BODY. )"
     R"(Omit to get whichever single kind of source exists under that name; a package with both a spec and a body )"
     R"(needs the choice made.","type":"string"}},)"
     R"("required":["connection","name"],"type":"object"},"name":"atp_get_source"})",
     R"({"connection":"TRX ATP","name":"RPV_AP_INVOICE_PKG","type":"PACKAGE BODY"})"},
};

// The start is looked up by name and then compared with a fixed index, so a tool inserted earlier
// in the registry fails the index check, while one inserted at either edge of the group fails a
// neighbour check. A failure thus tells which kind of change happened.
TEST(AtpDefinitions, TheFourToolsFollowTheIntegrationCloudToolsAsWrittenAndCarryNoAnnotations) {
    const auto& registry = mcp::tool_registry();
    // The search projects each definition to its name, so the result is an iterator whose distance
    // from begin() is the zero-based index.
    const auto first = std::ranges::find(registry, std::string_view("atp_run_sql"), &mcp::ToolDefinition::name);
    // This has to stop the test: if the name were gone, the distance would be the registry's size
    // and the reads below would go past its end.
    ASSERT_NE(first, registry.end());
    const auto position = static_cast<std::size_t>(first - registry.begin());
    // Registry entries 25 to 28: after the data, BI Publisher and Integration Cloud tools, before Fusion REST.
    EXPECT_EQ(position, 24u);
    EXPECT_EQ(registry[position - 1].name, "oic_submit_integration");
    // Guards the read on the next line. With position 24 and four goldens the following tool is
    // registry[28], so the registry needs at least 29 entries; a group moved to the very end stops
    // here.
    ASSERT_GT(registry.size(), position + kGoldens.size());
    EXPECT_EQ(registry[position + kGoldens.size()].name, "fusion_rest_get");
    // Takes the goldens as one consecutive run starting at position, which is why two swapped rows
    // in the table would fail even with correct texts.
    expect_goldens_at(position, kGoldens);
}

TEST(AtpDefinitions, AnUndeclaredArgumentIsRefusedBeforeAnyConnectionIsLookedUp) {
    ToolHarness harness;
    // The connection exists under the name both calls use, so an unknown connection cannot be what
    // refuses them.
    harness.add(tool_connection("Db", "c-db", {"atp"}, "atp"));
    // Both required arguments are present and valid in type, which leaves `binds` as the one
    // reason to refuse; its empty object shows that the name counts, not the content. The hint
    // lists the declared arguments in sorted order, the same three as in the golden's properties.
    EXPECT_EQ(refusal_of(harness.call("atp_run_sql", R"({"connection":"Db","sql":"select 1 from dual","binds":{}})")),
              R"({"error":"unknown_argument","hint":"accepted: connection, max_rows, sql",)"
              R"("message":"atp_run_sql does not take `binds`"})");
    // `limit` is declared by atp_search_tables but not by this tool, so the check has to use each
    // tool's own schema and not a list shared by the group.
    EXPECT_EQ(refusal_of(harness.call("atp_describe_table", R"({"connection":"Db","table":"T","limit":5})")),
              R"({"error":"unknown_argument","hint":"accepted: connection, owner, table",)"
              R"("message":"atp_describe_table does not take `limit`"})");
    // Checked once after both calls, as the backend's record covers the life of the harness:
    // neither refusal reached it.
    EXPECT_TRUE(harness.backend->calls().empty());
}

}  // namespace
}  // namespace qv::test

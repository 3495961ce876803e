// The connection gate: existence, role (and the kind a role needs), then the window's status, each
// refusal with its exact text; and the catalog gate.
#include "mcp/tools/gate.hpp"

#include "tool_harness.hpp"

namespace qv::test {
namespace {

// Runs a name and a role through the gate and folds either outcome into one string, so a test
// compares a whole refusal, hint and message included, in one step. GoogleTest builds a new
// fixture for each test, so connections and statuses do not carry over.
class Gate : public ::testing::Test {
protected:
    std::string resolve(std::string_view name, std::string_view role) {
        auto found = mcp::resolve_tool_connection(harness.context, name, role);
        if (found) return "found " + found->id;
        // Sorted keys give the refusal one fixed text, which the tests can compare literally.
        return json::sorted_json(mcp::tool_error_object(found.error()));
    }

    ToolHarness harness;
};

// Nicknames fold ASCII letters only, so "Ärger" is not found as "ärger"; ids are compared exactly,
// so "ID-2" fails; blanks are not trimmed.
TEST_F(Gate, FindsByNameIgnoringAsciiCaseOrByExactId) {
    harness.add(tool_connection("Hidden", "id-0", {}));
    harness.add(tool_connection("PROD", "id-1", {"data"}));
    // Its nickname is shadowed by PROD, stored before it, so this connection is reached only by
    // its id. The one nicknamed "id-1" is shadowed in the same way by PROD's id.
    harness.add(tool_connection("prod", "id-2", {"data"}));
    harness.add(tool_connection("Ärger", "id-3", {"data"}));
    harness.add(tool_connection("id-1", "id-4", {"data"}));
    // Two nicknames differing in case: the first stored wins. An id equal to a later nickname: each
    // connection is tried on both tests before the next. All switches off: as if it were not there.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"prod", "found id-1"},  {"pRoD", "found id-1"}, {"id-2", "found id-2"}, {"ID-2", "unknown"},
        {"Ärger", "found id-3"}, {"ärger", "unknown"},   {"id-1", "found id-1"}, {" prod", "unknown"},
        {"prod ", "unknown"},    {"Hidden", "unknown"},  {"id-0", "unknown"},
    };
    // The hint lists nicknames in stored order and keeps both spellings of prod; Hidden, with no
    // role on, is left out just as it is from the lookup.
    const std::string unknown_hint = "call list_connections; exposed: PROD, prod, Ärger, id-1";
    for (const auto& [name, expected] : cases) {
        if (expected != "unknown") {
            EXPECT_EQ(resolve(name, "data"), expected) << name;
            continue;
        }
        // The name is pasted into the expected JSON unescaped, which holds only while no case
        // contains a quote or a backslash.
        EXPECT_EQ(resolve(name, "data"), R"({"error":"unknown_connection","hint":")" + unknown_hint +
                                             R"(","message":"no connection named )" + name + R"( is exposed"})")
            << name;
    }
}

// A connection with no role on is refused exactly like a name that was never stored, so the answer
// does not reveal that it exists.
TEST_F(Gate, NothingExposedLeavesTheListEmpty) {
    harness.add(tool_connection("a", "id-a", {}));
    EXPECT_EQ(
        resolve("a", "data"),
        R"({"error":"unknown_connection","hint":"call list_connections; exposed: ","message":"no connection named a is exposed"})");
}

TEST_F(Gate, RoleAndKindComeBeforeTheStatus) {
    // An empty status here leaves the connection unconfirmed. If the status were checked first,
    // these calls would end in not_confirmed and not in the role refusals expected below.
    harness.add(tool_connection("BipOnly", "b", {"bip"}), "");
    harness.add(tool_connection("FusionOic", "f", {"data", "oic"}), "");
    harness.add(tool_connection("Flow", "o", {"oic", "atp"}, "oic"), "");
    harness.add(tool_connection("Db", "d", {"atp"}, "atp"), "connected");
    harness.add(tool_connection("Flow2", "o2", {"oic"}, "oic"), "");
    const std::string role_hint = R"("hint":"the user can switch the role on in Quorvane, Connections, Edit",)";
    // The request says "bipOnly", but the message gives the nickname as it is stored.
    EXPECT_EQ(resolve("bipOnly", "data"), R"({"error":"role_not_enabled",)" + role_hint +
                                              R"("message":"connection BipOnly is not exposed for data"})");
    EXPECT_EQ(resolve("BipOnly", "sql"), R"({"error":"role_not_enabled",)" + role_hint +
                                             R"("message":"connection BipOnly is not exposed for sql"})");
    // The oic switch is on, yet the kind is fusion, so the switch alone does not open the role.
    // The hint offers only the data tools, because data is the one role switched on that this kind
    // can carry.
    EXPECT_EQ(
        resolve("FusionOic", "oic"),
        R"({"error":"role_not_enabled","hint":"FusionOic is a Fusion connection; use its own tools: run_sql, )"
        R"(fetch_rows, search_tables, describe_table","message":"connection FusionOic is of kind fusion; oic tools )"
        R"(need kind oic"})");
    // The same rule from the other side: the atp switch on an oic connection is refused by kind,
    // and the hint lists the tools of the oic role.
    EXPECT_EQ(resolve("Flow", "atp"),
              R"({"error":"role_not_enabled","hint":"Flow is an Integration Cloud connection; use its own tools: )"
              R"(oic_list_integrations, oic_get_integration, oic_describe_flow, oic_export_integration, )"
              R"(oic_list_connections, oic_list_lookups, oic_get_lookup, oic_list_instances, oic_get_instance, )"
              R"(oic_get_instance_activity, oic_submit_integration","message":"connection Flow is of kind oic; atp )"
              R"(tools need kind atp"})");
    EXPECT_EQ(resolve("Db", "atp"), "found d");
    // Role and kind right: the status decides; never reported reads as unknown.
    const std::string status_hint =
        R"("hint":"the user must confirm it in the Quorvane window (click it, or log in for SSO); it cannot be confirmed from here",)";
    EXPECT_EQ(resolve("flow2", "oic"),
              R"({"error":"not_confirmed",)" + status_hint +
                  R"("message":"connection Flow2 has status unknown; only `connected` connections accept calls"})");
    // The data role asks no kind: a Fusion connection passes it once connected.
    mcp::set_connection_status(*harness.shared, "f", "connected");
    EXPECT_EQ(resolve("fusionoic", "data"), "found f");
}

// A role the connection's kind can never carry is not one to switch on: the hint names the tools that do work
// on it (those of its kind's roles that are on; all of its kind's when none is).
TEST_F(Gate, ARoleOfAnotherKindPointsToTheConnectionsOwnTools) {
    // Db and Rest each have one role of their own kind switched on, so their hints name that
    // role's tools and no others.
    harness.add(tool_connection("Db", "d", {"atp"}, "atp"));
    harness.add(tool_connection("Rest", "r", {"rest"}));
    harness.add(tool_connection("Odd", "x", {"oic"}));  // a Fusion connection stored with the oic switch alone
    const std::string atp_tools = "atp_run_sql, atp_search_tables, atp_describe_table, atp_get_source";
    const std::string rest_tools =
        "fusion_rest_get, fusion_setup_export, fusion_rest_post, fusion_rest_patch, fusion_rest_put, "
        "fusion_rest_delete";
    struct Case {
        std::string name, role, hint;
    };
    // The hint depends on whether the kind could carry the role, not on which switches are on.
    // Rest asked for atp is sent to its REST tools, while Rest asked for data is told to switch
    // the role on. Odd has none of its kind's roles on, so it gets the data, bip and rest tools
    // together.
    const Case cases[] = {
        {"Db", "data", "Db is an Autonomous Database connection; use its own tools: " + atp_tools},
        {"Db", "bip", "Db is an Autonomous Database connection; use its own tools: " + atp_tools},
        {"Db", "oic", "Db is an Autonomous Database connection; use its own tools: " + atp_tools},
        {"Rest", "atp", "Rest is a Fusion connection; use its own tools: " + rest_tools},
        {"Odd", "atp",
         "Odd is a Fusion connection; use its own tools: run_sql, fetch_rows, search_tables, describe_table, "
         "bip_list_folder, bip_download, bip_run_report, bip_upload, bip_delete, " +
             rest_tools},
        // The kind can carry the role: the person can switch it on.
        {"Rest", "data", "the user can switch the role on in Quorvane, Connections, Edit"},
        {"Db", "sql", "the user can switch the role on in Quorvane, Connections, Edit"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name + " " + c.role);
        const auto refused = mcp::resolve_tool_connection(harness.context, c.name, c.role);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().code, "role_not_enabled");
        EXPECT_EQ(refused.error().hint, c.hint);
    }
    // As the data tools meet it.
    const std::pair<std::string, std::string> calls[] = {
        {"run_sql", R"({"connection":"Db","sql":"select 1 from dual"})"},
        {"search_tables", R"({"connection":"Db","query":"X"})"}};
    // Both tools need the data role, so a call through the dispatcher must end with the same hint
    // as the direct lookup of Db for data in the first case.
    for (const auto& [tool, arguments] : calls) {
        const auto refused = harness.call(tool, arguments);
        ASSERT_FALSE(refused) << tool;
        EXPECT_EQ(refused.error().hint, cases[0].hint) << tool;
    }
}

// The status is compared as a whole string: another letter case or a trailing blank keeps the gate
// shut.
TEST_F(Gate, OnlyExactlyConnectedOpensIt) {
    harness.add(tool_connection("P", "p", {"data"}));
    for (const std::string status : {"Connected ", "Connected", "connected ", "CONNECTED", "disconnected", ""}) {
        // An empty status that was set is shown as it is, leaving nothing between "status " and
        // ";". That differs from a connection with no report, which reads as unknown.
        mcp::set_connection_status(*harness.shared, "p", status);
        const auto refused = mcp::resolve_tool_connection(harness.context, "p", "data");
        ASSERT_FALSE(refused) << status;
        EXPECT_EQ(refused.error().code, "not_confirmed");
        EXPECT_EQ(refused.error().message,
                  "connection P has status " + status + "; only `connected` connections accept calls");
    }
    // The connection is not added again: the gate reads the status on each lookup, so a change
    // takes effect at the next call.
    mcp::set_connection_status(*harness.shared, "p", "connected");
    const auto found = mcp::resolve_tool_connection(harness.context, "P", "data");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->password, "secret");  // a whole copy, secrets included, for the remote call
}

TEST_F(Gate, StoreFailureIsStoreError) {
    // No connection is stored here, yet the answer is not unknown_connection: a store that cannot
    // be read is reported as such, with its own text passed on unchanged and no hint.
    harness.backend->store_error = "connections.json is damaged: expected `,` at line 3 column 2";
    EXPECT_EQ(resolve("p", "data"),
              R"({"error":"store_error","message":"connections.json is damaged: expected `,` at line 3 column 2"})");
}

TEST_F(Gate, CatalogFactsOrItsAbsence) {
    // It is never added to the harness: require_catalog takes the connection itself and does not
    // repeat the checks on role and status.
    const auto connection = tool_connection("Dev \"1\"", "c", {"data"});
    auto refused = mcp::require_catalog(harness.context, connection);
    ASSERT_FALSE(refused);
    EXPECT_EQ(
        json::sorted_json(mcp::tool_error_object(refused.error())),
        R"({"error":"no_metadata","hint":"the user loads it from Connections, Edit, Load metadata on that connection; until then write SQL from known table names","message":"no data dictionary is loaded for connection Dev \"1\""})");

    // The answer describes the loaded catalog and not the connection asked about: it says "Dev 1",
    // from the catalog's source, although the nickname here is Dev "1". The source's id and user
    // are left out of it.
    harness.backend->catalog = std::optional<metadata::MetadataStatus>(metadata::MetadataStatus{
        metadata::MetadataSource{"c", "Dev 1", "Pod.Example.com", "user", 1700000000}, 4321, "pod.example.com"});
    EXPECT_EQ(
        json::sorted_json(*mcp::require_catalog(harness.context, connection)),
        R"({"connection":"Dev 1","host":"Pod.Example.com","instance":"pod.example.com","loaded_at":1700000000,"table_count":4321})");
    // A catalog with no tables is still a loaded one, so a count of 0 is an answer and not
    // no_metadata. A missing instance is written as null, which keeps the set of members the same.
    harness.backend->catalog = std::optional<metadata::MetadataStatus>(
        metadata::MetadataStatus{metadata::MetadataSource{"c", "Dev 1", "h", "u", 5}, 0, std::nullopt});
    EXPECT_EQ(json::sorted_json(*mcp::require_catalog(harness.context, connection)),
              R"({"connection":"Dev 1","host":"h","instance":null,"loaded_at":5,"table_count":0})");
    // A catalog that cannot be read is told apart from one that was never loaded: store_error with
    // the failure's text, not no_metadata with advice to load it.
    harness.backend->catalog = fail("catalog file unreadable");
    EXPECT_EQ(json::sorted_json(mcp::tool_error_object(mcp::require_catalog(harness.context, connection).error())),
              R"({"error":"store_error","message":"catalog file unreadable"})");
}

}  // namespace
}  // namespace qv::test

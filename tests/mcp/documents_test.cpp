// What the server tells assistants about itself: the tool registry's data family as written, the two
// tool entry shapes with the REST annotations, the self-description and the OpenAPI document. The
// goldens are written by hand; the `tools` members are checked against the registry, so each family
// that lands extends them without a golden changing.
#include <gtest/gtest.h>

#include <boost/json/parse.hpp>

#include "core/json/json.hpp"
#include "mcp/documents.hpp"
#include "mcp/listings.hpp"
#include "server_fixture.hpp"

namespace qv::test {
namespace {

namespace js = boost::json;

// Text form for comparing with the goldens, which therefore list the keys of each object in
// ascending order: `additionalProperties` before `properties` before `type`.
std::string sorted(const js::value& value) {
    return json::sorted_json(value);
}

// Serializes the value with sorted() and parses the text again, as a Boost.JSON object iterates
// its members in the order they were parsed. The result is the order in the written text, not the
// order in which the value was built. The value must be an object, or as_object() throws.
std::vector<std::string> keys_in_written_order(const js::value& value) {
    std::vector<std::string> keys;
    const js::value written = js::parse(sorted(value));
    for (const auto& [key, member] : written.as_object())
        keys.emplace_back(key);
    return keys;
}

TEST(Registry, TheDataFamilyAsWritten) {
    std::vector<std::string_view> names;
    for (const auto& tool : mcp::tool_registry())
        names.push_back(tool.name);
    // Only the first eight tools are compared, so further families may follow them without
    // touching this list. The registry must hold at least eight tools for `begin() + 8` to be a
    // valid iterator. The order counts as well as the names.
    EXPECT_EQ(
        std::vector<std::string_view>(names.begin(), names.begin() + 8),
        (std::vector<std::string_view>{"list_connections", "run_sql", "fetch_rows", "search_tables", "describe_table",
                                       "create_connection", "update_connection", "delete_connection"}));
    // Lookup is by exact name: a different case or a trailing space finds nothing and gives null.
    EXPECT_EQ(mcp::find_tool("Run_sql"), nullptr);
    EXPECT_EQ(mcp::find_tool("run_sql "), nullptr);

    // find_tool() returns a pointer that is dereferenced here without a check, so the names looked
    // up in this test must stay registered. A renamed tool would crash the test instead of failing
    // an expectation.
    const auto& list = *mcp::find_tool("list_connections");
    EXPECT_EQ(sorted(list.input_schema), R"({"additionalProperties":false,"properties":{},"type":"object"})");
    EXPECT_EQ(sorted(list.example), "{}");
    const auto& run_sql = *mcp::find_tool("run_sql");
    // These names are alphabetical because the helper sorts them. The expectation pins which
    // arguments exist and says nothing about their order in the registry.
    EXPECT_EQ(keys_in_written_order(run_sql.input_schema.at("properties")),
              (std::vector<std::string>{"binds", "connection", "max_rows", "sql"}));
    EXPECT_EQ(sorted(run_sql.input_schema.at("properties").at("max_rows")),
              R"({"default":200,"maximum":5000,"minimum":1,"type":"integer"})");
    EXPECT_EQ(sorted(mcp::find_tool("search_tables")->input_schema.at("properties").at("limit")),
              R"({"default":25,"maximum":200,"minimum":1,"type":"integer"})");
    EXPECT_EQ(sorted(mcp::find_tool("fetch_rows")->input_schema.at("properties").at("cursor")), R"({"type":"string"})");
    EXPECT_EQ(sorted(mcp::find_tool("fetch_rows")->example), R"({"cursor":"cur_6f1c…"})");

    // The two schemas share member names but differ in defaults. `kind` and `allow_invalid_certs`
    // have a default in the create schema, while the update schema is compared as a whole and has
    // none for them.
    const auto& create = mcp::find_tool("create_connection")->input_schema.at("properties");
    const auto& update = mcp::find_tool("update_connection")->input_schema.at("properties");
    EXPECT_EQ(sorted(create.at("allow_invalid_certs").at("default")), "false");
    EXPECT_EQ(create.at("kind").at("default"), "fusion");
    EXPECT_EQ(create.at("auth").at("default"), "basic");
    EXPECT_EQ(sorted(update.at("kind")), R"({"enum":["fusion","oic","atp"],"type":"string"})");
    EXPECT_EQ(sorted(update.at("allow_invalid_certs")), R"({"type":"boolean"})");
    // `roles` is an array, so its allowed values sit in the schema of its items. They are a
    // different set from the values of `kind`, although `oic` and `atp` occur in both.
    EXPECT_EQ(sorted(create.at("roles").at("items")), R"({"enum":["data","bip","rest","oic","atp"],"type":"string"})");
    // The example pod is the same in the description and the example.
    const std::string instance(mcp::find_tool("create_connection")->example.at("instance").as_string());
    EXPECT_TRUE(instance.starts_with("https://"));
    // The expected description is put together from the example's own value, so the host is not
    // repeated in this test. Changing the pod in one place and not in the other fails here.
    EXPECT_EQ(create.at("instance").at("description").as_string(),
              "Base URL, including scheme, e.g. `" + instance + "`.");
}

// Runs over the whole registry, so a newly added tool is covered without an edit here. The checks
// go both ways: required arguments must be declared and shown in the example, and whatever the
// example shows must be declared. An optional argument may be left out of the example.
TEST(Registry, EverySchemaKeepsTheConventionsAndEveryExampleFitsIt) {
    for (const auto& tool : mcp::tool_registry()) {
        // The expectations below do not name the tool, so the trace is what tells which registry
        // entry failed.
        SCOPED_TRACE(std::string(tool.name));
        const auto& schema = tool.input_schema.as_object();
        // A tool without mandatory arguments has to omit `required` altogether. The keys are
        // compared as a complete list, so any further top-level schema key fails as well.
        const bool requires_some = schema.contains("required");
        const std::vector<std::string> expected =
            requires_some ? std::vector<std::string>{"additionalProperties", "properties", "required", "type"}
                          : std::vector<std::string>{"additionalProperties", "properties", "type"};
        EXPECT_EQ(keys_in_written_order(schema), expected);
        const auto& properties = schema.at("properties").as_object();
        const auto& example = tool.example.as_object();
        // The guard keeps at() from throwing for schemas that have no `required` member.
        if (requires_some)
            for (const auto& name : schema.at("required").as_array()) {
                // Both lookups take the name as a string; as_string() throws if an entry of
                // `required` is of another kind.
                EXPECT_TRUE(properties.contains(name.as_string())) << name;
                EXPECT_TRUE(example.contains(name.as_string())) << name;
            }
        // An example with an undeclared key would be refused by a schema whose
        // `additionalProperties` is false, so it would mislead whoever copies it.
        for (const auto& [key, value] : example)
            EXPECT_TRUE(properties.contains(key)) << key;
        // A property needs its own `type` even when an `enum` already limits its values, as `kind`
        // has both.
        for (const auto& [key, property] : properties)
            EXPECT_TRUE(property.as_object().contains("type")) << key;
    }
}

// One registry entry yields two shapes. The list entry has three members; the document entry adds
// the example and the REST route. The key lists are complete, so an extra member such as
// annotations on `run_sql` would fail the first expectation.
TEST(ToolEntries, ListAndDocumentShapes) {
    EXPECT_EQ(keys_in_written_order(mcp::tool_list_entry(*mcp::find_tool("run_sql"))),
              (std::vector<std::string>{"description", "inputSchema", "name"}));
    const auto document = mcp::document_tool_entry(*mcp::find_tool("describe_table"));
    EXPECT_EQ(keys_in_written_order(document),
              (std::vector<std::string>{"description", "example", "inputSchema", "name", "rest"}));
    // The route is `/api/` followed by the tool name, the same form that the OpenAPI test looks up
    // in `paths`.
    EXPECT_EQ(document.at("rest"), "POST /api/describe_table");

    // Pairs of tool name and expected hints as sorted text. Empty text stands for a tool without
    // annotations, which cannot be confused with real hints because even an empty object is
    // written as `{}`. Among the four writes, only POST has `idempotentHint` false; the other
    // three share one set of hints. The capitalized name shows that the match is case-sensitive.
    const std::vector<std::pair<std::string, std::string>> annotations = {
        {"fusion_rest_get", R"({"readOnlyHint":true})"},
        {"fusion_setup_export", R"({"readOnlyHint":true})"},
        {"fusion_rest_post",
         R"({"destructiveHint":true,"idempotentHint":false,"openWorldHint":true,"readOnlyHint":false})"},
        {"fusion_rest_patch",
         R"({"destructiveHint":true,"idempotentHint":true,"openWorldHint":true,"readOnlyHint":false})"},
        {"fusion_rest_put",
         R"({"destructiveHint":true,"idempotentHint":true,"openWorldHint":true,"readOnlyHint":false})"},
        {"fusion_rest_delete",
         R"({"destructiveHint":true,"idempotentHint":true,"openWorldHint":true,"readOnlyHint":false})"},
        {"Fusion_rest_get", ""},
        {"run_sql", ""},
    };
    for (const auto& [name, written] : annotations) {
        SCOPED_TRACE(name);
        const auto hints = mcp::rest_tool_annotations(name);
        // The result is optional, so it must be tested before it is dereferenced; absence is
        // mapped to the empty text used in the table.
        EXPECT_EQ(hints ? sorted(*hints) : "", written);
    }
}

// Counts connections, not switches. Of the four, `none` has nothing on and `writes_only` has just
// a REST write method, which does not expose it. `atp_only` counts once, and so does `several`
// despite its three switches, which makes 2. The test relies on a default-constructed Connection
// having its role switches off.
TEST(ToolEntries, ExposedConnectionsHaveARoleSwitchOn) {
    connections::Connection none, writes_only, atp_only, several;
    writes_only.rest_writes.post = true;
    atp_only.mcp_atp = true;
    several.mcp_data = several.mcp_bip = several.mcp_rest = true;
    EXPECT_EQ(mcp::count_exposed_connections({}), 0u);
    EXPECT_EQ(mcp::count_exposed_connections({none, writes_only, atp_only, several}), 2u);
}

// The self-description's fixed members, in their written order.
constexpr std::string_view
    kDescribeFixed = R"json({"auth":{"alternatives":["/mcp/<token> in the path","?token=<token> in the query string"],"header":"Authorization: Bearer <token>","note":"The token is a local secret the person can regenerate in the app at any time; a regenerated token invalidates the old one immediately.","scheme":"bearer"},)json"
                     R"json("endpoints":{"mcp":{"legacy":"Protocols 2025-11-25, 2025-06-18, 2025-03-26, 2024-11-05: the initialize handshake is answered and a Mcp-Session-Id is minted for clients that expect one; ping, tools/list and tools/call as in those revisions.","modern":"Protocol 2026-07-28: no handshake, no session. Every POST carries `params._meta` with `io.modelcontextprotocol/protocolVersion` (and optionally clientInfo/clientCapabilities) plus the headers MCP-Protocol-Version (same value), Mcp-Method (= method) and, on tools/call, Mcp-Name (= params.name). Methods: server/discover, tools/list, tools/call. Results carry resultType and `_meta.io.modelcontextprotocol/serverInfo`; lists carry ttlMs and cacheScope.","protocol_versions":["2026-07-28","2025-11-25","2025-06-18","2025-03-26","2024-11-05"],"responses":"always application/json; no SSE, no GET stream","transport":"streamable-http","url":"/mcp"},"rest":{"call":"POST /api/{tool}","openapi":"GET /openapi.json","tools":"GET /api/tools"}},)json"
                     R"json("errors":{"codes":{"ambiguous_version":"an OIC code with several versions and none ACTIVATED, called without `version`; `message` lists them (400)","bip_failed":"BI Publisher refused the catalog operation; `message` carries its fault (502)","no_metadata":"no data dictionary loaded in the app (409)","not_confirmed":"connection not `connected`; the user confirms it in the app (409)","not_read_only":"statement is not a single SELECT (400)","path_not_allowed":"a bip write outside the user's personal folder, or on the app's own objects (403)","query_failed":"Oracle or Fusion refused the query; `message` carries the error text (502)","role_not_enabled":"connection exists but not for this kind of call (400)","unauthorized":"missing or wrong token (HTTP 401)","unknown_argument":"an argument the tool's schema does not declare; `hint` lists the accepted ones, and nothing was sent (400)","unknown_connection":"name not exposed; see list_connections (404)","unknown_cursor":"cursor expired or unknown (404)","unknown_table":"table not in the catalog (404)","unknown_tool":"no such tool (404)","write_not_enabled":"a REST write whose method the person has not switched on for this connection (403)"},"mcp":"over MCP the same object is the tool result with isError: true","shape":{"error":"<code>","hint":"<what to do>","message":"<text>"}},)json"
                     R"json("how_to_start":["Ask the person for the bearer token shown in Quorvane under MCP (it is not in this document).","Either speak MCP: POST JSON-RPC 2.0 to /mcp with `Authorization: Bearer <token>` (Streamable HTTP, JSON responses, no SSE; protocol 2026-07-28 stateless, or the 2025 handshake revisions — see endpoints.mcp) — or use REST: POST /api/<tool> with a JSON body of the tool's arguments and the same header.","Call list_connections first; only `connected` connections accept calls, and only a person at the app can change that.","Find table names with search_tables / describe_table, then run_sql."],)json"
                     R"json("name":"Quorvane",)json"
                     R"json("rules":["Read-only SQL: only SELECT / WITH … SELECT statements run; DML, DDL and PL/SQL are refused with error `not_read_only`.","Roles: a connection exposed for `data` answers run_sql / fetch_rows; one exposed for `bip` answers the bip_* catalog tools. bip_upload and bip_delete only touch the connection user's personal folder (/~<username>/…) and never the app's own Velisto objects.","REST writes: fusion_rest_post / fusion_rest_patch / fusion_rest_put / fusion_rest_delete are refused with `write_not_enabled` unless the person switched that method on for the connection in the app; list_connections shows them as `rest_writes`. Batch requests are not accepted.","One statement per call.","Rows are returned as JSON objects keyed by column name. Through a Fusion connection every value is a string or null — the report proxy formats them on the way out, so cast on your side or in the SQL. An Autonomous Database connection (atp_run_sql) is a real endpoint and keeps JSON types: a NUMBER column arrives as a number. SYSDATE is the database clock (UTC on Fusion pods).","No total row count exists; `has_more: true` means rows exist beyond the page (the server looks one row ahead) and a cursor continues them; `cursor: null` means done.","Send SQL as plain text with literal operators; entity-escaped SQL (`&lt;`) is refused with `not_read_only` naming the entity.","Each call is a BI Publisher round trip of a few seconds, whatever the row count.","Bound to 127.0.0.1 only; the app must be running."],)json"
                     R"json("version":"0.5.6",)json"
                     R"json("what":"A local server that runs read-only SQL against Oracle Fusion Cloud instances, using connections a person set up in the Quorvane desktop app. Callers never handle Fusion URLs, credentials or tokens — only connection names, SQL and rows."})json";

// The OpenAPI document without its paths.
constexpr std::string_view kOpenApiFixed =
    R"json({"components":{"responses":{"Error":{"content":{"application/json":{"schema":{"properties":{"error":{"type":"string"},"hint":{"type":"string"},"message":{"type":"string"}},"required":["error","message"],"type":"object"}}},"description":"Refusal"}},"securitySchemes":{"bearer":{"scheme":"bearer","type":"http"}}},)json"
    R"json("info":{"description":"Read-only SQL against Oracle Fusion through connections configured in the Quorvane desktop app. See GET / for the full description.","title":"Quorvane","version":"0.5.6"},"openapi":"3.1.0","servers":[{"url":"/"}]})json";

// The path entry for the tool listing. It differs from the tool paths in being a `get` without a
// request body or error responses, so it is compared on its own and not built in the loop over the
// registry.
constexpr std::string_view kListingPath =
    R"json({"get":{"operationId":"list_tools","responses":{"200":{"content":{"application/json":{"schema":{"type":"object"}}},"description":"Tools"}},"security":[{"bearer":[]}],"summary":"Tool names, descriptions and input schemas"}})json";

// Starts a server for each test and reads its documents over HTTP. Requests made with get() have
// just the headers a test passes, while ask() is used where the token is wanted.
class Documents : public McpServerTest {
protected:
    // A fatal failure in SetUp() keeps gtest from running the test body, so the tests may use the
    // port without checking it.
    void SetUp() override { ASSERT_TRUE(start(port_)); }
    // This helper adds no token of its own. The 401 expected for `/api/tools` depends on that.
    RawAnswer get(std::string_view target, std::vector<std::pair<std::string, std::string>> headers = {}) {
        return raw_exchange(port_, http_request(port_, "GET", target, headers));
    }
};

TEST_F(Documents, TheSelfDescriptionNeedsNoTokenAndCountsExposedConnections) {
    // One connection has a role switch on, the other just a write method, so only the first kind
    // may be counted.
    connections::Connection exposed, hidden;
    exposed.mcp_data = true;
    hidden.rest_writes.put = true;
    // The list is set after the server has started, so the count must be read when the request is
    // answered. The same connection stands in it twice and counts twice, which gives 2.
    backend_->connections = {exposed, hidden, exposed};
    // Neither a foreign Origin nor a wrong token may change the answer of this route.
    const RawAnswer answer = get("/", {{"Origin", "http://evil.example"}, {"Authorization", "Bearer wrong"}});
    ASSERT_EQ(answer.status, 200);
    EXPECT_EQ(answer.header("Content-Type"), "application/json");
    // The document is served without authentication, so the real token must not occur anywhere in
    // it.
    EXPECT_EQ(answer.body.find(kTestToken), std::string::npos);
    // A copy that the test may change: the members that vary are checked first and then erased,
    // which leaves the fixed part.
    auto document = js::parse(answer.body).as_object();
    EXPECT_EQ(document.at("exposed_connections"), 2);
    // The expected entries are built from the registry in its own order. Array comparison in
    // Boost.JSON is elementwise, so a missing, extra or moved tool fails.
    js::array tools;
    for (const auto& tool : mcp::tool_registry())
        tools.push_back(mcp::document_tool_entry(tool));
    EXPECT_EQ(document.at("tools"), tools);
    document.erase("exposed_connections");
    document.erase("tools");
    // Erasing from a Boost.JSON object can move its last member into the gap. Comparing the sorted
    // text makes that harmless.
    EXPECT_EQ(sorted(document), kDescribeFixed);
    // Parsed afresh from the body because `document` has lost two of its members by now.
    EXPECT_EQ(keys_in_written_order(js::parse(answer.body)),
              (std::vector<std::string>{"auth", "endpoints", "errors", "exposed_connections", "how_to_start", "name",
                                        "rules", "tools", "version", "what"}));

    // With a store that cannot be read, the description is still a JSON document and reports 0
    // exposed connections. The second request also shows that the count is taken anew each time.
    backend_->store_error = "connections.json is damaged";
    EXPECT_EQ(js::parse(get("/").body).at("exposed_connections"), 0);
}

TEST_F(Documents, TheOpenApiDocumentHasOnePathPerToolAndTheListing) {
    const RawAnswer answer = get("/openapi.json");
    ASSERT_EQ(answer.status, 200);
    EXPECT_EQ(answer.body.find(kTestToken), std::string::npos);
    auto document = js::parse(answer.body).as_object();
    // This has to be a copy, since the next statement erases the member it comes from.
    const auto paths = document.at("paths").as_object();
    document.erase("paths");
    EXPECT_EQ(sorted(document), kOpenApiFixed);

    const auto order = keys_in_written_order(paths);
    // Found by its place in the sorted keys, where `/api/tools` stands among the tool paths like
    // any other entry.
    const auto listing = std::find(order.begin(), order.end(), "/api/tools");
    // The neighbours of this position are dereferenced next, so a missing entry has to end the
    // test here.
    ASSERT_NE(listing, order.end());
    // These neighbours follow from the sort order. A new tool whose name falls between
    // `search_tables` and `update_connection` changes them; one like `atp_run_sql` sorts earlier
    // and does not.
    EXPECT_EQ(*(listing - 1), "/api/search_tables");
    EXPECT_EQ(*(listing + 1), "/api/update_connection");
    EXPECT_EQ(sorted(paths.at("/api/tools")), kListingPath);
    // One path per tool plus the listing. Together with the lookup of each tool below, the size
    // rules out paths that belong to no tool.
    EXPECT_EQ(paths.size(), mcp::tool_registry().size() + 1);
    for (const auto& tool : mcp::tool_registry()) {
        SCOPED_TRACE(std::string(tool.name));
        // at() throws when a tool has no path or its path has no `post`, which fails the test
        // under the tool's trace.
        const auto& post = paths.at("/api/" + std::string(tool.name)).at("post");
        // The expected text is spliced together, so its parts must follow the sorted key order:
        // `operationId`, `requestBody`, `responses`, `security`, `summary`. The example and the
        // schema go in as sorted JSON. The description passes through a JSON value so that it gets
        // its quotes and escapes.
        const std::string expected =
            R"({"operationId":")" + std::string(tool.name) +
            R"(","requestBody":{"content":{"application/json":{"example":)" + sorted(tool.example) + R"(,"schema":)" +
            sorted(tool.input_schema) +
            R"(}},"required":true},"responses":{"200":{"content":{"application/json":{"schema":{"type":"object"}}},"description":"Tool result"},"4XX":{"$ref":"#/components/responses/Error"},"5XX":{"$ref":"#/components/responses/Error"}},"security":[{"bearer":[]}],"summary":)" +
            sorted(js::value(tool.description)) + "}";
        EXPECT_EQ(sorted(post), expected);
    }
}

TEST_F(Documents, TheToolListNeedsTheTokenAndMatchesTheJsonRpcList) {
    EXPECT_EQ(get("/api/tools").status, 401);
    const RawAnswer listed = ask("GET", "/api/tools");
    ASSERT_EQ(listed.status, 200);
    // Compared as bytes, so the body must be written with sorted keys and without extra
    // whitespace.
    EXPECT_EQ(listed.body, sorted(js::object{{"tools", mcp::tool_list()}}));
    // The same list fetched over JSON-RPC. The result has further members beside `tools`, so only
    // that member is compared, as parsed values and not as text.
    const RawAnswer rpc = ask("POST", "/mcp", {}, R"({"id":1,"method":"tools/list"})");
    EXPECT_EQ(js::parse(rpc.body).at("result").at("tools"), js::parse(listed.body).at("tools"));
}

}  // namespace
}  // namespace qv::test

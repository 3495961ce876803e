/*
 * Turns the tool registry and a set of fixed texts into two JSON objects, a guide in plain
 * sentences and an OpenAPI 3.1.0 description. Both walk tool_registry() on each call, so a tool
 * registered there shows up in both with no change here. The rules, first steps and error meanings
 * are written by hand and have to be edited along with the behaviour they describe. Only the guide
 * asks the backend for something, and it takes no more than a count from it. The helpers each
 * return a new fragment and share no state.
 */
#include "mcp/documents.hpp"

#include <array>
#include <boost/json/array.hpp>
#include <string>
#include <string_view>
#include <utility>

#include "mcp/listings.hpp"
#include "mcp/protocol.hpp"

namespace qv::mcp {

namespace {

namespace js = boost::json;

// The order is the order of the steps, as the array is printed as it stands. Adjacent literals
// without a comma form one entry: the second step is three literals. A fifth entry does not
// compile until the 4 is raised, while one too few leaves an empty string at the end of the
// printed list.
constexpr std::array<std::string_view, 4> kHowToStart = {
    "Ask the person for the bearer token shown in Quorvane under MCP (it is not in this document).",
    "Either speak MCP: POST JSON-RPC 2.0 to /mcp with `Authorization: Bearer <token>` (Streamable HTTP, JSON "
    "responses, no SSE; protocol 2026-07-28 stateless, or the 2025 handshake revisions \u2014 see endpoints.mcp) "
    "\u2014 or use REST: POST /api/<tool> with a JSON body of the tool's arguments and the same header.",
    "Call list_connections first; only `connected` connections accept calls, and only a person at the app can "
    "change that.",
    "Find table names with search_tables / describe_table, then run_sql.",
};

// The codes quoted here, `not_read_only` and `write_not_enabled`, are also keys of kErrorCodes, so
// a renamed code has to change in both places. A comma lost between two rules joins them and
// leaves the ninth entry empty.
constexpr std::array<std::string_view, 9> kRules = {
    "Read-only SQL: only SELECT / WITH \u2026 SELECT statements run; DML, DDL and PL/SQL are refused with error "
    "`not_read_only`.",
    "Roles: a connection exposed for `data` answers run_sql / fetch_rows; one exposed for `bip` answers the bip_* "
    "catalog tools. bip_upload and bip_delete only touch the connection user's personal folder (/~<username>/\u2026) "
    "and never the app's own Velisto objects.",
    "REST writes: fusion_rest_post / fusion_rest_patch / fusion_rest_put / fusion_rest_delete are refused with "
    "`write_not_enabled` unless the person switched that method on for the connection in the app; list_connections "
    "shows them as `rest_writes`. Batch requests are not accepted.",
    "One statement per call.",
    "Rows are returned as JSON objects keyed by column name. Through a Fusion connection every value is a string or "
    "null \u2014 the report proxy formats them on the way out, so cast on your side or in the SQL. An Autonomous "
    "Database connection (atp_run_sql) is a real endpoint and keeps JSON types: a NUMBER column arrives as a number. "
    "SYSDATE is the database clock (UTC on Fusion pods).",
    "No total row count exists; `has_more: true` means rows exist beyond the page (the server looks one row ahead) "
    "and a cursor continues them; `cursor: null` means done.",
    "Send SQL as plain text with literal operators; entity-escaped SQL (`&lt;`) is refused with `not_read_only` "
    "naming the entity.",
    "Each call is a BI Publisher round trip of a few seconds, whatever the row count.",
    "Bound to 127.0.0.1 only; the app must be running.",
};

// The error codes as the document explains them (fixed texts, not made from the status table).
constexpr std::array<std::pair<std::string_view, std::string_view>, 15> kErrorCodes = {{
    {"ambiguous_version",
     "an OIC code with several versions and none ACTIVATED, called without `version`; `message` lists them (400)"},
    {"bip_failed", "BI Publisher refused the catalog operation; `message` carries its fault (502)"},
    {"no_metadata", "no data dictionary loaded in the app (409)"},
    {"not_confirmed", "connection not `connected`; the user confirms it in the app (409)"},
    {"not_read_only", "statement is not a single SELECT (400)"},
    {"path_not_allowed", "a bip write outside the user's personal folder, or on the app's own objects (403)"},
    {"query_failed", "Oracle or Fusion refused the query; `message` carries the error text (502)"},
    {"role_not_enabled", "connection exists but not for this kind of call (400)"},
    {"unauthorized", "missing or wrong token (HTTP 401)"},
    {"unknown_argument",
     "an argument the tool's schema does not declare; `hint` lists the accepted ones, and nothing was sent (400)"},
    {"unknown_connection", "name not exposed; see list_connections (404)"},
    {"unknown_cursor", "cursor expired or unknown (404)"},
    {"unknown_table", "table not in the catalog (404)"},
    {"unknown_tool", "no such tool (404)"},
    {"write_not_enabled", "a REST write whose method the person has not switched on for this connection (403)"},
}};

// The size is deduced, so the same code serves the 4 steps and the 9 rules; order is kept.
template <std::size_t N>
js::array text_array(const std::array<std::string_view, N>& texts) {
    js::array array;
    for (const auto text : texts)
        array.emplace_back(text);
    return array;
}

// Version numbers and `_meta` key names are taken from the protocol constants, so these sentences
// follow when a constant changes. The description of the methods around them is fixed text.
js::object mcp_endpoint() {
    const std::string legacy = "Protocols " + legacy_versions_text() +
                               ": the initialize handshake is answered and a Mcp-Session-Id is minted for clients "
                               "that expect one; ping, tools/list and tools/call as in those revisions.";
    // The std::string conversions are needed because a literal and a string_view do not join with
    // `+`. The backticks around a spliced name open in one literal and close in the next, so both
    // ends must be edited together.
    const std::string modern =
        "Protocol " + std::string(kCurrentProtocol) +
        ": no handshake, no session. Every POST carries `params._meta` with `" + std::string(kProtocolVersionMetaKey) +
        "` (and optionally clientInfo/clientCapabilities) plus the headers MCP-Protocol-Version (same value), "
        "Mcp-Method (= method) and, on tools/call, Mcp-Name (= params.name). Methods: server/discover, tools/list, "
        "tools/call. Results carry resultType and `_meta." +
        std::string(kServerInfoMetaKey) + "`; lists carry ttlMs and cacheScope.";
    // The url is a path alone: the caller already knows the address it fetched this document from.
    return js::object{{"legacy", legacy},
                      {"modern", modern},
                      {"protocol_versions", supported_versions_array()},
                      {"responses", "always application/json; no SSE, no GET stream"},
                      {"transport", "streamable-http"},
                      {"url", "/mcp"}};
}

// OpenAPI keys a body's schema by media type; JSON is the one type described here.
js::object json_content(js::value schema) {
    return js::object{{"application/json", js::object{{"schema", std::move(schema)}}}};
}

// In OpenAPI the outer array lists alternatives and the empty inner one asks for no scopes. The
// key `bearer` must match the name under `securitySchemes` in openapi_document, or the requirement
// refers to nothing.
js::array bearer_security() {
    return js::array{js::object{{"bearer", js::array{}}}};
}

// The tool's name becomes the operationId, which OpenAPI wants unique in the whole document, so
// two registered tools must not share a name.
js::object tool_operation(const ToolDefinition& definition) {
    // Resolves to the `Error` response that openapi_document puts under `components`; renaming it
    // there breaks this reference. It is copied into both the 4XX and the 5XX range.
    const js::object error_ref{{"$ref", "#/components/responses/Error"}};
    js::object body_content{{"example", definition.example}, {"schema", definition.input_schema}};
    return js::object{
        {"operationId", definition.name},
        {"requestBody",
         js::object{{"content", js::object{{"application/json", std::move(body_content)}}}, {"required", true}}},
        {"responses", js::object{{"200", js::object{{"content", json_content(js::object{{"type", "object"}})},
                                                    {"description", "Tool result"}}},
                                 {"4XX", error_ref},
                                 {"5XX", error_ref}}},
        {"security", bearer_security()},
        {"summary", definition.description},
    };
}

// Built apart from the registry, with a fixed operationId: a tool registered as `list_tools` would
// clash with it.
js::object listing_operation() {
    return js::object{
        {"operationId", "list_tools"},
        {"responses", js::object{{"200", js::object{{"content", json_content(js::object{{"type", "object"}})},
                                                    {"description", "Tools"}}}}},
        {"security", bearer_security()},
        {"summary", "Tool names, descriptions and input schemas"},
    };
}

}  // namespace

// The backend loads connections with their secrets filled in, and this document is given out
// without a token, so nothing but the number of connections may pass from that list into the
// result.
js::object describe_server_document(McpBackend& backend) {
    js::array tools;
    for (const auto& definition : tool_registry())
        tools.push_back(document_tool_entry(definition));
    // Stays 0 when the load fails: the document is still given, and the error is not mentioned in
    // it.
    std::uint64_t exposed = 0;
    if (auto stored = backend.load_connections()) exposed = count_exposed_connections(**stored);

    // Keyed by code, so a code listed twice in kErrorCodes would keep only its later meaning.
    js::object codes;
    for (const auto& [code, meaning] : kErrorCodes)
        codes[code] = meaning;

    // `codes` and `tools` are moved into the result and must not be read after this. Words in
    // angle brackets, such as `<token>` and `<code>`, are placeholders printed as they stand.
    return js::object{
        {"auth",
         js::object{{"alternatives", js::array{"/mcp/<token> in the path", "?token=<token> in the query string"}},
                    {"header", "Authorization: Bearer <token>"},
                    {"note",
                     "The token is a local secret the person can regenerate in the app at any time; a "
                     "regenerated token invalidates the old one immediately."},
                    {"scheme", "bearer"}}},
        {"endpoints", js::object{{"mcp", mcp_endpoint()},
                                 {"rest", js::object{{"call", "POST /api/{tool}"},
                                                     {"openapi", "GET /openapi.json"},
                                                     {"tools", "GET /api/tools"}}}}},
        {"errors",
         js::object{{"codes", std::move(codes)},
                    {"mcp", "over MCP the same object is the tool result with isError: true"},
                    {"shape", js::object{{"error", "<code>"}, {"hint", "<what to do>"}, {"message", "<text>"}}}}},
        {"exposed_connections", exposed},
        {"how_to_start", text_array(kHowToStart)},
        {"name", kServerName},
        {"rules", text_array(kRules)},
        {"tools", std::move(tools)},
        {"version", kServerVersion},
        {"what",
         "A local server that runs read-only SQL against Oracle Fusion Cloud instances, using connections a person "
         "set up in the Quorvane desktop app. Callers never handle Fusion URLs, credentials or tokens \u2014 only "
         "connection names, SQL and rows."},
    };
}

// Takes no backend, so the result rests on the registry and constants alone. Each tool gets one
// path with a POST operation: `run_sql` becomes `/api/run_sql`.
js::object openapi_document() {
    js::object paths;
    for (const auto& definition : tool_registry())
        paths["/api/" + std::string(definition.name)] = js::object{{"post", tool_operation(definition)}};
    // Set after the loop, so a tool named `tools` would lose its POST entry to this one.
    paths["/api/tools"] = js::object{{"get", listing_operation()}};

    const js::object string_type{{"type", "string"}};
    // `hint` is described but not required, so a refusal without one still fits the schema.
    js::object error_schema{
        {"properties", js::object{{"error", string_type}, {"hint", string_type}, {"message", string_type}}},
        {"required", js::array{"error", "message"}},
        {"type", "object"},
    };
    // `Error` and `bearer` are the names the operations above refer to. The server url `/` is
    // relative, which OpenAPI resolves against the place the document was served from, so no port
    // has to be known here.
    return js::object{
        {"components",
         js::object{{"responses", js::object{{"Error", js::object{{"content", json_content(std::move(error_schema))},
                                                                  {"description", "Refusal"}}}}},
                    {"securitySchemes", js::object{{"bearer", js::object{{"scheme", "bearer"}, {"type", "http"}}}}}}},
        {"info", js::object{{"description",
                             "Read-only SQL against Oracle Fusion through connections configured in the Quorvane "
                             "desktop app. See GET / for the full description."},
                            {"title", "Quorvane"},
                            {"version", kServerVersion}}},
        {"openapi", "3.1.0"},
        {"paths", std::move(paths)},
        {"servers", js::array{js::object{{"url", "/"}}}},
    };
}

}  // namespace qv::mcp

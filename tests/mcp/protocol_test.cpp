// The two protocol generations: which one a message belongs to, the version it declares, the header
// checks with their exact texts, encoded header values, the handshake answer, session ids and the
// result envelope.
#include <gtest/gtest.h>

#include <boost/json/parse.hpp>
#include <regex>
#include <set>

#include "core/json/json.hpp"
#include "mcp/protocol.hpp"
#include "mcp/rpc_envelope.hpp"

namespace qv::test {
namespace {

namespace js = boost::json;

mcp::Headers headers_of(std::vector<std::pair<std::string, std::string>> pairs) {
    mcp::Headers headers;
    for (const auto& [name, value] : pairs)
        headers.insert(name, value);
    return headers;
}

// A message whose params carry `_meta` with `version` (a JSON value's text), plus `extra` params.
js::value message_with_meta(std::string_view version_json, std::string_view method = "tools/list",
                            std::string_view extra = "") {
    // `version_json` goes in as it stands, so a string brings its own quotes and 20260728 arrives
    // as a number. `extra` comes before `_meta` and has to end with a comma, as the `name` of the
    // tools/call message below does; otherwise the text is not JSON and the parse throws.
    return js::parse(R"({"id":1,"method":")" + std::string(method) + R"(","params":{)" + std::string(extra) +
                     R"("_meta":{"io.modelcontextprotocol/protocolVersion":)" + std::string(version_json) + "}}}");
}

// No `params` at all, so only the headers can declare a version for this message.
const js::value kPlain = js::parse(R"({"id":1,"method":"tools/list"})");

// A string in `_meta` decides first, even one that names a legacy version such as 2025-03-26.
// Without one, as with the number 20260728, the header decides: absent, unreadable or a legacy
// version means legacy, while the other readable values, even `abc`, make the message a current
// one.
TEST(Generation, MessagesAreLegacyUnlessTheyDeclareTheCurrentProtocol) {
    struct Case {
        const char* what;
        js::value message;
        std::vector<std::pair<std::string, std::string>> headers;
        bool legacy;
        // Left empty in the legacy cases, where nothing compares it.
        std::string declared;  // of a current-protocol message
    };
    const std::vector<Case> cases = {
        {"no _meta, no header", kPlain, {}, true, ""},
        {"legacy header with blanks", kPlain, {{"MCP-Protocol-Version", " 2025-06-18 "}}, true, ""},
        {"unreadable header", kPlain, {{"MCP-Protocol-Version", "2025-06-1\x80"}}, true, ""},
        {"current header alone", kPlain, {{"MCP-Protocol-Version", "2026-07-28"}}, false, "2026-07-28"},
        {"three letters", kPlain, {{"MCP-Protocol-Version", "abc"}}, false, "abc"},
        {"ten unknown bytes", kPlain, {{"MCP-Protocol-Version", "2030-01-01"}}, false, "2030-01-01"},
        {"_meta naming a legacy version", message_with_meta(R"("2025-03-26")"), {}, false, "2025-03-26"},
        {"_meta over the header",
         message_with_meta(R"("2026-07-28")"),
         {{"MCP-Protocol-Version", "2025-11-25"}},
         false,
         "2026-07-28"},
        {"_meta version that is a number", message_with_meta("20260728"), {}, true, ""},
        {"number _meta, current header",
         message_with_meta("20260728"),
         {{"MCP-Protocol-Version", "2026-07-28"}},
         false,
         "2026-07-28"},
        {"not an object", js::value(42), {}, true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto headers = headers_of(c.headers);
        EXPECT_EQ(mcp::is_legacy_message(headers, c.message), c.legacy);
        if (!c.legacy) {
            EXPECT_EQ(mcp::declared_protocol_version(headers, c.message), c.declared);
        }
    }
}

// Each failing row departs from a passing request in one thing, so its text belongs to that one
// check. Rows with an empty text fix what is let through: a blank before the method, a list
// without a name, a tool name plain or in base64. A mismatch quotes the header as it was sent, so
// the word that cannot be decoded appears whole.
TEST(HeaderCheck, EachFailureHasItsText) {
    // The seven bytes of `run_sql` make two groups of three and one byte over, hence twelve
    // characters with two pads; the row without the pads must fail.
    const std::string run_sql_b64 = "=?base64?cnVuX3NxbA==?=";
    const js::value call = message_with_meta(R"("2026-07-28")", "tools/call", R"("name":"run_sql",)");
    // A tools/call without a `name` in its params: with nothing in the body to match, a blank
    // Mcp-Name passes.
    const js::value nameless = message_with_meta(R"("2026-07-28")", "tools/call");
    const js::value list = message_with_meta(R"("2026-07-28")");
    const std::pair<std::string, std::string> version{"MCP-Protocol-Version", "2026-07-28"};
    struct Case {
        const char* what;
        js::value message;
        std::string method;
        std::vector<std::pair<std::string, std::string>> headers;
        std::string failure;  // empty: passes
    };
    const std::vector<Case> cases = {
        {"no _meta",
         kPlain,
         "tools/list",
         {version, {"Mcp-Method", "tools/list"}},
         "the request body has no `params._meta.io.modelcontextprotocol/protocolVersion`; a 2026-07-28 request "
         "carries its protocol version in _meta and in the MCP-Protocol-Version header"},
        {"no version header",
         list,
         "tools/list",
         {{"Mcp-Method", "tools/list"}},
         "required header MCP-Protocol-Version is missing"},
        {"versions differ",
         list,
         "tools/list",
         {{"MCP-Protocol-Version", "2025-11-25"}, {"Mcp-Method", "tools/list"}},
         "Header mismatch: MCP-Protocol-Version header value '2025-11-25' does not match body value '2026-07-28'"},
        {"no method header", list, "tools/list", {version}, "required header Mcp-Method is missing"},
        {"method with a leading blank", list, "tools/list", {version, {"Mcp-Method", " tools/list"}}, ""},
        {"method in capitals",
         list,
         "tools/list",
         {version, {"Mcp-Method", "TOOLS/LIST"}},
         "Header mismatch: Mcp-Method header value 'TOOLS/LIST' does not match body value 'tools/list'"},
        {"list needs no name", list, "tools/list", {version, {"Mcp-Method", "tools/list"}}, ""},
        {"name missing",
         call,
         "tools/call",
         {version, {"Mcp-Method", "tools/call"}},
         "required header Mcp-Name is missing on a tools/call request"},
        {"name plain", call, "tools/call", {version, {"Mcp-Method", "tools/call"}, {"Mcp-Name", "run_sql"}}, ""},
        {"name in base64", call, "tools/call", {version, {"Mcp-Method", "tools/call"}, {"Mcp-Name", run_sql_b64}}, ""},
        {"base64 without its pad",
         call,
         "tools/call",
         {version, {"Mcp-Method", "tools/call"}, {"Mcp-Name", "=?base64?cnVuX3NxbA?="}},
         "Header mismatch: Mcp-Name header value '=?base64?cnVuX3NxbA?=' does not match body value 'run_sql'"},
        {"blank name, no name",
         nameless,
         "tools/call",
         {version, {"Mcp-Method", "tools/call"}, {"Mcp-Name", "   "}},
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto checked = mcp::check_mcp_headers(headers_of(c.headers), c.message, c.method);
        // `error()` is read only where the check failed. A case that passes against expectation
        // shows up as the word `passed` beside the text it should have had.
        if (c.failure.empty())
            EXPECT_TRUE(checked) << checked.error();
        else
            EXPECT_EQ(checked ? std::string("passed") : checked.error(), c.failure);
    }
}

// A value is decoded only when it starts with `=?base64?`, ends with `?=` and holds well-formed
// base64 between them; the others come back as they were sent. The opening takes nine bytes and
// the closing two, so eleven is the shortest word, while the ten bytes of `=?base64?=` would need
// one question mark for both. Bytes that are not UTF-8 do not stop the decoding: `/w==` is the
// single byte 0xFF, which becomes U+FFFD, the three bytes EF BF BD.
TEST(HeaderValue, DecodesOnlyWholeBase64Words) {
    // The escape in the fourth row keeps two question marks and an equals sign from being read as
    // a trigraph; the value itself has no backslash.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"=?base64?cnVuX3NxbA==?=", "run_sql"},
        {"=?base64?cnVuX3NxbA?=", "=?base64?cnVuX3NxbA?="},      // pad missing
        {"=?BASE64?cnVuX3NxbA==?=", "=?BASE64?cnVuX3NxbA==?="},  // the opening in lower case only
        {"=?base64?\?=", ""},                                    // eleven bytes, nothing inside
        {"=?base64?=", "=?base64?="},                            // too short
        {"=?base64?cnVuX3NxbA==", "=?base64?cnVuX3NxbA=="},      // no closing
        {"=?base64?/w==?=", "\xEF\xBF\xBD"},                     // not UTF-8: replaced
        {"run_sql", "run_sql"},
    };
    for (const auto& [sent, decoded] : cases) {
        SCOPED_TRACE(sent);
        EXPECT_EQ(mcp::decode_header_value(sent), decoded);
    }
}

// A legacy version that is asked for is given back. The current version, an unknown word, a number
// and params that are null all get 2025-11-25 instead of an error, so the client is left to decide
// whether to go on.
TEST(Initialize, NegotiatesALegacyVersionOrTheDefault) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {R"({"protocolVersion":"2025-03-26"})", "2025-03-26"}, {R"({"protocolVersion":"2024-11-05"})", "2024-11-05"},
        {R"({"protocolVersion":"2026-07-28"})", "2025-11-25"}, {R"({"protocolVersion":"soon"})", "2025-11-25"},
        {R"({"protocolVersion":20250326})", "2025-11-25"},     {"null", "2025-11-25"},
    };
    for (const auto& [params, negotiated] : cases) {
        SCOPED_TRACE(params);
        EXPECT_EQ(mcp::answer_initialize(js::parse(params)).at("protocolVersion").as_string(), negotiated);
    }
    // The whole result as a client receives it, members in byte order.
    const std::string golden =
        R"({"id":1,"jsonrpc":"2.0","result":{"_meta":{"io.modelcontextprotocol/serverInfo":{"name":"Quorvane","version":"0.5.6"}},)"
        R"("capabilities":{"tools":{"listChanged":false}},"instructions":"Quorvane gives read-only SQL access to Oracle Fusion Cloud instances through connections a person configured in its desktop window. Start with list_connections to learn the names and which are `connected`; use search_tables and describe_table to find real table and column names before writing SQL; then run_sql with a single SELECT and bind variables, and fetch_rows for further pages. Connections with the `bip` role also offer BI Publisher catalog tools: bip_list_folder, bip_download (opens a report or data model and shows its XML), bip_run_report, and — only inside the user's personal folder — bip_upload and bip_delete. Connections with the `rest` role offer fusion_rest_get and fusion_setup_export; fusion_rest_post, fusion_rest_patch, fusion_rest_put and fusion_rest_delete change data and work only for the methods the person switched on for that connection (`rest_writes` in list_connections) — say what you will change before calling them. You cannot log in, confirm connections, allow writes or run anything but SELECT from here — when a connection is not `connected`, tell the user to confirm it in Quorvane.",)"
        R"("protocolVersion":"2025-06-18","resultType":"complete","serverInfo":{"name":"Quorvane","version":"0.5.6"}}})";
    // `sorted_json` orders the members, so the texts can be compared whole whatever order they
    // were added in. A changed word in the instructions, the server's name or its version fails
    // here and has to be changed in `golden` as well.
    EXPECT_EQ(json::sorted_json(
                  mcp::wrap_rpc_result(1, mcp::answer_initialize(js::parse(R"({"protocolVersion":"2025-06-18"})")))),
              golden);
    // A request that declares the current protocol gets no handshake, and the refusal names the
    // versions that still have one, newest first.
    EXPECT_EQ(mcp::initialize_refusal_text("2026-07-28"),
              "method not found: initialize — a request declaring protocol 2026-07-28 has no handshake; call any "
              "method directly, or use a legacy version (2025-11-25, 2025-06-18, 2025-03-26, 2024-11-05) with "
              "initialize");
}

// An id the client sends comes back untouched, even one unlike those made here; only its header's
// name turns to lower case. Without one, each call makes a new id.
TEST(SessionId, EchoedAsSentOrNewVersionFourEachTime) {
    EXPECT_EQ(mcp::ensure_session_id(headers_of({{"Mcp-Session-Id", "anything at all"}})),
              std::make_pair(std::string("mcp-session-id"), std::string("anything at all")));
    // A version 4 UUID without hyphens: 12 + 1 + 3 + 1 + 15 = 32 hex digits in lower case, with
    // the version, 4, as the thirteenth and the variant, 8 to b, as the seventeenth. `regex_match`
    // wants the whole string to fit, so a longer id fails.
    const std::regex form("[0-9a-f]{12}4[0-9a-f]{3}[89ab][0-9a-f]{15}");
    std::set<std::string> seen;
    for (int i = 0; i < 50; ++i) {
        const auto [name, id] = mcp::ensure_session_id({});
        EXPECT_EQ(name, "mcp-session-id");
        EXPECT_TRUE(std::regex_match(id, form)) << id;
        seen.insert(id);
    }
    // A set drops repeats, so one id made twice would leave 49.
    EXPECT_EQ(seen.size(), 50u);
}

// Both additions depend only on whether the member is there. An existing `_meta` is not merged
// into: a result with its own, even an empty one, gets no server info, and `partial` stays as
// given. A result that is not an object has no members to add to and is wrapped as it is.
TEST(Envelope, ResultsGainTypeAndServerInfoOnlyWhereMissing) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"{}",
         R"({"id":1,"jsonrpc":"2.0","result":{"_meta":{"io.modelcontextprotocol/serverInfo":{"name":"Quorvane","version":"0.5.6"}},"resultType":"complete"}})"},
        {R"({"_meta":{"mine":1}})",
         R"({"id":1,"jsonrpc":"2.0","result":{"_meta":{"mine":1},"resultType":"complete"}})"},
        {R"({"resultType":"partial","_meta":{}})",
         R"({"id":1,"jsonrpc":"2.0","result":{"_meta":{},"resultType":"partial"}})"},
        {R"("text")", R"({"id":1,"jsonrpc":"2.0","result":"text"})"},
    };
    for (const auto& [result, envelope] : cases) {
        SCOPED_TRACE(result);
        EXPECT_EQ(json::sorted_json(mcp::wrap_rpc_result(1, js::parse(result))), envelope);
    }
    EXPECT_EQ(json::sorted_json(mcp::rpc_error("x", -32602, "m")),
              R"({"error":{"code":-32602,"message":"m"},"id":"x","jsonrpc":"2.0"})");
    // A null id is written out, not left out. The data go in as b, a and come out as a, b, so the
    // sorting reaches nested objects.
    EXPECT_EQ(json::sorted_json(mcp::rpc_error(nullptr, -32022, "m", js::value{{"b", 1}, {"a", 2}})),
              R"({"error":{"code":-32022,"data":{"a":2,"b":1},"message":"m"},"id":null,"jsonrpc":"2.0"})");
}

}  // namespace
}  // namespace qv::test

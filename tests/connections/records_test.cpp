/*
 * Checks how connection records and whole stores are read from JSON and written back. Text goes
 * through `parse_store` or, for command arguments, through `json::parse_value_text` and then
 * `parse_connection_input`; the tests look at the resulting fields or at the exact error text.
 * Writing is checked against literal strings, so key order, spacing and escapes are all part of
 * what is pinned. The tests share only constant text and one helper, and can run in any order.
 */
#include "connections/records.hpp"

#include <gtest/gtest.h>

#include <string>

namespace qv::test {
namespace {

using connections::Connection;
using connections::Store;

// The smallest readable connection, inside a store.
std::string store_with(const std::string& connection_body) {
    // The text before the body is 33 characters long, so the body starts at column 34. The columns
    // expected in the error cases depend on this.
    return R"({"activeId":null,"connections":[{)" + connection_body + "}]}";
}
// These five keys are enough for a connection to read. The text is 78 characters long, so whatever
// a case appends starts at column 112: `,"ssoFetchedAt":-1` has 18 characters and its error is
// placed at column 129. Changing a value's length here shifts those expectations.
const std::string kRequired = R"("id":"c1","nickname":"Dev","baseUrl":"https://x","username":"u","password":"p")";

TEST(ConnectionRecord, AbsentKeysTakeTheirDefaultsAndEveryKeyIsWrittenBack) {
    auto store = connections::parse_store(store_with(kRequired));
    // A failed ASSERT leaves the test, so the lines below never reach into a result that holds an
    // error.
    ASSERT_TRUE(store) << store.error();
    const Connection& c = store->connections.at(0);
    EXPECT_EQ(c.auth_type, "basic");
    EXPECT_EQ(c.kind, "fusion");
    EXPECT_FALSE(c.sso_token);
    EXPECT_FALSE(c.sso_fetched_at);
    EXPECT_EQ(c.rest_writes, connections::RestWrites{});
    // Absent optionals are written as null and the other absent keys with their defaults, in one
    // fixed key order, so a record read from five keys comes back with all seventeen.
    EXPECT_EQ(connections::serialize_connection(c, json::Layout::Compact),
              R"({"id":"c1","nickname":"Dev","baseUrl":"https://x","username":"u","password":"p","authType":"basic",)"
              R"("ssoToken":null,"ssoFetchedAt":null,"mcpData":false,"mcpBip":false,"mcpRest":false,)"
              R"("restWrites":{"post":false,"patch":false,"delete":false,"put":false},"mcpOic":false,"mcpAtp":false,)"
              R"("atpSchema":"","allowInvalidCerts":false,"kind":"fusion"})");
}

TEST(ConnectionRecord, KeepsWhatTheRulesDoNotCheck) {
    // Letter case of kind and authType, empty texts, a zero time and unknown keys (dropped on write).
    auto store = connections::parse_store(
        store_with(kRequired + R"(,"kind":"ATP","authType":"Basic","atpSchema":"","ssoFetchedAt":0,"Kind":"oic",)"
                               R"("base_url":"y","restWrites":{"post":true,"bogus":1})"));
    ASSERT_TRUE(store) << store.error();
    const Connection& c = store->connections.at(0);
    EXPECT_EQ(c.kind, "ATP");
    EXPECT_EQ(c.auth_type, "Basic");
    // A zero time is a present value, distinct from the empty optional that an absent key gives.
    EXPECT_EQ(c.sso_fetched_at, 0u);
    EXPECT_EQ(c.base_url, "https://x");
    // The keys missing from a partial `restWrites` read as false, and the unknown `bogus` is
    // passed over although its value is not a boolean.
    EXPECT_EQ(c.rest_writes, (connections::RestWrites{true, false, false, false}));
    const std::string written = connections::serialize_store(*store, json::Layout::Compact);
    EXPECT_EQ(written.find("base_url"), std::string::npos);
    // The search is case-sensitive, so the `kind` key that is written does not match it.
    EXPECT_EQ(written.find("Kind"), std::string::npos);
    EXPECT_NE(written.find(R"("kind":"ATP")"), std::string::npos);

    // A store without activeId has none; an empty one stays empty.
    EXPECT_EQ(connections::parse_store(R"({"connections":[]})")->active_id, std::nullopt);
    EXPECT_EQ(connections::parse_store(R"({"activeId":"","connections":[]})")->active_id, "");
}

TEST(ConnectionRecord, FileReadingErrorsNameTheFieldAndThePlace) {
    struct Case {
        std::string text;
        std::string error;
    };
    // A wrong scalar is placed at its last character, a repeated key at the end of the key, and a
    // missing field at the brace that closes its object. In the first case 33 characters of prefix
    // and 53 of body put that brace at column 87. For arrays the length given is the index of the
    // first required element not found: `[]` reports 1, not 0, because `activeId` comes first and
    // may be absent.
    const Case cases[] = {
        {store_with(R"("id":"c1","nickname":"D","baseUrl":"b","username":"u")"),
         "missing field `password` at line 1 column 87"},
        {store_with(R"("nickname":"D","baseUrl":"b","username":"u")"), "missing field `id` at line 1 column 77"},
        {store_with(R"("id":"c1","nickname":"D","baseUrl":"b","username":null,"password":"p")"),
         "invalid type: null, expected a string at line 1 column 87"},
        {store_with(kRequired + R"(,"ssoFetchedAt":-1)"),
         "invalid value: integer `-1`, expected u64 at line 1 column 129"},
        {store_with(kRequired + R"(,"ssoFetchedAt":1700000000.0)"),
         "invalid type: floating point `1700000000.0`, expected u64 at line 1 column 139"},
        {store_with(kRequired + R"(,"restWrites":null)"),
         "invalid type: null, expected struct RestWrites at line 1 column 129"},
        {store_with(kRequired + R"(,"kind":null)"), "invalid type: null, expected a string at line 1 column 123"},
        {store_with(kRequired + R"(,"mcpData":"yes")"),
         "invalid type: string \"yes\", expected a boolean at line 1 column 127"},
        {store_with(kRequired + R"(,"id":"c2")"), "duplicate field `id` at line 1 column 116"},
        {R"({"activeId":null})", "missing field `connections` at line 1 column 17"},
        {R"({"connections":{}})", "invalid type: map, expected a sequence at line 1 column 15"},
        {R"({"connections":[5]})", "invalid type: integer `5`, expected struct Connection at line 1 column 17"},
        {R"([null])", "invalid length 1, expected struct Store with 2 elements at line 1 column 6"},
        {R"({"connections":[["c1","D","b","u"]]})",
         "invalid length 4, expected struct Connection with 17 elements at line 1 column 34"},
        {"[]", "invalid length 1, expected struct Store with 2 elements at line 1 column 2"},
        {"5", "invalid type: integer `5`, expected struct Store at line 1 column 1"},
        {store_with(kRequired) + " x", "trailing characters at line 1 column 116"},
        {"\xEF\xBB\xBF" + store_with(kRequired), "expected value at line 1 column 1"},
        {"", "EOF while parsing a value at line 1 column 0"},
        // One bad connection fails the whole file, placed at that connection's closing brace.
        {"{\n  \"connections\": [\n    {" + kRequired + "},\n    {\"id\": \"c2\"\n    }\n  ]\n}",
         "missing field `nickname` at line 5 column 5"},
    };
    for (const auto& c : cases) {
        // All cases share the same assertions, so the traced text is what tells which one failed.
        SCOPED_TRACE(c.text);
        auto store = connections::parse_store(c.text);
        ASSERT_FALSE(store);
        EXPECT_EQ(store.error(), c.error);
    }
    // White space after the document is fine; so is the array form of a connection.
    EXPECT_TRUE(connections::parse_store(store_with(kRequired) + " \r\n\t"));
    // Array elements are matched by position in the order the keys are written: the sixth is
    // `authType`, and the eleven after it take their defaults.
    auto arrays = connections::parse_store(R"([null,[["c1","D","b","u","p","sso"]]])");
    ASSERT_TRUE(arrays) << arrays.error();
    EXPECT_EQ(arrays->connections.at(0).auth_type, "sso");
    EXPECT_EQ(arrays->connections.at(0).kind, "fusion");
}

TEST(ConnectionInputRecord, CommandArgumentErrorsCarryNoPlaceAndFollowKeyOrder) {
    struct Case {
        std::string json;
        std::string error;  // "" when it reads
    };
    // Holds no `authType`, which an input must give although a stored connection defaults it to
    // "basic". The first case fails on just that.
    const std::string full = R"("nickname":"n","baseUrl":"b","username":"u","password":"p")";
    const Case cases[] = {
        {"{" + full + "}", "missing field `authType`"},
        {"{" + full + R"(,"authType":"basic","atpSchema":null})", "invalid type: null, expected a string"},
        // Keys are read in ascending order: allowInvalidCerts before kind and restWrites.
        {"{" + full + R"(,"authType":"basic","kind":1,"restWrites":2,"allowInvalidCerts":"x"})",
         "invalid type: string \"x\", expected a boolean"},
        {"{" + full + R"(,"authType":"basic","kind":1,"restWrites":2})",
         "invalid type: integer `1`, expected a string"},
        {R"(["n","b","u","p"])", "invalid length 4, expected struct ConnectionInput with 14 elements"},
        {R"("x")", "invalid type: string \"x\", expected struct ConnectionInput"},
        {"{" + full + R"(,"authType":"sso"})", ""},
        {R"(["n","b","u","p","basic"])", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        // Reading takes two steps, text to value and value to input. The value is dereferenced at
        // once, so each case must be well-formed JSON; only its shape may be wrong.
        auto input = connections::parse_connection_input(*json::parse_value_text(c.json));
        if (c.error.empty()) {
            ASSERT_TRUE(input) << input.error();
            EXPECT_EQ(input->kind, "fusion");
            EXPECT_EQ(input->atp_schema, "");
        } else {
            ASSERT_FALSE(input);
            EXPECT_EQ(input.error(), c.error);
        }
    }
    // Texts are taken as they are.
    auto spaced = connections::parse_connection_input(*json::parse_value_text(
        R"({"nickname":" N ","baseUrl":" b/ ","username":" ","password":"","authType":"SSO"})"));
    ASSERT_TRUE(spaced);
    EXPECT_EQ(spaced->nickname, " N ");
    EXPECT_EQ(spaced->base_url, " b/ ");
    EXPECT_EQ(spaced->auth_type, "SSO");
}

TEST(StoreLayout, PrettyFileIsByteExactAndCompactReplyHasNoSpaces) {
    // An empty list stays on one line as `[]` even in the pretty layout, and no newline follows
    // the last brace.
    EXPECT_EQ(connections::serialize_store(Store{}, json::Layout::Pretty),
              "{\n  \"activeId\": null,\n  \"connections\": []\n}");

    Store store;
    store.active_id = "c1";
    Connection c;
    c.id = "c1";
    // Covers both sides of escaping: the tab and the quotes are escaped, while the slash and the é
    // are written as they are.
    c.nickname = "Tab\t\"Q\" / é";
    c.base_url = "https://x";
    c.sso_token = "t";
    c.sso_fetched_at = 1700000000;
    c.mcp_rest = true;
    // The member `del` is written under the key `delete`, which as a C++ keyword cannot name a
    // member.
    c.rest_writes.del = true;
    // The same record twice shows the separator between elements, and that a repeated id neither
    // stops the store from being written nor from being read back.
    store.connections = {c, c};
    // Ends without a comma or newline, so that the expected file below can join two copies with
    // `,\n`.
    const std::string one =
        "    {\n"
        "      \"id\": \"c1\",\n"
        "      \"nickname\": \"Tab\\t\\\"Q\\\" / é\",\n"
        "      \"baseUrl\": \"https://x\",\n"
        "      \"username\": \"\",\n"
        "      \"password\": \"\",\n"
        "      \"authType\": \"basic\",\n"
        "      \"ssoToken\": \"t\",\n"
        "      \"ssoFetchedAt\": 1700000000,\n"
        "      \"mcpData\": false,\n"
        "      \"mcpBip\": false,\n"
        "      \"mcpRest\": true,\n"
        "      \"restWrites\": {\n"
        "        \"post\": false,\n"
        "        \"patch\": false,\n"
        "        \"delete\": true,\n"
        "        \"put\": false\n"
        "      },\n"
        "      \"mcpOic\": false,\n"
        "      \"mcpAtp\": false,\n"
        "      \"atpSchema\": \"\",\n"
        "      \"allowInvalidCerts\": false,\n"
        "      \"kind\": \"fusion\"\n"
        "    }";
    const std::string pretty = connections::serialize_store(store, json::Layout::Pretty);
    EXPECT_EQ(pretty, "{\n  \"activeId\": \"c1\",\n  \"connections\": [\n" + one + ",\n" + one + "\n  ]\n}");
    // Reading the pretty text must give back an equal store, so the escapes, the set optionals and
    // the nested flags all survive the round trip.
    EXPECT_EQ(connections::parse_store(pretty).value(), store);

    const std::string compact = connections::serialize_store(store, json::Layout::Compact);
    EXPECT_EQ(compact.find('\n'), std::string::npos);
    // In this raw string `\t` is a backslash and a letter, which is the escape expected in the
    // output. Only the opening is compared.
    EXPECT_TRUE(compact.starts_with(R"({"activeId":"c1","connections":[{"id":"c1","nickname":"Tab\t\"Q\" / é",)"));
}

}  // namespace
}  // namespace qv::test

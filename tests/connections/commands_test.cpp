/*
 * Sends connection commands through the channel as JSON text and compares the replies, in places
 * down to the order of their members. The tests follow a record through creation, listing, update,
 * activation and deletion, and through export to a file and import from it. Refused commands are
 * checked by their error text. An in-memory keyring is installed after the base fixture is set up
 * and removed before that is torn down.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "app/channel_fixture.hpp"
#include "connections/secrets.hpp"
#include "fake_secret_store.hpp"

namespace qv::test {
namespace {

class ConnectionCommands : public ChannelTest {
protected:
    void SetUp() override {
        ChannelTest::SetUp();
        connections::use_secret_store(std::make_shared<FakeSecretStore>());
    }
    void TearDown() override {
        connections::use_secret_store(nullptr);
        ChannelTest::TearDown();
    }

    // The value of "id" in a compact reply.
    static std::string id_in(const std::string& reply) {
        // Six is the length of "id":" with its quotes. In {"id":"ab"} the match is at 1, the value
        // starts at 7 and the next quote is at 9, which leaves ab. The reply must contain an id,
        // since a failed search is not detected.
        const auto at = reply.find(R"("id":")") + 6;
        return reply.substr(at, reply.find('"', at) - at);
    }
};

// Asks for REST writes by post while mcpRest is off; the create test expects post to come back as
// false.
constexpr std::string_view kInput =
    R"({"nickname":"Dev","baseUrl":"https://a.example.com","username":"u","password":"s3cret","authType":"basic",)"
    R"("mcpData":true,"mcpBip":false,"mcpRest":false,"restWrites":{"post":true,"patch":false,"delete":false,"put":false},)"
    R"("mcpOic":false,"mcpAtp":false,"atpSchema":"","allowInvalidCerts":false,"kind":"fusion"})";

TEST_F(ConnectionCommands, CreateListUpdateDeleteThroughTheChannel) {
    Answer created = call("create_connection", R"({"input":)" + std::string(kInput) + "}");
    ASSERT_TRUE(created.ok) << created.json;
    const std::string id = id_in(created.json);
    EXPECT_EQ(created.json,
              R"({"id":")" + id +
                  R"(","nickname":"Dev","baseUrl":"https://a.example.com","username":"u","password":"s3cret",)"
                  R"("authType":"basic","ssoToken":null,"ssoFetchedAt":null,"mcpData":true,"mcpBip":false,)"
                  R"("mcpRest":false,"restWrites":{"post":false,"patch":false,"delete":false,"put":false},)"
                  R"("mcpOic":false,"mcpAtp":false,"atpSchema":"","allowInvalidCerts":false,"kind":"fusion"})");
    // The first connection created becomes the active one, and the list repeats the record exactly
    // as create returned it.
    EXPECT_EQ(call("list_connections").json, R"({"activeId":")" + id + R"(","connections":[)" + created.json + "]}");

    // The input may also be an array, read by position: nickname, URL, user name, password and
    // sign-in method, with the later fields left out.
    Answer updated = call("update_connection",
                          R"({"id":")" + id + R"(","input":["Renamed","https://a.example.com","u","p","basic"]})");
    ASSERT_TRUE(updated.ok) << updated.json;
    EXPECT_NE(updated.json.find(R"("nickname":"Renamed")"), std::string::npos);
    EXPECT_EQ(error_of(call("update_connection", R"({"id":"nope","input":)" + std::string(kInput) + "}")),
              "Connection not found");
    EXPECT_EQ(error_of(call("set_active_connection", R"({"id":"nope"})")), "Connection not found");
    EXPECT_EQ(call("set_active_connection", R"({"id":")" + id + R"("})").json, "null");
    EXPECT_EQ(call("delete_connection", R"({"id":")" + id + R"("})").json, "null");
    EXPECT_EQ(call("list_connections").json, R"({"activeId":null,"connections":[]})");
}

TEST_F(ConnectionCommands, InputIsReadByTheRecordRules) {
    EXPECT_EQ(error_of(call("create_connection",
                            R"({"input":{"nickname":"n","baseUrl":"b","username":"u","password":"p"}})")),
              "invalid args `input` for command `create_connection`: missing field `authType`");
    // No connection has the id x, yet the input error is the answer, so the arguments are read
    // before the record is looked up. A null atpSchema is refused although the field may be left
    // out.
    EXPECT_EQ(error_of(call("update_connection", R"({"id":"x","input":{"nickname":"n","baseUrl":"b","username":"u",)"
                                                 R"("password":"p","authType":"basic","atpSchema":null}})")),
              "invalid args `input` for command `update_connection`: invalid type: null, expected a string");
}

TEST_F(ConnectionCommands, ExportPreviewAndImport) {
    const std::string id = id_in(call("create_connection", R"({"input":)" + std::string(kInput) + "}").json);
    const std::string path = (root_ / "shared.json").string();
    EXPECT_EQ(call("export_connections", R"({"ids":[")" + id + R"("],"path":")" + path + R"("})").json, "1");
    EXPECT_EQ(error_of(call("export_connections", R"({"ids":[],"path":")" + path + R"("})")),
              "Choose at least one connection to export.");

    EXPECT_EQ(call("preview_connection_import", R"({"path":")" + path + R"("})").json,
              R"([{"nickname":"Dev","finalNickname":"Dev","kind":"fusion","baseUrl":"https://a.example.com",)"
              R"("authType":"basic","outcome":"duplicate","reason":"You already have a connection to this."}])");
    // A new URL makes the entry a different connection, but its nickname is taken: it counts once
    // as added and once as renamed.
    std::ofstream(path) << R"({"format":"quorvane-connections","connections":[["Dev","https://b.example.com"]]})";
    EXPECT_EQ(call("import_connections", R"({"path":")" + path + R"("})").json,
              R"({"added":1,"renamed":1,"skipped":0,"invalid":0})");
    // The raw string needs the delimiter x because the text itself contains )", which would end a
    // plain one.
    EXPECT_NE(call("list_connections").json.find(R"x("nickname":"Dev (2)")x"), std::string::npos);
    EXPECT_EQ(error_of(call("import_connections", R"({"path":")" + (root_ / "none.json").string() + R"("})")),
              "Can't read " + (root_ / "none.json").string() + ": No such file or directory (os error 2)");
}

}  // namespace
}  // namespace qv::test

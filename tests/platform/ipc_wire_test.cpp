#include <gtest/gtest.h>

#include <boost/json.hpp>
#include <cctype>
#include <set>

#include "platform/ipc_wire.hpp"

namespace qv::platform::wire {
namespace {

TEST(ReplyEncoding, WrapsTheValueOrTheErrorForThePage) {
    struct Case {
        Reply reply;
        std::string_view text;
    };
    const Case cases[] = {
        {{true, R"([1,"a"])"}, R"({"ok":true,"value":[1,"a"]})"},
        {{true, ""}, R"({"ok":true,"value":null})"},  // a handler without a value
        {{false, R"("boom")"}, R"({"ok":false,"error":"boom"})"},
        {{false, R"({"kind":"NotFound"})"}, R"({"ok":false,"error":{"kind":"NotFound"}})"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(encode_reply(c.reply), c.text);
}

TEST(ReplyEncoding, ErrorTextsSurviveQuotesAndControlCharacters) {
    const std::string message = "bad \"path\"\n\tC:\\x \x01 ü";
    const auto reply = error_reply(message);
    EXPECT_FALSE(reply.ok);
    const auto decoded = boost::json::parse(encode_reply(reply));
    EXPECT_EQ(decoded.at("error").as_string(), message);
    EXPECT_EQ(command_not_found("list_dirs"), "Command list_dirs not found");
}

TEST(InvokeKey, IsFreshAndHexadecimal) {
    std::set<std::string> keys;
    for (int i = 0; i < 4; ++i) {
        const auto key = new_invoke_key();
        ASSERT_TRUE(key.has_value()) << key.error();
        EXPECT_EQ(key->size(), 64u);
        EXPECT_EQ(key->find_first_not_of("0123456789abcdef"), std::string::npos);
        keys.insert(*key);
    }
    EXPECT_EQ(keys.size(), 4u);
}

TEST(InvokeKey, MatchesOnlyTheWholeKey) {
    const std::string key = *new_invoke_key();
    std::string one_off = key;
    one_off.back() = one_off.back() == '0' ? '1' : '0';
    std::string upper = key;
    for (auto& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    struct Case {
        std::string received;
        bool match;
    };
    const Case cases[] = {
        {key, true}, {"", false}, {key.substr(0, 63), false}, {key + "0", false}, {one_off, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(invoke_key_matches(key, c.received), c.match) << c.received;
    if (upper != key) {
        EXPECT_FALSE(invoke_key_matches(key, upper));
    }
    EXPECT_FALSE(invoke_key_matches("", ""));  // a shell without a key accepts nothing
}

TEST(EventScript, CarriesTheNameAsAStringAndThePayloadAsOneJsonValue) {
    const auto script = event_script("export://progress", R"({"rows":5,"pages":1})");
    ASSERT_TRUE(script.has_value());
    EXPECT_NE(script->find(R"(emit("export://progress",{"rows":5,"pages":1}))"), std::string::npos);

    const auto quoted = event_script("a\"b", "");
    ASSERT_TRUE(quoted.has_value());
    EXPECT_NE(quoted->find(R"(emit("a\"b",null))"), std::string::npos);
}

TEST(EventScript, RefusesPayloadsThatAreNotExactlyOneJsonValue) {
    for (const std::string_view payload : {"1); alert(1", "{", "1 2", "undefined", R"({"a":1}//)", "'x'"})
        EXPECT_FALSE(event_script("test://ping", payload).has_value()) << payload;
}

}  // namespace
}  // namespace qv::platform::wire

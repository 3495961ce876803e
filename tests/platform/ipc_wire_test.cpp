/*
 * Pins the exact text that passes between the page and the native side, using plain strings and no
 * browser. Calls from the page go through read_call_message, which reports a missing id, key or
 * command as an empty optional; replies go out through encode_reply and reply_script, events
 * through event_script. The invoke key is compared in a step of its own, so a message is read in
 * full whether or not its key fits. The tests share no state and can run in any order.
 */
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
    // The second field of a Reply is JSON text already, which is why boom brings its own quotes;
    // ok picks whether that text lands under value or error.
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
        // 64 hexadecimal digits stand for 32 bytes, or 256 bits.
        EXPECT_EQ(key->size(), 64u);
        EXPECT_EQ(key->find_first_not_of("0123456789abcdef"), std::string::npos);
        keys.insert(*key);
    }
    // The set drops duplicates, so one repeated key would leave 3 here.
    EXPECT_EQ(keys.size(), 4u);
}

TEST(InvokeKey, MatchesOnlyTheWholeKey) {
    const std::string key = *new_invoke_key();
    std::string one_off = key;
    // Changes only the last digit and never to itself, so a comparison that stops before the end
    // would be caught.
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
    // A key that happens to hold digits only is its own upper-case form and would rightly match,
    // so the check is left out then.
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
    // Pasted into the call as they are, these would end it early (1); alert(1), comment out its
    // closing bracket ({"a":1}//) or pass as JavaScript without being JSON (undefined, 'x').
    for (const std::string_view payload : {"1); alert(1", "{", "1 2", "undefined", R"({"a":1}//)", "'x'"})
        EXPECT_FALSE(event_script("test://ping", payload).has_value()) << payload;
}

TEST(CallMessage, ReadsWhatThePagePosted) {
    const auto m = read_call_message(R"({"key":"k","id":"p.1","cmd":"list_dir","args":{"path":"/a"}})");
    EXPECT_EQ(m.id, "p.1");
    EXPECT_EQ(m.key, "k");
    EXPECT_EQ(m.command, "list_dir");
    // args has two layers: the outer one is empty when the message contradicts itself, the inner
    // one when the payload is raw bytes. Both must be filled before the double dereference below.
    ASSERT_TRUE(m.args.has_value() && m.args->has_value());
    EXPECT_EQ(boost::json::serialize(**m.args), R"({"path":"/a"})");
}

TEST(CallMessage, ArgumentsAbsentNullRawOrContradictory) {
    struct Case {
        std::string_view text;
        std::optional<std::string_view> args;  // serialised; nullopt: a bytes payload
        // True when the outer layer of args must be empty; the args column is not looked at then.
        bool malformed;
    };
    const Case cases[] = {
        {R"({"id":"1","cmd":"x"})", "{}", false},
        {R"({"id":"1","cmd":"x","args":null})", "{}", false},
        {R"({"id":"1","cmd":"x","args":[1]})", "[1]", false},  // the dispatcher judges the shape
        {R"({"id":"1","cmd":"x","raw":true})", std::nullopt, false},
        {R"({"id":"1","cmd":"x","raw":false})", "{}", false},
        {R"({"id":"1","cmd":"x","raw":true,"args":{}})", std::nullopt, true},
        {R"({"id":"1","cmd":"x","raw":1})", std::nullopt, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto m = read_call_message(c.text);
        // An ASSERT, since the lines below dereference m.args.
        ASSERT_EQ(!m.args.has_value(), c.malformed);
        if (c.malformed) continue;
        ASSERT_EQ(m.args->has_value(), c.args.has_value());
        if (c.args) {
            EXPECT_EQ(boost::json::serialize(**m.args), *c.args);
        }
    }
}

TEST(CallMessage, NoIdMeansNobodyToAnswer) {
    // One byte over the limit, so the last text below fails by its length alone.
    const std::string long_id(kMaxCallIdBytes + 1, 'a');
    const std::string texts[] = {"load_settings",
                                 "{",
                                 R"(["id"])",
                                 R"({"id":7,"cmd":"x"})",
                                 R"({"id":"","cmd":"x"})",
                                 R"({"cmd":"x","id":")" + long_id + R"("})"};
    for (const std::string& text : texts) {
        EXPECT_FALSE(read_call_message(text).id.has_value()) << text;
    }
    // An id without a key or command is still answered (with a refusal).
    const auto bare = read_call_message(R"({"id":"p.2"})");
    EXPECT_EQ(bare.id, "p.2");
    EXPECT_FALSE(bare.key.has_value());
    EXPECT_FALSE(bare.command.has_value());
}

TEST(ReplyScript, CarriesTheIdAndTheReplyAsStringLiterals) {
    const auto script = reply_script("p.\"1", R"({"ok":true,"value":"</script>\u2028"})");
    EXPECT_NE(script.find(R"(i.answer("p.\"1","{\"ok\":true,\"value\":\"</script>\\u2028\"}"))"), std::string::npos)
        << script;
    // Whatever the reply text is, it stays inside the literal.
    const auto hostile = reply_script("1", R"("); alert(1); (")");
    EXPECT_NE(hostile.find(R"(i.answer("1","\"); alert(1); (\""))"), std::string::npos) << hostile;
}

}  // namespace
}  // namespace qv::platform::wire

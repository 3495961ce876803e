// The Fusion REST read and writes through the dispatcher, against the stand-in: the order of their
// checks, the path rule, the query pairs, the accept values and content types, the body and its file,
// the inline answer and `save_to`. A refused call sends nothing.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <boost/json/parse.hpp>

#include "fakes/services.hpp"
#include "rest_harness.hpp"

namespace qv::test {
namespace {

namespace js = boost::json;
namespace stdfs = std::filesystem;

// Calls the REST tools by name with JSON text and checks three places: the outcome the caller
// gets, the requests FakeOracle recorded, and the events in the backend's activity. The echo path
// answers with the request it received, so a test reads what was sent out of the answer's `body`;
// the answers path serves a canned reply chosen by its last part. Writes start switched off, so a
// test of anything past the switch calls allow() first. Refusals are paired with a request count,
// which shows whether the call stopped before sending or after.
constexpr std::string_view kEcho = "/fscmRestApi/resources/11.13.18.05/echo";
// Ends in a slash because the kind of answer is appended directly, as in `empty`, `over-limit` or
// `bytes/3145735`.
constexpr std::string_view kAnswers = "/fscmRestApi/resources/11.13.18.05/answers/";

// Pastes both parts in unescaped, so they must already be valid JSON text: `\\t` in a C++ literal
// reaches the tool as a tab. `more` brings its own leading comma: "/x" with `,"body":{}` gives
// `{"connection":"Dev","path":"/x","body":{}}`.
std::string call_json(std::string_view path, std::string_view more = "") {
    return R"({"connection":"Dev","path":")" + std::string(path) + "\"" + std::string(more) + "}";
}

using RestTools = RestToolTest;

// Pairs each path with the message of the rule that stops it, which also fixes the order of the
// rules: `/other/x?y=1` breaks two of them and is answered for its root, so the root is checked
// before the query string.
TEST_F(RestTools, PathsOutsideAPlainResourcePathAreRefusedBeforeAnythingIsSent) {
    const std::string root = "the path must start with one of /fscmRestApi/, /hcmRestApi/, /crmRestApi/, /api/boss/";
    const std::string query = "put query parameters in `query`, not in the path";
    const std::string leave = "the path contains a sequence that could leave the REST root; give a plain resource path";
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/fscmRestApi", root},
        {"/FSCMRESTAPI/resources", root},
        {"fscmRestApi/resources", root},
        {"/other/x?y=1", root},
        {"/fscmRestApi/resources?limit=1", query},
        {"/hcmRestApi/resources#top", query},
        {"/crmRestApi/../x", leave},
        {"/api/boss//x", leave},
        {"/fscmRestApi/a\\\\b", leave},
        {"/fscmRestApi/user@host", leave},
        {"/fscmRestApi/http:x", leave},
        {"/fscmRestApi/a b", leave},
        {"/fscmRestApi/a\\tb", leave},
        {"/fscmRestApi/a\\u0001b", leave},
        {"/fscmRestApi/a\\u0085b", leave},
        {"/fscmRestApi/%2e%2E/x", leave},
        {"/fscmRestApi/a%2Fb", leave},
        {"/fscmRestApi/a%5cb", leave},
        {"   ", "`path` must not be empty"},
    };
    for (const auto& [path, message] : cases) {
        SCOPED_TRACE(path);
        const auto outcome = harness.call("fusion_rest_get", call_json(path));
        ASSERT_FALSE(outcome);
        EXPECT_EQ(outcome.error().message, message);
        // The blank path is left out here: its message is checked above, but the code and the
        // example hint belong to the path rule's own refusals.
        if (message != cases.back().second) {
            EXPECT_EQ(outcome.error().code, "path_not_allowed");
            EXPECT_EQ(outcome.error().hint,
                      R"(example: /fscmRestApi/resources/11.13.18.05/setupTasks with query {"limit": "10"})");
        }
    }
    // POST has to be on, or the switch would refuse the call before its path is looked at. The
    // write then gets the same code and message as the read, though without the hint.
    allow(true);
    const auto write = harness.call("fusion_rest_post", call_json("/fscmRestApi/x?y", R"(,"body":{})"));
    EXPECT_EQ(refusal_of(write), R"({"error":"path_not_allowed","message":")" + query + R"("})");
    EXPECT_EQ(requests(), 0u);
    // A refused path leaves no trace in the activity either, so the started event comes after the
    // path check.
    EXPECT_TRUE(backend->activity().empty());

    // The root alone passes the rule, and a path is trimmed before it is used.
    EXPECT_NE(harness.call("fusion_rest_get", call_json("/fscmRestApi/")).error().code, "path_not_allowed");
    // The argument is a space, a tab, the echo path and a space. The answer must give the bare
    // path, so trimming happens before the path is both sent and reported.
    const auto echoed = harness.call("fusion_rest_get", call_json(" \\t" + std::string(kEcho) + " "));
    ASSERT_TRUE(echoed) << refusal_of(echoed);
    EXPECT_EQ(echoed->at("path").as_string(), kEcho);
    EXPECT_EQ(backend->activity().back().at("phase"), "finished");
    // The last two events belong to this call, started and then finished. The started one keeps
    // the method and the trimmed path under `sql`.
    EXPECT_EQ(backend->activity()[backend->activity().size() - 2].at("sql").as_string(), "GET " + std::string(kEcho));
}

// Gives calls that are wrong in several ways at once and checks which fault is named. The order
// that results is role gate, argument names, write switch, then path and body.
TEST_F(RestTools, WritesAskTheGateThenTheirSwitchBeforeLookingAtPathOrBody) {
    const std::string off =
        R"({"error":"write_not_enabled","hint":"only the person can allow writes, in Quorvane: Connections, Edit, under Use as REST API MCP; it cannot be done from here","message":"PATCH is not switched on for connection Dev, so fusion_rest_patch will not send anything"})";
    // Both the path and the array body are bad here, yet the answer speaks of the switch alone, so
    // someone without write access learns that first.
    EXPECT_EQ(refusal_of(harness.call("fusion_rest_patch", call_json("nowhere", R"(,"body":[1])"))), off);
    // The third argument is PUT and the fourth DELETE. Each allow() sets all four switches, so
    // those left out go back to off.
    allow(true, false, true, false);  // POST and PUT only
    EXPECT_EQ(refusal_of(harness.call("fusion_rest_patch", R"({"connection":"Dev","path":"/fscmRestApi/x"})")), off);
    EXPECT_EQ(harness.call("fusion_rest_delete", call_json("/fscmRestApi/x")).error().code, "write_not_enabled");
    // The dispatcher refuses what DELETE does not take before its switch is looked at.
    EXPECT_EQ(harness.call("fusion_rest_delete", call_json("/fscmRestApi/x", R"(,"body":{})")).error().code,
              "unknown_argument");
    // A connection without the rest role is refused by the gate first.
    auto other = tool_connection("Data", "data-id", {"data"});
    // With POST on, the switch cannot be the reason for the refusal, which leaves the missing
    // role. It is set on this connection directly because allow() changes just the first one, Dev.
    other.rest_writes.post = true;
    harness.add(other);
    EXPECT_EQ(harness.call("fusion_rest_post", R"({"connection":"Data","path":"x"})").error().code, "role_not_enabled");
    EXPECT_EQ(requests(), 0u);
}

// Follows the optional arguments to the wire: how query values become text, and how `accept` and
// `content_type` are matched against their lists. The refused values in the middle must send
// nothing.
TEST_F(RestTools, QueryPairsAcceptValuesAndContentTypes) {
    // Gives the echoed request on success and the refusal's text as a JSON string otherwise, so
    // one helper serves both kinds of check below.
    const auto sent = [&](std::string_view tool, std::string_view more) -> js::value {
        const auto outcome = harness.call(std::string(tool), call_json(kEcho, more));
        if (!outcome) return js::value(refusal_of(outcome));
        return outcome->at("body");
    };
    // The number 10 and the flag true are sent as the text "10" and "true", and the empty `fields`
    // is kept instead of being dropped. The pairs arrive sorted by name, not in the order given.
    auto echo = sent("fusion_rest_get", R"(,"query":{"q":"Name='a&b'","limit":10,"onlyData":true,"fields":""})");
    EXPECT_EQ(json::sorted_json(echo.at("query")),
              R"([["fields",""],["limit","10"],["onlyData","true"],["q","Name='a&b'"]])");
    // Checks the raw target as well, since the echo shows decoded values: the `&` within the value
    // must travel as `%26`, or the server would split `q` into two parameters.
    EXPECT_EQ(fake.requests().back().target,
              std::string(kEcho) + "?fields=&limit=10&onlyData=true&q=Name%3D%27a%26b%27");
    EXPECT_EQ(echo.at("accept"), "application/json");
    EXPECT_TRUE(echo.at("rest-framework-version").is_null());

    sent("fusion_rest_get", R"(,"query":{})");
    // An empty query object leaves no trailing `?` on the target.
    EXPECT_EQ(fake.requests().back().target, kEcho);
    echo = sent("fusion_rest_get", R"(,"accept":"  */*  ","rest_framework_version":"4")");
    EXPECT_EQ(echo.at("accept"), "*/*");
    EXPECT_EQ(echo.at("rest-framework-version"), "4");
    // Letter case and outer spaces are ignored when matching, and the listed spelling is what gets
    // sent. The version is the number 4 here, not a string: the call still succeeds, but the
    // header is left out, as the next check shows.
    EXPECT_EQ(
        sent("fusion_rest_get", R"(,"accept":" APPLICATION/OCTET-STREAM ","rest_framework_version":4)").at("accept"),
        "application/octet-stream");
    EXPECT_TRUE(fake.requests().back().header("rest-framework-version") == std::nullopt);

    // Taken before the run of refused calls, so that the check after them shows that not one was
    // sent.
    const std::size_t before = requests();
    // Null does not count as a scalar, although numbers and flags do. The refusal names the
    // parameter, so the caller knows which of several to mend. A null for the whole `query` is
    // refused as well, unlike leaving it out.
    EXPECT_EQ(sent("fusion_rest_get", R"(,"query":{"a":"1","b":null})"),
              R"({"error":"invalid_arguments","message":"query parameter `b` must be a scalar, given as a string"})");
    EXPECT_EQ(sent("fusion_rest_get", R"(,"query":null)"),
              R"({"error":"invalid_arguments","message":"`query` must be an object of name → string"})");
    // The message quotes the value with its inner quotes escaped, and writing the refusal as JSON
    // escapes it all once more, hence the triple backslashes.
    EXPECT_EQ(
        sent("fusion_rest_get", R"(,"accept":"text/\"html\"")"),
        R"({"error":"invalid_arguments","hint":"use one of application/json, application/octet-stream, */*","message":"`accept` \"text/\\\"html\\\"\" is not accepted"})");
    allow(true);
    EXPECT_EQ(
        sent("fusion_rest_post", R"(,"body":{},"content_type":"multipart/mixed; boundary=batch")"),
        R"({"error":"invalid_arguments","hint":"use one of application/json, application/vnd.oracle.adf.resourceitem+json, application/vnd.oracle.adf.action+json; batch requests are not accepted","message":"`content_type` \"multipart/mixed; boundary=batch\" is not accepted"})");
    EXPECT_EQ(requests(), before);

    // The content type is trimmed and matched without regard to case, then sent as listed. The
    // body is serialized afresh with sorted keys: `{"b":1,"a":"x"}` arrives as `{"a":"x","b":1}`.
    echo =
        sent("fusion_rest_post", R"(,"body":{"b":1,"a":"x"},"content_type":" Application/Vnd.Oracle.Adf.Action+JSON")");
    EXPECT_EQ(echo.at("content-type"), "application/vnd.oracle.adf.action+json");
    EXPECT_EQ(echo.at("method"), "POST");
    EXPECT_EQ(echo.at("body"), R"({"a":"x","b":1})");
}

// Runs the body rules through PUT, one row for each way of giving, omitting or misgiving a body,
// then checks that DELETE sends none. That takes both switches, so all four are turned on.
TEST_F(RestTools, TheBodyComesFromBodyOrFromOneFile) {
    allow(true, true, true, true);
    // Writes a file under the test's own root and returns its full path, because `body_file` must
    // be absolute.
    const auto file = [&](std::string_view name, std::string_view bytes) {
        put(root_ / name, bytes);
        return (root_ / name).string();
    };
    // A byte order mark before valid JSON is refused, not skipped.
    const std::string bom = file("bom.json", "\xEF\xBB\xBF{}");
    const std::string two = file("two.json", "{} {}");
    const std::string array = file("array.json", "[1]");
    // Spread over lines with its keys out of order, so that the compact, sorted text expected
    // below shows that the file is parsed and serialized again, not passed on byte for byte.
    const std::string good = file("good.json", "{\n  \"Meaning\": \"Perhaps\",\n  \"A\": [1]\n}\n");
    // An outcome that begins with "sent " expects success, and the rest is the body received. Any
    // other outcome is the beginning of a refusal's message.
    struct Case {
        std::string more;
        std::string outcome;  // a refusal's message, or the body the stand-in received
    };
    // A null `body` gets the same answer as no body at all, and an empty object is a valid one.
    // The last three rows are stopped by the rules for local files, before the content matters:
    // `/dev/zero` would never come to an end if it were read.
    const std::vector<Case> cases = {
        {R"(,"body":{},"body_file":")" + good + "\"", "give `body` or `body_file`, not both"},
        {"", "`body` or `body_file` is required"},
        {R"(,"body":null)", "`body` or `body_file` is required"},
        {R"(,"body":[1])", "`body` must be a JSON object"},
        {R"(,"body":{})", "sent {}"},
        {R"(,"body_file":")" + bom + "\"", bom + " is not valid JSON: "},
        {R"(,"body_file":")" + two + "\"", two + " is not valid JSON: "},
        {R"(,"body_file":")" + array + "\"", array + " must hold one JSON object"},
        {R"(,"body_file":")" + good + "\"", R"(sent {"A":[1],"Meaning":"Perhaps"})"},
        {R"(,"body_file":")" + (root_ / "missing.json").string() + "\"",
         "couldn't read " + (root_ / "missing.json").string() + ": No such file or directory (os error 2)"},
        {R"(,"body_file":"relative.json")", "`body_file` must be an absolute path"},
        {R"(,"body_file":")" + (data_path() / "connections.json").string() + "\"",
         "`body_file` points inside Quorvane's own data folder"},
        {R"(,"body_file":"/dev/zero")", "`body_file` is not a regular file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.more);
        const auto outcome = harness.call("fusion_rest_put", call_json(kEcho, c.more));
        if (c.outcome.starts_with("sent ")) {
            ASSERT_TRUE(outcome) << refusal_of(outcome);
            EXPECT_EQ("sent " + std::string(outcome->at("body").at("body").as_string()), c.outcome);
        } else {
            ASSERT_FALSE(outcome);
            // Compares the beginning only, since the parser's own wording follows "is not valid
            // JSON: ".
            EXPECT_TRUE(outcome.error().message.starts_with(c.outcome)) << outcome.error().message;
        }
    }
    // The two "sent" rows, the empty object and the good file. Counted before the DELETE below,
    // which adds a request of its own.
    EXPECT_EQ(requests(), 2u);
    // DELETE sends neither a body nor a content type.
    const auto deleted = harness.call("fusion_rest_delete", call_json(kEcho));
    ASSERT_TRUE(deleted);
    EXPECT_EQ(deleted->at("body").at("body"), "");
    EXPECT_TRUE(deleted->at("body").at("content-type").is_null());
}

// Covers the answer without `save_to`: its fields, the inline limit on both sides, bodies that are
// not JSON objects, and the events of a failed call.
TEST_F(RestTools, InlineAnswersAndFailures) {
    const auto get = [&](std::string_view kind) {
        return harness.call("fusion_rest_get", call_json(std::string(kAnswers) + std::string(kind)));
    };
    // Drops the duration, which differs from run to run, and the body, which is checked
    // separately. The answer is taken by value, so the caller's copy keeps both.
    const auto without_duration = [](js::value answer) {
        answer.as_object().erase("durationMs");
        answer.as_object().erase("body");
        return json::sorted_json(answer);
    };
    auto empty = get("empty");
    ASSERT_TRUE(empty);
    EXPECT_EQ(
        without_duration(*empty),
        R"({"connection":"Dev","contentType":"","path":"/fscmRestApi/resources/11.13.18.05/answers/empty","sizeBytes":0,"status":204,"truncated":false})");
    // With nothing to parse, the body is null instead of an empty string.
    EXPECT_TRUE(empty->at("body").is_null());

    // Exactly 256 * 1024 = 262144 bytes still come back parsed. The text inside is 11 shorter
    // because `{"text":""}` around it takes 11 characters.
    auto at_limit = get("at-limit");
    EXPECT_EQ(at_limit->at("sizeBytes"), 262144);
    EXPECT_EQ(at_limit->at("body").at("text").as_string().size(), 262144u - 11);
    EXPECT_FALSE(at_limit->as_object().contains("hint"));
    // One byte more turns the body into plain text: the first 262144 characters, no longer parsed
    // since the cut leaves broken JSON. `sizeBytes` still tells the full size, so the caller can
    // see how much is missing.
    auto over = get("over-limit");
    EXPECT_EQ(over->at("sizeBytes"), 262145);
    EXPECT_EQ(over->at("truncated"), true);
    EXPECT_EQ(over->at("body").as_string().size(), 262144u);
    EXPECT_TRUE(over->at("body").as_string().starts_with(R"({"text":"xxx)"));
    EXPECT_EQ(over->at("hint"), "narrow the request with `limit`, `fields` and `onlyData: true`");

    // A body that cannot be parsed does not fail the call: the HTML page, and the broken JSON
    // further down, come back as text. JSON numbers and arrays come back as values, not as their
    // text.
    EXPECT_EQ(get("html")->at("body"), "<html><body>Sign in</body></html>");
    EXPECT_EQ(get("html")->at("contentType"), "text/html");
    EXPECT_EQ(get("string")->at("body"), "just text");
    EXPECT_EQ(get("number")->at("body"), 42.5);
    EXPECT_EQ(json::sorted_json(get("array")->at("body")), R"([1,"two",null])");
    EXPECT_EQ(get("not-json")->at("body"), R"({"items": [1, 2)");

    const auto missing = harness.call("fusion_rest_get", call_json("/fscmRestApi/resources/11.13.18.05/noSuchThing"));
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().code, "rest_failed");
    EXPECT_TRUE(missing.error().message.starts_with("Fusion REST call failed (404): ")) << missing.error().message;
    // Keeps its own copy of the events, because `failed` refers into it and is used until the ids
    // are compared.
    const auto events = backend->activity();
    const auto& failed = events.back().as_object();
    EXPECT_EQ(failed.at("phase"), "failed");
    EXPECT_EQ(failed.at("error").as_string(), missing.error().message);
    EXPECT_EQ(failed.at("tool"), "fusion_rest_get");
    // The started and failed events of one call share an id; the event before them closes the
    // previous call and must have another.
    EXPECT_EQ(events[events.size() - 2].at("id"), failed.at("id"));
    EXPECT_NE(events[events.size() - 3].at("id"), failed.at("id"));
    // The caller's duration starts before the started event, the finished event's after it.
    const auto timed = get("empty");
    // At least as long, not strictly longer: both are whole numbers and can be equal on a quick
    // call.
    EXPECT_GE(timed->at("durationMs").to_number<std::uint64_t>(),
              backend->activity().back().at("durationMs").to_number<std::uint64_t>());
}

// Checks when the target is touched: replaced on success, left alone on an error status, and never
// reached when the local-file rule refuses the path.
TEST_F(RestTools, SaveToWritesTheWholeBodyOfASuccessOnly) {
    const stdfs::path target = root_ / "out" / "big.json";
    // The old content lets a later read tell a replaced file from one left alone.
    put(target, "old");
    const std::string over = std::string(kAnswers) + "over-limit";
    const auto saved = harness.call("fusion_rest_get", call_json(over, R"(,"save_to":")" + target.string() + "\""));
    ASSERT_TRUE(saved) << refusal_of(saved);
    auto answer = *saved;
    answer.as_object().erase("durationMs");
    // The answer names the file in place of the body, and has no `truncated`: the 262145 bytes
    // that were cut when given inline are all written here.
    EXPECT_EQ(json::sorted_json(answer), R"({"connection":"Dev","contentType":"application/json","file":")" +
                                             target.string() + R"(","path":")" + over +
                                             R"(","sizeBytes":262145,"status":200})");
    EXPECT_EQ(read(target).size(), 262145u);

    put(target, "old");
    const auto failed = harness.call("fusion_rest_get", call_json("/fscmRestApi/resources/11.13.18.05/noSuchThing",
                                                                  R"(,"save_to":")" + target.string() + "\""));
    EXPECT_EQ(failed.error().code, "rest_failed");
    EXPECT_EQ(read(target), "old");

    const std::size_t before = requests();
    const std::string deep = (root_ / "no" / "such" / "x.json").string();
    // The missing folder is noticed at the write, after the request has gone out. The literal that
    // ends the text needs the delimiter `x`, because the text itself contains `)"`.
    EXPECT_EQ(
        refusal_of(harness.call("fusion_rest_get", call_json(kEcho, R"(,"save_to":")" + deep + "\""))),
        R"({"error":"io_error","message":"couldn't write )" + deep + R"x(: No such file or directory (os error 2)"})x");
    EXPECT_EQ(requests(), before + 1);  // the read happened; only the file is missing

    // The local-file rule refuses before anything is sent, links included.
    stdfs::create_symlink(home() / ".config", root_ / "settings");
    // Through these links a target looks as if it lay under the test's root while it leads into
    // the settings or data folder, so the rule has to judge where the path really ends up.
    stdfs::create_symlink(data_path(), root_ / "data-link");
    put(home() / ".bashrc", "keep");
    // In turn: a relative path, a dotfile in the home folder, a startup entry and a data file
    // reached through the links, and a path that is itself a folder.
    for (const std::string& bad : {std::string("out.json"), (home() / ".bashrc").string(),
                                   (root_ / "settings" / "autostart" / "x.desktop").string(),
                                   (root_ / "data-link" / "connections.json").string(), (root_ / "out").string()}) {
        SCOPED_TRACE(bad);
        const auto outcome = harness.call("fusion_rest_get", call_json(kEcho, R"(,"save_to":")" + bad + "\""));
        ASSERT_FALSE(outcome);
        EXPECT_EQ(outcome.error().code, "path_not_allowed");
    }
    EXPECT_EQ(read(home() / ".bashrc"), "keep");
    // Refusing must not create the folders on the way to the target either.
    EXPECT_FALSE(stdfs::exists(home() / ".config" / "autostart"));
    EXPECT_EQ(requests(), before + 2);  // besides the missing folder, only the folder target, told at the write
}

// A saved body goes to a temporary file beside the target as it arrives, compressed on the wire or not,
// and takes the target's place only once whole: a transfer cut midway or an error status leaves the old
// file as it was and nothing beside it.
TEST_F(RestTools, ASavedBodyIsWrittenAsItArrivesAndReplacesTheFileOnlyWhole) {
    const stdfs::path folder = root_ / "saves";
    const stdfs::path target = folder / "big.bin";
    // 3 MiB and 7 bytes, 3145735 in all: far above the inline limit, and not a round size, so an
    // uneven last piece has to be written too.
    const std::size_t size = (std::size_t{3} << 20) + 7;
    const std::string big = std::string(kAnswers) + "bytes/" + std::to_string(size);
    const std::string save = R"(,"accept":"application/octet-stream","save_to":")" + target.string() + "\"";
    // Lists whatever lies beside the target, so a temporary file left behind shows up as an extra
    // name.
    const auto entries = [&] {
        std::vector<std::string> names;
        for (const auto& entry : stdfs::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
        return names;
    };
    const std::string served = fakes::served_bytes(size);
    // The same size and bytes are expected in both rounds, so `sizeBytes` counts the body after
    // decompression and the file holds the decompressed content.
    for (const bool gzip : {false, true}) {
        SCOPED_TRACE(gzip ? "gzip" : "plain");
        fake.set_gzip(gzip);
        put(target, "old");
        const auto saved = harness.call("fusion_rest_get", call_json(big, save));
        ASSERT_TRUE(saved) << refusal_of(saved);
        EXPECT_EQ(saved->at("sizeBytes").to_number<std::uint64_t>(), size);
        EXPECT_TRUE(read(target) == served);  // not compared with EXPECT_EQ: megabytes in a failure
        EXPECT_EQ(entries(), std::vector<std::string>{"big.bin"});
    }
    fake.set_gzip(false);

    put(target, "old");
    // Cuts the transfer after a successful status, so the failure shows only while the body is
    // being read. The setting is turned off right after the call, before an assertion can end the
    // test.
    fake.set_truncate_body(true);
    const auto cut = harness.call("fusion_rest_get", call_json(big, save));
    fake.set_truncate_body(false);
    ASSERT_FALSE(cut);
    EXPECT_EQ(cut.error().code, "rest_failed");
    EXPECT_TRUE(cut.error().message.starts_with("Failed to read response body: ")) << cut.error().message;
    EXPECT_EQ(read(target), "old");
    EXPECT_EQ(entries(), std::vector<std::string>{"big.bin"});

    // With no old file in place, a failed request must leave the folder empty: neither a target
    // nor a temporary file.
    stdfs::remove(target);
    const auto missing = std::string(kAnswers) + "noSuchKind";
    EXPECT_EQ(harness.call("fusion_rest_get", call_json(missing, save)).error().code, "rest_failed");
    EXPECT_TRUE(entries().empty());
}

// Opening a pipe for reading normally waits for a writer, and none ever comes here, so a tool that
// opened the file before checking its type would hang the test instead of failing it.
TEST_F(RestTools, AFifoBodyFileIsRefusedWithoutBeingOpened) {
    allow(true);
    const stdfs::path fifo = root_ / "pipe.json";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const auto outcome = harness.call("fusion_rest_post", call_json(kEcho, R"(,"body_file":")" + fifo.string() + "\""));
    EXPECT_EQ(refusal_of(outcome), R"({"error":"path_not_allowed","message":"`body_file` is not a regular file"})");
}

}  // namespace
}  // namespace qv::test

/*
 * Checks how session state and tab text reach disk through the save and delete functions of the
 * workspace namespace. Each tab's text sits in its own `.sql` file in one folder, while
 * `session.json` holds the tab list and layout. The two meet in `save_session`, which also deletes
 * buffer files whose id no tab in the session carries. The tests seed files through the fixture,
 * make the calls, then compare the remaining files, their contents and the exact error texts.
 */
#include "workspace/session.hpp"

#include <gtest/gtest.h>

#include <set>

#include "workspace/session_fixture.hpp"

namespace qv::test {
namespace {

namespace fs = std::filesystem;
namespace ws = workspace;

using SessionStore = SessionTest;

TEST_F(SessionStore, OnlyPlainShortIdsNameABufferFile) {
    struct Case {
        std::string id;
        std::string refusal;  // empty: the id names a buffer
    };
    const Case cases[] = {
        {"tab-1_Ab9", ""},
        {std::string(64, 'a'), ""},
        {"", "Refusing to write a buffer for \"\""},
        {std::string(65, 'a'), "Refusing to write a buffer for \"" + std::string(65, 'a') + "\""},
        {"a.b", "Refusing to write a buffer for \"a.b\""},
        {"../x", "Refusing to write a buffer for \"../x\""},
        {"a b", "Refusing to write a buffer for \"a b\""},
        {"\xC3\xA9", "Refusing to write a buffer for \"\xC3\xA9\""},
        {"q\"\\\n\x01", "Refusing to write a buffer for \"q\\\"\\\\\\n\\u{1}\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        const Status saved = ws::save_tab_buffer(dir(), c.id, "select 1", true);
        if (c.refusal.empty()) {
            ASSERT_TRUE(saved) << saved.error();
            EXPECT_EQ(read(buffer(c.id)), "select 1");
            // Each accepted buffer is removed again, because the folder has to be empty once the
            // loop ends.
            EXPECT_TRUE(ws::delete_tab_buffer(dir(), c.id));
            EXPECT_FALSE(fs::exists(buffer(c.id)));
        } else {
            EXPECT_EQ(saved.error(), c.refusal);
            // Deleting under a refused id still reports success, unlike saving, as no buffer can
            // exist for it.
            EXPECT_TRUE(ws::delete_tab_buffer(dir(), c.id));
        }
    }
    // Nothing but the folder itself was ever created for the refused ids.
    EXPECT_TRUE(fs::is_empty(folder()));
    // A valid id without a file also counts as deleted, so callers need not check for existence
    // first.
    EXPECT_TRUE(ws::delete_tab_buffer(dir(), "never-saved"));
}

// A failed buffer write names the buffer and gives the system's words, whichever step failed.
TEST_F(SessionStore, AFailedBufferWriteNamesTheBuffer) {
    // A regular file cannot be renamed over a directory, so the write gets as far as its last step
    // and fails there.
    fs::create_directories(buffer("t") / "inside");  // the rename onto it fails
    EXPECT_EQ(ws::save_tab_buffer(dir(), "t", "select 1", true).error(),
              "Failed to write " + buffer("t").string() + ": Is a directory (os error 21)");
    // The child keeps the directory from being empty, so a plain remove cannot clear it. The error
    // still names the final `.sql` path, not the `.tmp` one.
    fs::create_directories(fs::path(buffer("u").string() + ".tmp") / "inside");  // its temporary file cannot go
    EXPECT_EQ(ws::save_tab_buffer(dir(), "u", "select 1", true).error(),
              "Failed to write " + buffer("u").string() + ": File exists (os error 17)");
}

// The limit is inclusive and binds only non-essential text: exactly `limit` bytes are kept, `limit
// + 1` are dropped, and the same oversized text is kept when essential. Empty text is kept as an
// empty file, not treated as a deletion.
TEST_F(SessionStore, ANonEssentialTextOverTheLimitDropsItsBuffer) {
    const std::size_t limit = ws::kNonEssentialBufferLimit;
    struct Case {
        std::string text;
        bool essential;
        bool kept;
    };
    const Case cases[] = {
        {std::string(limit, 'x'), false, true},
        {std::string(limit + 1, 'x'), false, false},
        {std::string(limit + 1, 'x'), true, true},
        // The limit counts UTF-8 bytes: 524,289 two-byte characters are 1,048,578 bytes.
        {[] {
             // Built in a loop because the fill constructor of `std::string` repeats a single
             // char, and this character takes two.
             std::string s;
             for (int i = 0; i < 524'289; ++i)
                 s += "\xC3\xA9";
             return s;
         }(),
         false, false},
        {"", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.text.size()) + (c.essential ? " essential" : ""));
        // The older text shows that an oversized save removes the existing file, rather than just
        // skipping the write and leaving stale content behind.
        put(buffer("t"), "earlier text");
        // Dropping a buffer for its size is reported as success, not as an error.
        ASSERT_TRUE(ws::save_tab_buffer(dir(), "t", c.text, c.essential));
        if (c.kept)
            EXPECT_EQ(read(buffer("t")), c.text);
        else
            EXPECT_FALSE(fs::exists(buffer("t")));
    }
}

// Pruning touches a file only if its name is a valid id plus lowercase `.sql`. Here that leaves
// `keep`, `dup` and `gone` as candidates, and only `gone` has no tab. Needs a case-sensitive file
// system, since `gone.sql` and `GONE.SQL` must be two files.
TEST_F(SessionStore, SavingPrunesOnlyBufferFilesNoTabOwns) {
    for (const char* name :
         {"keep.sql", "gone.sql", "dup.sql", "GONE.SQL", "x.SQL", "a.b.sql", "notes.txt", "keep.sql.tmp", ".sql"})
        put(folder() / name, "x");
    put(folder() / (std::string(65, 'a') + ".sql"), "x");

    // Repeated ids and an id that cannot name a buffer, `a.b`, do not make the session invalid.
    auto session = argument(R"({"tabs":[{"id":"keep"},{"id":"dup"},{"id":"dup"},{"id":"a.b"}]})");
    ASSERT_TRUE(session) << session.error();
    ASSERT_TRUE(ws::save_session(dir(), *session));
    // A set, because directory iteration has no specified order.
    std::set<std::string> left;
    for (const auto& entry : fs::directory_iterator(folder()))
        left.insert(entry.path().filename().string());
    EXPECT_EQ(left, (std::set<std::string>{"keep.sql", "dup.sql", "GONE.SQL", "x.SQL", "a.b.sql", "notes.txt",
                                           "keep.sql.tmp", ".sql", std::string(65, 'a') + ".sql"}));

    // A session without tabs owns nothing, so the remaining buffers go while unrelated files stay.
    ASSERT_TRUE(ws::save_session(dir(), ws::Session{}));
    EXPECT_FALSE(fs::exists(folder() / "keep.sql"));
    EXPECT_FALSE(fs::exists(folder() / "dup.sql"));
    EXPECT_TRUE(fs::exists(folder() / "notes.txt"));
}

TEST_F(SessionStore, WritesEveryKeyInOrderWithNullsAndRefusesABadArgumentWhole) {
    // The keys arrive shuffled and partly missing. A parameter may be an array of name, value and
    // type, which yields a null `format`, whereas an explicit empty `format` stays an empty
    // string. The unknown key `extra` is dropped.
    auto session = argument(R"({"sidebarOpen":false,"layout":{"main":"[30,70]"},"activeTabId":"t1",
        "tabs":[{"viewState":{"cursor":{"line":3,"col":1.5}},"title":"Query 1","id":"t1","extra":1,"stamp":"2049-7-3-1700000000-0","setAside":[{"path":"/d/t1.unread.sql","reason":"tooLarge"}],
                 "params":[["b","2","STRING"],{"name":"a","value":"1","paramType":"STRING","format":""}]},
                {"id":"t2","filePath":null,"dirty":true,"encoding":"UTF-8","gone":true}]})");
    ASSERT_TRUE(session) << session.error();
    ASSERT_TRUE(ws::save_session(dir(), *session));
    // Compared as exact text, so key order, two-space indentation and the absence of a final
    // newline all count. Inside `viewState` the input's own order survives: `line` stays ahead of
    // `col`.
    EXPECT_EQ(read(data_path() / "session.json"), R"({
  "tabs": [
    {
      "id": "t1",
      "title": "Query 1",
      "filePath": null,
      "dirty": false,
      "encoding": null,
      "params": [
        {
          "name": "b",
          "value": "2",
          "paramType": "STRING",
          "format": null
        },
        {
          "name": "a",
          "value": "1",
          "paramType": "STRING",
          "format": ""
        }
      ],
      "viewState": {
        "cursor": {
          "line": 3,
          "col": 1.5
        }
      },
      "gone": false,
      "unread": false,
      "stamp": "2049-7-3-1700000000-0",
      "setAside": [
        {
          "reason": "tooLarge",
          "path": "/d/t1.unread.sql",
          "inPlace": false
        }
      ]
    },
    {
      "id": "t2",
      "title": "",
      "filePath": null,
      "dirty": true,
      "encoding": "UTF-8",
      "params": [],
      "viewState": null,
      "gone": true,
      "unread": false,
      "stamp": null,
      "setAside": []
    }
  ],
  "activeTabId": "t1",
  "layout": {
    "main": "[30,70]"
  },
  "sidebarOpen": false
})");

    // A wrong type anywhere refuses the whole argument before anything is written or pruned.
    put(buffer("t1"), "text");
    // Null is not the same as absent: `tabs` and `id` refuse it, although `filePath` accepted it
    // above.
    for (std::string_view bad :
         {R"({"layout":{"main":1}})", R"({"tabs":[{"params":[{"name":"a","value":"1"}]}]})", R"({"tabs":null})",
          R"({"tabs":[{"id":null}]})", R"({"sidebarOpen":"yes"})", R"({"tabs":[{"gone":null}]})"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(argument(bad));
    }
    // The message gives the offending value and the expected type, but not the key where it was
    // found.
    EXPECT_EQ(argument(R"({"layout":{"main":1}})").error(), "invalid type: integer `1`, expected a string");
    EXPECT_TRUE(fs::exists(buffer("t1")));
}

}  // namespace
}  // namespace qv::test

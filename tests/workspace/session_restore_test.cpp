#include "workspace/session_restore.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <tuple>

#include "core/fs/fs.hpp"
#include "files/text_files.hpp"
#include "workspace/session_fixture.hpp"

namespace qv::test {
namespace {

namespace fs = std::filesystem;
namespace ws = workspace;

using SessionRestore = SessionTest;

constexpr std::string_view kEmptyReply =
    R"({"tabs":[],"activeTabId":null,"layout":{},"sidebarOpen":null,"dropped":[],"recovered":false})";

// The restore table, one stored tab per row: which text each tab reopens with, or whether it is dropped.
TEST_F(SessionRestore, TheNineOutcomesOfTheRestoreTable) {
    enum class Text { Buffer, File, Empty, Dropped };
    struct Row {
        bool dirty;
        bool buffer;
        bool file_text;  // the file exists and reads
        bool file_path;  // the tab names a file (a missing one when it has no file text)
        Text text;
        bool dirty_after;
        bool detached;
    };
    const Row rows[] = {
        {true, true, true, true, Text::Buffer, true, false},      // a dirty tab keeps its unsaved text
        {true, false, true, true, Text::File, false, false},      // its buffer is gone: the file, clean
        {true, false, false, true, Text::Dropped, false, false},  // nothing left to show
        {true, false, false, false, Text::Empty, false, false},   // a new tab that lost its text
        {false, true, true, true, Text::File, false, false},      // a clean tab shows the file as it is now
        {false, true, false, true, Text::Buffer, true, true},     // its file was deleted: the text is unsaved now
        {false, true, false, false, Text::Buffer, false, false},  // a clean new tab
        {false, false, false, true, Text::Dropped, false, false},
        {false, false, false, false, Text::Empty, false, false},
    };
    // The file is UTF-16LE, so a text taken from it shows the decoded encoding, not the stored one.
    const std::string file_bytes(
        "\xFF\xFE"
        "f\0i\0l\0e\0",
        10);
    std::string tabs;
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const Row& r = rows[i];
        const std::string id = "t" + std::to_string(i + 1);
        if (r.buffer) put(buffer(id), "buffer of " + id);
        if (r.file_text) put(file(id + ".sql"), file_bytes);
        tabs += std::string(i ? "," : "") + R"({"id":")" + id + R"(","title":"Tab )" + id + R"(","dirty":)" +
                (r.dirty ? "true" : "false") + R"(,"encoding":"stored","viewState":{"v":)" + std::to_string(i) + "}" +
                (r.file_path ? R"(,"filePath":")" + file(id + ".sql").string() + "\"" : "") + "}";
    }
    store(R"({"tabs":[)" + tabs + "]}");

    const ws::RestoredSession restored = load();
    std::size_t next = 0;
    std::vector<std::string> dropped;
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const Row& r = rows[i];
        const std::string id = "t" + std::to_string(i + 1);
        SCOPED_TRACE("row " + std::to_string(i + 1));
        if (r.text == Text::Dropped) {
            dropped.push_back("Tab " + id);
            continue;
        }
        ASSERT_LT(next, restored.tabs.size());
        const ws::RestoredTab& tab = restored.tabs[next++];
        EXPECT_EQ(tab.id, id);
        EXPECT_EQ(tab.sql, r.text == Text::Buffer ? "buffer of " + id : r.text == Text::File ? "file" : "");
        EXPECT_EQ(tab.encoding, r.text == Text::File ? "UTF-16LE" : "stored");
        EXPECT_EQ(tab.dirty, r.dirty_after);
        EXPECT_EQ(tab.detached, r.detached);
        EXPECT_EQ(tab.file_path.has_value(), r.file_path);
        // The version of the file found now, which the editor's next save checks against; also when
        // the buffer's text won, and "none" when the file is gone.
        const std::optional<std::string> stamp = !r.file_path  ? std::nullopt
                                                 : r.file_text ? fsio::stamp_at(file(id + ".sql").string())
                                                               : "none";
        EXPECT_EQ(tab.stamp, stamp);
        EXPECT_EQ(json::to_json(tab.view_state, json::Layout::Compact), R"({"v":)" + std::to_string(i) + "}");
    }
    EXPECT_EQ(next, restored.tabs.size());
    EXPECT_EQ(restored.dropped, dropped);
    // The losing buffer of a reopened tab stays for the next save; no dropped tab had one.
    EXPECT_TRUE(fs::exists(buffer("t5")));
}

TEST_F(SessionRestore, WithoutSessionFileEveryBufferGoesButOtherFilesStay) {
    put(buffer("orphan"), "x");
    put(folder() / "notes.txt", "x");
    put(folder() / "orphan.sql.tmp", "half a write");
    EXPECT_EQ(reply(load()), kEmptyReply);
    EXPECT_FALSE(fs::exists(buffer("orphan")));
    EXPECT_FALSE(fs::exists(folder() / "orphan.sql.tmp"));
    EXPECT_TRUE(fs::exists(folder() / "notes.txt"));
}

TEST_F(SessionRestore, DroppedIdsSelectionDuplicatesAndBadBuffers) {
    put(file("readable.sql"), "select 1");
    put(buffer("bad"), "\xC3\x28");  // not UTF-8: shown converted, its bytes set aside
    put(buffer("both"), "shared");
    put(buffer("kept"), "\xFF");  // not UTF-8, but its tab reopens from its file
    const std::string readable = file("readable.sql").string();
    store(R"({"activeTabId":"bad","layout":{"main":"x"},"sidebarOpen":true,"tabs":[
        {"id":"","title":"empty id","filePath":")" +
          readable + R"("},
        {"id":")" +
          std::string(65, 'a') + R"(","title":"long id","filePath":")" + readable + R"("},
        {"id":"bad","title":"bad buffer","dirty":true,"filePath":"/nonexistent/q.sql"},
        {"id":"both","title":"one"},{"id":"both","title":"two","dirty":true},
        {"id":"kept","title":"from file","filePath":")" +
          readable + R"("}]})");
    const ws::RestoredSession restored = load();
    EXPECT_EQ(restored.dropped, (std::vector<std::string>{"empty id", "long id"}));
    ASSERT_EQ(restored.tabs.size(), 4u);
    EXPECT_EQ(std::tuple(restored.tabs[0].sql, restored.tabs[0].dirty),
              std::tuple(decode_tab_file("\xC3\x28").text, true));
    EXPECT_EQ(restored.tabs[1].sql, "shared");
    EXPECT_EQ(restored.tabs[2].sql, "shared");
    EXPECT_EQ(restored.tabs[3].sql, "select 1");
    EXPECT_EQ(restored.active_tab_id, "bad");
    EXPECT_EQ(restored.layout.groups.at("main"), "x");
    EXPECT_EQ(restored.sidebar_open, true);
    EXPECT_EQ(read(folder() / "bad.unread.sql"), "\xC3\x28");
    EXPECT_TRUE(fs::exists(buffer("kept")));

    store(R"({"activeTabId":"both","tabs":[{"id":"both","title":"one"}]})");
    EXPECT_EQ(load().active_tab_id, "both");
    store(R"({"activeTabId":"nobody","tabs":[{"id":"both","title":"one"}]})");
    EXPECT_EQ(load().active_tab_id, std::nullopt);
}

TEST_F(SessionRestore, AViewStateDoesNotDriftThroughSaveAndLoad) {
    // The page saves what it has, numbers written as a browser writes them; each load's reply goes back
    // as the next save. session.json is the same bytes every time, and holds the numbers it was given.
    std::string view_state = R"({"scroll":2.2222222222222226e+44,"cursor":[0.1,1e-7,123456789.125,-2.5e-308],)"
                             R"("big":9007199254740993,"text":"é\"\u2028"})";
    std::string first;
    for (int cycle = 0; cycle < 4; ++cycle) {
        SCOPED_TRACE(cycle);
        auto value = json::parse_value_text(R"({"tabs":[{"id":"t1","title":"Q","viewState":)" + view_state + "}]}");
        ASSERT_TRUE(value) << value.error();
        auto session = json::parse_value<ws::Session>(*value);
        ASSERT_TRUE(session) << session.error();
        ASSERT_TRUE(ws::save_session(dir(), *session));
        std::ifstream in(data_path() / "session.json", std::ios::binary);
        const std::string saved{std::istreambuf_iterator<char>(in), {}};
        if (cycle == 0) first = saved;
        EXPECT_EQ(saved, first);
        const auto restored = load();
        ASSERT_EQ(restored.tabs.size(), 1u);
        view_state = json::to_json(restored.tabs[0].view_state, json::Layout::Compact);
    }
    EXPECT_NE(first.find("\"scroll\": 2.2222222222222226e44,"), std::string::npos) << first;
    EXPECT_NE(first.find("9007199254740993"), std::string::npos) << first;
}

TEST_F(SessionRestore, AStoredViewStateComesBackAsWritten) {
    // Spellings the program would not write itself (by an older build, or by hand) are kept too.
    const std::string stored = R"({"tabs": [ {"id": "t1", "title": "Q", "viewState": { "a" : 1.0, "b": 1E+21,
        "c": -0.0, "d": 123456789012345678901234567890, "e": "\u00e9\/", "f": [ ], "g": 2.2222222222222226e44 } } ] })";
    store(stored);
    const std::string kept = R"({"a":1.0,"b":1E+21,"c":-0.0,"d":123456789012345678901234567890,"e":"\u00e9\/",)"
                             R"("f":[],"g":2.2222222222222226e44})";
    EXPECT_EQ(json::to_json(load().tabs[0].view_state, json::Layout::Compact), kept);
    // Read as the store reads session.json and written again, over and over: the same bytes.
    auto once = json::parse_text<ws::Session>(stored);
    ASSERT_TRUE(once) << once.error();
    const std::string written = json::to_json(*once, json::Layout::Pretty);
    for (int cycle = 0; cycle < 3; ++cycle) {
        auto again = json::parse_text<ws::Session>(written);
        ASSERT_TRUE(again) << again.error();
        EXPECT_EQ(json::to_json(*again, json::Layout::Pretty), written);
        EXPECT_EQ(again->tabs[0].view_state.text, kept);
    }
    // A value no reader takes is refused the same way in the file and in the page's argument.
    for (std::string_view bad : {R"("\udc00")", "1e999"}) {
        const std::string session = R"({"tabs":[{"id":"t1","viewState":)" + std::string(bad) + "}]}";
        EXPECT_FALSE(json::parse_text<ws::Session>(session));
        EXPECT_FALSE(json::parse_value_text(session));
    }
}

// What may stand at the path of a tab's file when the program starts again.
enum class AtPath { Nothing, File, LinkToFile, Fifo, Device, Folder, DanglingLink };

void make_at(const fs::path& path, AtPath what) {
    fs::remove_all(path);
    switch (what) {
        case AtPath::Nothing:
            return;
        case AtPath::File:
            std::ofstream(path) << "select 1";
            return;
        case AtPath::LinkToFile:
            std::ofstream(path.string() + ".target") << "select 1";
            fs::create_symlink(path.string() + ".target", path);
            return;
        case AtPath::Fifo:
            ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
            return;
        case AtPath::Device:  // a character device, reached as a link that is followed
            fs::create_symlink("/dev/null", path);
            return;
        case AtPath::Folder:
            fs::create_directory(path);
            return;
        case AtPath::DanglingLink:
            fs::create_symlink(path.string() + ".missing", path);
            return;
    }
}

// A tab whose file was found gone keeps its mark through a restart, until the file it names is back; a
// session written before the mark existed reopens its tabs unmarked. Only a regular file at the path
// (through a link or not) is the file back: a FIFO, a device or a folder there is not.
TEST_F(SessionRestore, AFileGoneMarkLastsUntilTheFileIsBack) {
    struct Case {
        std::string_view name;
        std::string_view tab;  // the stored tab's keys besides id and title
        AtPath at;             // what stands at "back.sql"
        bool gone;
    };
    constexpr std::string_view kBound = R"("dirty":true,"gone":true,"filePath":"FILE")";
    const Case cases[] = {
        {"unbound after a delete", R"("dirty":true,"gone":true)", AtPath::Nothing, true},
        {"unbound, and a file of its old name made since", R"("dirty":true,"gone":true)", AtPath::File, true},
        {"still bound, its file still gone", kBound, AtPath::Nothing, true},
        {"still bound, its file back", kBound, AtPath::File, false},
        {"still bound, its file back through a link", kBound, AtPath::LinkToFile, false},
        {"still bound, a FIFO in its place", kBound, AtPath::Fifo, true},
        {"still bound, a device in its place", kBound, AtPath::Device, true},
        {"still bound, a folder in its place", kBound, AtPath::Folder, true},
        {"still bound, a link to nothing in its place", kBound, AtPath::DanglingLink, true},
        {"a clean tab, its file back", R"("gone":true,"filePath":"FILE")", AtPath::File, false},
        {"a clean tab, a FIFO in its place", R"("gone":true,"filePath":"FILE")", AtPath::Fifo, true},
        {"written before the mark", R"("dirty":true)", AtPath::Nothing, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        make_at(file("back.sql"), c.at);
        put(buffer("t1"), "unsaved");
        std::string tab(c.tab);
        if (auto at = tab.find("FILE"); at != std::string::npos) tab.replace(at, 4, file("back.sql").string());
        store(R"({"tabs":[{"id":"t1","title":"back.sql",)" + tab + "}]}");
        const ws::RestoredSession restored = load();
        ASSERT_EQ(restored.tabs.size(), 1u);
        EXPECT_EQ(restored.tabs[0].gone, c.gone);
        const bool file_text =
            c.tab.find("dirty") == std::string_view::npos && (c.at == AtPath::File || c.at == AtPath::LinkToFile);
        EXPECT_EQ(restored.tabs[0].sql, file_text ? "select 1" : "unsaved");
    }
}

// A tab's optional field holding a value of another type (a hand edit, a later or earlier version) is
// read as absent, with one "[store] " line naming it; the rest of the session loads as it was, and the
// next save keeps no ".bad" copy of a file that read.
TEST_F(SessionRestore, AnOptionalFieldOfAnotherTypeCostsOnlyItself) {
    struct Case {
        std::string_view field;  // the odd key and value in the first tab
        std::string_view note;   // how the warning opens after the file's name
    };
    const Case cases[] = {
        {R"("gone":"yes")", "`gone` taken as absent: "},
        {R"("gone":1)", "`gone` taken as absent: "},
        {R"("gone":null)", "`gone` taken as absent: "},
        {R"("gone":{})", "`gone` taken as absent: "},
        {R"("unread":"yes")", "`unread` taken as true: "},
        {R"("stamp":7)", "`stamp` taken as absent: "},
        {R"("dirty":"true")", "`dirty` taken as true: "},
        {R"("filePath":7)", "`filePath` taken as absent: "},
        {R"("encoding":["UTF-8"])", "`encoding` taken as absent: "},
        {R"("params":{"a":"1"})", "`params` taken as absent: "},
        {R"("params":[{"name":"a","value":1}])", "`params` element 0 left out: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        put(buffer("odd"), "select 'odd'");
        put(buffer("fine"), "select 'fine'");
        store(R"({"activeTabId":"fine","sidebarOpen":true,"tabs":[
            {"id":"odd","title":"odd.sql",)" +
              std::string(c.field) + R"(},
            {"id":"fine","title":"fine.sql","dirty":true,"gone":true,"params":[["p","5","STRING",null]]}]})");
        ::testing::internal::CaptureStderr();
        const ws::RestoredSession restored = load();
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(err.rfind("[store] " + (data_path() / "session.json").string() + ": " + std::string(c.note) +
                                "invalid type: ",
                            0),
                  0u)
            << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        ASSERT_EQ(restored.tabs.size(), 2u);
        const ws::RestoredTab& odd = restored.tabs[0];
        EXPECT_FALSE(odd.gone);
        EXPECT_EQ(odd.file_path, std::nullopt);
        EXPECT_EQ(odd.encoding, std::nullopt);
        EXPECT_TRUE(odd.params.empty());
        EXPECT_EQ(odd.sql, "select 'odd'");
        const ws::RestoredTab& fine = restored.tabs[1];
        EXPECT_EQ(std::tuple(fine.sql, fine.dirty, fine.gone, fine.params.size()),
                  std::tuple(std::string("select 'fine'"), true, true, std::size_t{1}));
        EXPECT_EQ(restored.active_tab_id, "fine");
        EXPECT_EQ(restored.sidebar_open, true);
        ASSERT_TRUE(ws::save_session(dir(), {}));
        EXPECT_FALSE(fs::exists(data_path() / "session.json.bad"));
    }
}

// Where a wrongly typed field leaves a choice, it takes the side that keeps text: a `dirty` that does
// not read counts as dirty (the buffer's unsaved text wins over the file's), a dirty file tab without a
// readable encoding takes its file's own (not UTF-8 at the next save), and a list of parameters keeps
// the values that read.
TEST_F(SessionRestore, AWronglyTypedFieldTakesTheSideThatKeepsText) {
    const std::string utf16("\xFF\xFEo\0n\0 \0d\0i\0s\0k\0", 16);
    const std::string latin1 = "select 'caf\xE9 cr\xE8me br\xFBl\xE9\x65', '\xE0 la carte' from dual -- \xA7 5";
    const std::string latin1_encoding = decode_tab_file(latin1).encoding;
    ASSERT_NE(latin1_encoding, "UTF-8");
    put(file("utf16.sql"), utf16);
    put(file("latin1.sql"), latin1);
    struct Case {
        std::string_view fields;  // the tab's keys besides id and title; FILE is replaced by a path
        std::string_view file;    // the file it is bound to
        std::optional<std::string> encoding;
    };
    const Case cases[] = {
        {R"("dirty":"yes","encoding":"UTF-16LE")", "utf16.sql", "UTF-16LE"},
        {R"("dirty":1,"encoding":"UTF-16LE")", "utf16.sql", "UTF-16LE"},
        {R"("dirty":{},"encoding":"UTF-16LE")", "utf16.sql", "UTF-16LE"},
        {R"("dirty":null,"encoding":"UTF-16LE")", "utf16.sql", "UTF-16LE"},
        {R"("dirty":"no")", "", std::nullopt},  // untitled: stays dirty, so its close asks
        {R"("dirty":true,"encoding":["UTF-8"])", "utf16.sql", "UTF-16LE"},
        {R"("dirty":true,"encoding":7)", "latin1.sql", latin1_encoding},
        {R"("dirty":true)", "latin1.sql", latin1_encoding},
        {R"("dirty":true,"encoding":false)", "missing.sql", std::nullopt},  // nothing to tell it from
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fields);
        put(buffer("t1"), "unsaved");
        std::string tab = std::string(c.fields);
        if (!c.file.empty()) tab += R"(,"filePath":")" + file(c.file).string() + "\"";
        store(R"({"tabs":[{"id":"t1","title":"q.sql",)" + tab + "}]}");
        ::testing::internal::CaptureStderr();
        const ws::RestoredSession restored = load();
        ::testing::internal::GetCapturedStderr();
        ASSERT_EQ(restored.tabs.size(), 1u);
        EXPECT_EQ(restored.tabs[0].sql, "unsaved");
        EXPECT_TRUE(restored.tabs[0].dirty);
        EXPECT_EQ(restored.tabs[0].encoding, c.encoding);
    }

    put(buffer("t1"), "select :a, :b, :c, :d from dual");
    store(R"({"tabs":[{"id":"t1","title":"q.sql","params":[["a","1","STRING"],["b",2,"STRING"],
        {"name":"c","value":"3","paramType":"STRING","format":"x"},"d",["e","5","STRING",null]]}]})");
    ::testing::internal::CaptureStderr();
    const ws::RestoredSession restored = load();
    const std::string err = ::testing::internal::GetCapturedStderr();
    ASSERT_EQ(restored.tabs.size(), 1u);
    EXPECT_EQ(restored.tabs[0].params,
              (std::vector<ws::StoredParam>{
                  {"a", "1", "STRING", std::nullopt}, {"c", "3", "STRING", "x"}, {"e", "5", "STRING", std::nullopt}}));
    EXPECT_NE(err.find("`params` element 1 left out: invalid type: integer `2`"), std::string::npos) << err;
    EXPECT_NE(err.find("`params` element 3 left out: invalid type: string \"d\""), std::string::npos) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 2) << err;
}

// The page's own values of the session take a value of another type as absent, as a tab's fields do:
// every tab loads, and no buffer is lost.
TEST_F(SessionRestore, TheSessionsOwnFieldsOfAnotherTypeCostOnlyThemselves) {
    const std::string_view fields[] = {
        R"("sidebarOpen":"yes")", R"("activeTabId":5)", R"("layout":{"main":5})",
        R"("layout":5)",          R"("layout":[])",     R"("sidebarOpen":{})",
    };
    for (std::string_view odd : fields) {
        SCOPED_TRACE(odd);
        put(buffer("a"), "select 'a'");
        put(buffer("b"), "select 'b'");
        store(R"({"tabs":[{"id":"a","title":"a.sql","dirty":true},{"id":"b","title":"b.sql"}],)" + std::string(odd) +
              "}");
        ::testing::internal::CaptureStderr();
        const ws::RestoredSession restored = load();
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find(" taken as absent: invalid type: "), std::string::npos) << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        EXPECT_FALSE(restored.recovered);
        ASSERT_EQ(restored.tabs.size(), 2u);
        EXPECT_EQ(restored.tabs[0].sql, "select 'a'");
        EXPECT_EQ(restored.tabs[1].sql, "select 'b'");
        EXPECT_TRUE(restored.layout.groups.empty());
        EXPECT_EQ(restored.sidebar_open, std::nullopt);
        EXPECT_EQ(restored.active_tab_id, std::nullopt);
        EXPECT_TRUE(fs::exists(buffer("a")));
        EXPECT_TRUE(fs::exists(buffer("b")));
    }
}

// A tab's file grown past what a restore reads comes back empty, marked with the reason, naming no version
// of the file (so a save asks before replacing it); no stale buffer passes for the file. The mark is kept
// in session.json while the tab's text is not the file's, and goes once the file reads again.
TEST_F(SessionRestore, AFileTooLargeToReadComesBackUnreadAndMarked) {
    const fs::path big = file("big.log");
    put(big, "");
    fs::resize_file(big, ws::kRestoreReadLimit + 1);  // sparse: nothing is written
    const std::string bound = R"(,"filePath":")" + big.string() + "\"";
    struct Case {
        std::string_view name;
        std::string tab;  // the stored tab's keys besides id and title
        bool big;         // the file is still too large
        std::string_view sql;
        bool dirty;
        bool unread;
    };
    const Case cases[] = {
        {"clean, with a stale buffer", R"("dirty":false)" + bound, true, "", false, true},
        {"dirty without a buffer", R"("dirty":true)" + bound, true, "", false, true},
        {"typed into after the restore", R"("dirty":true,"unread":true)" + bound, true, "typed", true, true},
        {"typed into, the file small again", R"("dirty":true,"unread":true)" + bound, false, "typed", true, true},
        {"clean, the file small again", R"("unread":true)" + bound, false, "select 1", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.big) {
            fs::resize_file(big, ws::kRestoreReadLimit + 1);
        } else {
            put(big, "select 1");
        }
        fs::remove(buffer("t1"));
        if (c.name != "dirty without a buffer") put(buffer("t1"), c.dirty ? "typed" : "stale text of the file");
        store(R"({"tabs":[{"id":"t1","title":"big.log",)" + c.tab + "}]}");
        const ws::RestoredSession restored = load();
        ASSERT_EQ(restored.tabs.size(), 1u);
        const ws::RestoredTab& tab = restored.tabs[0];
        EXPECT_EQ(tab.sql, c.sql);
        EXPECT_EQ(tab.dirty, c.dirty);
        EXPECT_FALSE(tab.detached);
        EXPECT_FALSE(tab.gone);
        EXPECT_EQ(tab.file_path, big.string());
        if (c.unread) {
            EXPECT_EQ(tab.unread, std::string(ws::text::kUnreadTooLarge));
            EXPECT_EQ(tab.stamp, "none");
        } else {
            EXPECT_EQ(tab.unread, std::nullopt);
            EXPECT_EQ(tab.stamp, fsio::stamp_at(big.string()));
        }
    }
}

// An `unread` mark that does not read is taken as set, as `dirty` is: a dirty tab's few typed characters
// never replace, unasked, a file the tab may never have read.
TEST_F(SessionRestore, AnUnreadMarkOfAnotherTypeKeepsTheFile) {
    const fs::path big = file("big.log");
    put(big, "");
    fs::resize_file(big, ws::kRestoreReadLimit + (1 << 20));  // sparse
    for (std::string_view mark : {R"("yes")", "1", "{}", "null", "[]", "true", "false"}) {
        SCOPED_TRACE(mark);
        put(buffer("t1"), "select 'typed after the restore' from dual");
        store(R"({"tabs":[{"id":"t1","title":"big.log","dirty":true,"unread":)" + std::string(mark) +
              R"(,"filePath":")" + big.string() + R"("}]})");
        ::testing::internal::CaptureStderr();
        const ws::RestoredSession restored = load();
        ::testing::internal::GetCapturedStderr();
        ASSERT_EQ(restored.tabs.size(), 1u);
        const bool unread = mark != "false";
        EXPECT_EQ(restored.tabs[0].unread,
                  unread ? std::optional<std::string>(ws::text::kUnreadTooLarge) : std::nullopt);
        EXPECT_EQ(restored.tabs[0].stamp, unread ? "none" : fsio::stamp_at(big.string()));
        EXPECT_EQ(restored.tabs[0].sql, "select 'typed after the restore' from dual");
    }
}

// A dirty tab is saved over the version of its file it last read or wrote, kept in session.json: a file
// another program changed or deleted between two runs is not replaced unasked. A file system's new
// device number alone is no change; a session written before the version was kept loads as before.
TEST_F(SessionRestore, ADirtyTabIsSavedOnlyOverTheVersionItReadInAnEarlierRun) {
    const fs::path q = file("q.sql");
    struct Case {
        std::string_view name;
        std::string_view tab;  // besides id, title and filePath; READ is the stamp read before
        std::function<void()> meanwhile;
        bool asks;  // a save with the restored stamp is refused as "changed"
    };
    const auto rewrite = [&] {
        put(q, "select 'theirs' from dual");
        fs::last_write_time(q, fs::last_write_time(q) + std::chrono::seconds(5));
    };
    const Case cases[] = {
        {"unchanged", R"("dirty":true,"stamp":"READ")", [] {}, false},
        {"changed by another program", R"("dirty":true,"stamp":"READ")", rewrite, true},
        {"deleted by another program", R"("dirty":true,"stamp":"READ")", [&] { fs::remove(q); }, true},
        {"its file system given another number", R"("dirty":true,"stamp":"OTHER-DEVICE")", [] {}, false},
        {"written before the version was kept", R"("dirty":true)", rewrite, false},
        {"a clean tab, changed: it shows the file", R"("stamp":"READ")", rewrite, false},
        {"not read, changed back to small", R"("dirty":true,"unread":true,"stamp":"READ")", [] {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        put(q, "select 1 from dual");
        const std::string read = *fsio::stamp_at(q.string());
        std::string tab(c.tab);
        if (auto at = tab.find("OTHER-DEVICE"); at != std::string::npos) {
            tab.replace(at, 12, "4242" + read.substr(read.find('-')));
        }
        if (auto at = tab.find("READ"); at != std::string::npos) tab.replace(at, 4, read);
        put(buffer("t1"), "select 'typed' from dual");
        store(R"({"tabs":[{"id":"t1","title":"q.sql","filePath":")" + q.string() + R"(",)" + tab + "}]}");
        c.meanwhile();
        const ws::RestoredSession restored = load();
        ASSERT_EQ(restored.tabs.size(), 1u);
        const auto saved =
            files::write_text_file(q.string(), "select 'saved' from dual", "UTF-8", restored.tabs[0].stamp);
        EXPECT_EQ(!saved && saved.error().kind == files::TextWriteError::Kind::Changed, c.asks);
    }
}

// Malformed JSON in an optional field still makes the whole file unreadable, and the command argument
// keeps its strict reading: the page always sends the right types.
TEST_F(SessionRestore, ForgivingStopsAtMalformedTextAndAtTheCommandArgument) {
    EXPECT_FALSE(json::parse_text<ws::Session>(R"({"tabs":[{"id":"t1","gone":tru}]})"));
    EXPECT_FALSE(json::parse_text<ws::Session>(R"({"tabs":[{"id":"t1","gone":true,"gone":"yes"}]})"));
    EXPECT_FALSE(json::parse_text<ws::Session>(R"({"tabs":[{"id":7,"gone":true}]})"));
    EXPECT_FALSE(argument(R"({"tabs":[{"id":"t1","gone":"yes"}]})"));
}

TEST_F(SessionRestore, ReplyIsCompactWithEveryKeyInOrder) {
    put(buffer("t1"), "select 1");
    store(R"({"tabs":[{"id":"t1","title":"Q","params":[["a","1","STRING"]],"dirty":true}],"activeTabId":"t1"})");
    EXPECT_EQ(
        reply(load()),
        R"({"tabs":[{"id":"t1","title":"Q","sql":"select 1","dirty":true,"filePath":null,"encoding":null,)"
        R"("params":[{"name":"a","value":"1","paramType":"STRING","format":null}],"viewState":null,"detached":false,)"
        R"("stamp":null,"gone":false,"unread":null,"setAside":[]}],)"
        R"("activeTabId":"t1","layout":{},"sidebarOpen":null,"dropped":[],"recovered":false})");
}

}  // namespace
}  // namespace qv::test

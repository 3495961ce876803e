// Names that are not UTF-8 through the command channel, as the page meets them: "report\xff.sql" beside a
// real "report\xef\xbf\xbd.sql" (U+FFFD). Both show alike, yet each row's path names its own file through
// every file command, and a text that is not a carried path names nothing.
#include <gtest/gtest.h>

#include <boost/json.hpp>
#include <filesystem>
#include <functional>
#include <map>
#include <set>

#include "app/command_table.hpp"
#include "channel_fixture.hpp"
#include "core/fs/fs.hpp"
#include "core/fs/path_text.hpp"
#include "core/json/writer.hpp"

namespace qv::test {
namespace {

namespace fs = std::filesystem;

// The byte FF never occurs in UTF-8, so a display form has to replace it. With U+FFFD as the
// replacement, this name looks exactly like the next one.
constexpr std::string_view kByteFf = "report\xff.sql";            // not UTF-8
constexpr std::string_view kRealFffd = "report\xef\xbf\xbd.sql";  // UTF-8, holding U+FFFD
// The same bytes as kRealFffd, but used for what a reader sees rather than for a file on disk.
constexpr std::string_view kShown = "report\xef\xbf\xbd.sql";     // how both show
constexpr std::string_view kFolderFf = "dir\xff";                 // a folder that is not UTF-8

// The folder's items: name (bytes) to contents, "<folder>" for a folder.
using Disk = std::map<std::string, std::string>;

// A JSON string holding `text` exactly.
std::string json_text(std::string_view text) {
    // The result includes the surrounding quotes, so callers splice it straight after a colon.
    // Escaping matters because a carried path may hold a NUL, which JSON does not allow raw in a
    // string.
    std::string json;
    json::append_escaped(json, text);
    return json;
}

class CarriedPaths : public ChannelTest {
protected:
    void SetUp() override {
        // Runs first because it builds app_ and the lines below need the inherited root_.
        ChannelTest::SetUp();
        folder_ = (root_ / "files").string();
        fs::create_directories(folder_);
    }

    // Gives the real bytes, for touching the disk directly; commands get the result of carried()
    // instead.
    std::string at(std::string_view name) const { return folder_ + "/" + std::string(name); }
    // The path of `name` as the page holds it.
    std::string carried(std::string_view name) const { return fsio::path_text(at(name)); }

    // Empties the folder before filling it, so nothing an earlier command made or renamed can
    // reach the next check.
    void reset(const Disk& items) {
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        for (const auto& [name, contents] : items) {
            if (contents == "<folder>")
                fs::create_directories(at(name));
            else
                put(at(name), contents);
        }
    }
    // Reads the folder back in the form reset() takes, so the two can be compared whole. It looks
    // at one level only: a subfolder becomes "<folder>" whatever it holds.
    Disk disk() const {
        Disk items;
        const auto names = fsio::folder_names(folder_);
        for (const std::string& name : names.value())
            items[name] = fs::is_directory(at(name)) ? "<folder>" : read(at(name));
        return items;
    }

    // The reply's JSON value; the test fails when the call did.
    boost::json::value value_of(const std::string& command, const std::string& args) {
        // EXPECT is used because a fatal ASSERT is not allowed in a function that returns a value.
        // After a failed call the error's JSON is still parsed and returned.
        const Answer a = call(command, args);
        EXPECT_TRUE(a.ok) << command << " " << args << ": " << a.json;
        return boost::json::parse(a.json);
    }

    std::string folder_;
};

// The two lookalikes hold different texts, so reading the wrong one shows. The third file is a
// bystander, and also the source when a rename targets one of the others.
const Disk kBoth = {{std::string(kByteFf), "select 'ff' from dual"},
                    {std::string(kRealFffd), "select 'fffd' from dual"},
                    {"other.sql", "other"}};

TEST_F(CarriedPaths, AListingShowsBothNamesAlikeAndGivesEachItsOwnPath) {
    reset(kBoth);
    const auto listed = value_of("list_dir", R"({"path":)" + json_text(folder_) + "}");
    std::set<std::string> paths;
    for (const auto& entry : listed.as_array()) {
        const auto& e = entry.as_object();
        // A plain UTF-8 name is carried unchanged, so its row can be recognised by the ordinary
        // path.
        if (e.at("path").as_string() == at("other.sql")) continue;
        EXPECT_EQ(e.at("name").as_string(), kShown);
        paths.insert(std::string(e.at("path").as_string()));
    }
    // Comparing sets leaves the listing order open, yet two rows sharing one path would collapse
    // into a single entry and fail.
    EXPECT_EQ(paths, (std::set<std::string>{carried(kByteFf), carried(kRealFffd)}));
    // The byte FF travels as NUL and its digits; the real U+FFFD as itself.
    EXPECT_EQ(carried(kByteFf), at("report") + std::string("\0FF.sql", 7));
    EXPECT_EQ(carried(kRealFffd), at(kRealFffd));
}

// Runs every case once for each lookalike name, from the same starting files. The answer is
// checked first and then the whole folder, so a command that hits the other lookalike fails even
// when its reply looks right.
TEST_F(CarriedPaths, EveryFileCommandActsOnTheItemItsRowNames) {
    struct Case {
        std::string what;
        // The call's arguments for the row of `item`, whose path is `path` (carried).
        std::function<std::string(const std::string& path)> args;
        std::string command;
        std::string error;  // "" for success
        // What the call did to the folder, told as a change of the files as they were.
        std::function<void(Disk&, const std::string& item)> change;
        // Left null by cases whose reply needs no check of its own; the loop tests for that before
        // calling it.
        std::function<void(const boost::json::value&, const std::string& item)> reply = nullptr;
    };
    const auto unchanged = [](Disk&, const std::string&) {};
    const std::string exists = "A file or folder with that name already exists";
    const Case cases[] = {
        {"open", [](const std::string& p) { return R"({"path":)" + json_text(p) + "}"; }, "read_text_file", "",
         unchanged,
         [](const boost::json::value& v, const std::string& item) {
             // Only the text tells which of the two files was opened.
             EXPECT_EQ(v.at("text").as_string(), kBoth.at(item));
         }},
        {"save",
         [](const std::string& p) {
             return R"({"path":)" + json_text(p) + R"(,"contents":"saved","encoding":"UTF-8"})";
         },
         "write_text_file", "", [](Disk& d, const std::string& item) { d[item] = "saved"; }},
        {"rename",
         [this](const std::string& p) {
             return R"({"from":)" + json_text(p) + R"(,"to":)" + json_text(carried("renamed.sql")) + "}";
         },
         "rename_path", "",
         [](Disk& d, const std::string& item) {
             // The contents are copied before the old entry goes; erased first, d[item] would
             // insert an empty string and that would be copied.
             d["renamed.sql"] = d[item];
             d.erase(item);
         }},
        {"rename onto it",
         [this](const std::string& p) {
             // Here the item is the target and other.sql the source, so the refusal depends on the
             // exact name being found on disk.
             return R"({"from":)" + json_text(carried("other.sql")) + R"(,"to":)" + json_text(p) + "}";
         },
         "rename_path", exists, unchanged},
        {"delete", [](const std::string& p) { return R"({"path":)" + json_text(p) + R"(,"isDir":false})"; },
         "delete_path", "", [](Disk& d, const std::string& item) { d.erase(item); }},
        {"delete as a folder", [](const std::string& p) { return R"({"path":)" + json_text(p) + R"(,"isDir":true})"; },
         "delete_path", "Not a directory (os error 20)", unchanged},
        {"new file over it", [](const std::string& p) { return R"({"path":)" + json_text(p) + "}"; }, "create_file",
         exists, unchanged},
        {"new folder over it", [](const std::string& p) { return R"({"path":)" + json_text(p) + "}"; }, "create_dir",
         exists, unchanged},
    };
    for (const auto& c : cases) {
        for (const std::string& item : {std::string(kByteFf), std::string(kRealFffd)}) {
            // PrintToString writes bytes outside ASCII as escapes, so a failure tells the two
            // names apart.
            SCOPED_TRACE(c.what + " on " + testing::PrintToString(item));
            reset(kBoth);
            // The command gets the carried path, while the expectations below use the item's raw
            // bytes, as they are on disk.
            const Answer a = call(c.command, c.args(carried(item)));
            if (c.error.empty()) {
                // Stops the whole test, remaining cases included, because a failed call's JSON is
                // an error and not the reply that the next line would inspect.
                ASSERT_TRUE(a.ok) << a.json;
                if (c.reply) c.reply(boost::json::parse(a.json), item);
            } else {
                EXPECT_EQ(error_of(a), c.error);
            }
            // Starts from a fresh copy of the initial files. For refused commands the change does
            // nothing, so the folder must be exactly as it was.
            Disk expected = kBoth;
            c.change(expected, item);
            EXPECT_EQ(disk(), expected);
        }
    }
}

TEST_F(CarriedPaths, AFolderThatIsNotUtf8IsMadeFilledListedAndSearched) {
    reset(kBoth);
    // Only the bad byte is escaped, so a child's carried path is this text with "/" and the
    // child's name added, as the calls below do.
    const std::string folder = carried(kFolderFf);
    EXPECT_EQ(call("create_dir", R"({"path":)" + json_text(folder) + "}").json, "null");
    EXPECT_EQ(call("create_file", R"({"path":)" + json_text(folder + "/made.sql") + "}").json, "null");
    // Checked with raw bytes, past the command channel: the folder on disk must really end in FF
    // and not in a replacement character.
    EXPECT_TRUE(fs::is_regular_file(at(std::string(kFolderFf) + "/made.sql")));

    const auto listed = value_of("list_dir", R"({"path":)" + json_text(folder) + "}");
    // Fatal, so that the element access below is not reached with an empty list.
    ASSERT_EQ(listed.as_array().size(), 1u);
    EXPECT_EQ(listed.at(0).at("path").as_string(), folder + "/made.sql");

    // The index is built in the background: ask until it is complete.
    const auto search = [&](std::string_view query) {
        boost::json::value answer;
        // Asks at least once and repeats without a pause while the index is unfinished, since an
        // early answer may lack hits. The limit of 10 is above the five items in the tree, so it
        // cuts nothing off.
        do {
            answer = value_of("search_paths", R"({"root":)" + json_text(folder_) + R"(,"query":)" + json_text(query) +
                                                  R"(,"limit":10})");
        } while (answer.at("indexing").as_bool());
        std::set<std::pair<std::string, std::string>> hits;
        for (const auto& hit : answer.at("hits").as_array())
            hits.emplace(hit.at("name").as_string(), hit.at("path").as_string());
        return hits;
    };
    using Hits = std::set<std::pair<std::string, std::string>>;
    EXPECT_EQ(search("made"), (Hits{{"made.sql", folder + "/made.sql"}}));
    // Both hits show the same name; the path in each pair is what keeps them apart.
    EXPECT_EQ(search("report"),
              (Hits{{std::string(kShown), carried(kByteFf)}, {std::string(kShown), carried(kRealFffd)}}));
    // The escape's digits are no part of the name: "ff" finds neither the file nor the folder.
    EXPECT_EQ(search("ff"), Hits{});
    // made.sql has no "dir" in its own name and is found through its folder, so a query also
    // matches the path below the root.
    EXPECT_EQ(search("dir"), (Hits{{"dir\xef\xbf\xbd", folder}, {"made.sql", folder + "/made.sql"}}));
}

// Two malformed escapes are tried, and both must be refused while the arguments are read, before
// any file is touched.
TEST_F(CarriedPaths, ATextThatIsNotACarriedPathNamesNothing) {
    reset(kBoth);
    const std::string detail = "a NUL in a path must begin one escaped byte";
    // The length 7 counts the NUL, two digits and ".sql". Without it the string would end at the
    // NUL and be empty.
    const std::string lower = at("report") + std::string("\0ff.sql", 7);  // digits in lower case
    // Ends after one digit, where an escaped byte needs two.
    const std::string cut = at("report") + std::string("\0F", 2);
    EXPECT_EQ(error_of(call("delete_path", R"({"path":)" + json_text(lower) + R"(,"isDir":false})")),
              "invalid args `path` for command `delete_path`: " + detail);
    // The first path is valid and only the second is cut short, yet the whole call is refused,
    // with the error naming the key and not the element.
    EXPECT_EQ(error_of(call("clipboard_copy_files",
                            R"({"paths":[)" + json_text(at("other.sql")) + "," + json_text(cut) + R"(],"cut":false})")),
              "invalid args `paths` for command `clipboard_copy_files`: " + detail);
    EXPECT_EQ(disk(), kBoth);
}

// Holds the command table to this list in both directions: a listed argument without the carried
// flag fails, and so does a flagged one that is not listed. A new command that takes a path
// therefore needs an entry here.
TEST(CommandTable, EveryKeyThatNamesAFileTakesTheCarriedForm) {
    const std::set<std::pair<std::string_view, std::string_view>> path_keys = {
        {"list_dir", "path"},           {"read_text_file", "path"},     {"write_text_file", "path"},
        {"create_file", "path"},        {"create_dir", "path"},         {"rename_path", "from"},
        {"rename_path", "to"},          {"delete_path", "path"},        {"clipboard_copy_files", "paths"},
        {"paste_files", "destDir"},     {"reveal_in_folder", "path"},   {"search_paths", "root"},
        {"watch_folder", "path"},       {"export_connections", "path"}, {"preview_connection_import", "path"},
        {"import_connections", "path"},
    };
    for (const app::Command& command : app::command_table())
        for (const app::ArgSpec& arg : command.args)
            EXPECT_EQ(arg.carries_path, path_keys.contains({command.name, arg.key})) << command.name << " " << arg.key;
}

}  // namespace
}  // namespace qv::test

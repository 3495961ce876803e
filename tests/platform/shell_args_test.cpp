/*
 * Checks how the arguments a page sends with a shell command become values the shell's dialogs can
 * use. JSON goes through read, which gives either a filled argument struct or an error text naming
 * the command. Paths in that struct then pass through take_path_bytes, which turns escaped bytes
 * back into raw ones. The remaining helpers take single fields and work out the folder a dialog
 * starts in, its file patterns and its message kind. Apart from the save folder cases, which need
 * real folders on disk, the tests work on plain values.
 */
#include <gtest/gtest.h>

#include <boost/json.hpp>

#include "platform/shell_args.hpp"
#include "support/temp_data_dir.hpp"

namespace qv::platform::shell_args {
namespace {

TEST(ShellArgs, ReadsTheDialogOptionsThePageSends) {
    // The "extra" key matches no field and must not make the read fail, so a page may send more
    // than the shell knows.
    const auto args = read<DialogArgs>("shell:dialog_save",
                                       boost::json::parse(R"({"title":"Export","defaultPath":"/tmp/a.csv","extra":1,
                               "filters":[{"name":"CSV","extensions":["csv"]}]})"));
    ASSERT_TRUE(args.has_value()) << args.error();
    EXPECT_EQ(args->title, "Export");
    EXPECT_EQ(args->default_path, "/tmp/a.csv");
    ASSERT_TRUE(args->filters.has_value());
    EXPECT_EQ(args->filters->at(0).extensions, std::vector<std::string>{"csv"});
    // Keys the page left out stay empty optionals, which keeps "not given" apart from an empty
    // text.
    EXPECT_FALSE(args->message.has_value());
    EXPECT_FALSE(args->ok_label.has_value());

    const auto confirm = read<DialogArgs>("shell:dialog_confirm",
                                          boost::json::parse(R"({"message":"Overwrite?","okLabel":"Over_write"})"));
    ASSERT_TRUE(confirm.has_value()) << confirm.error();
    EXPECT_EQ(confirm->ok_label, "Over_write");
    // Shown as written, with no access key taken from the underscore.
    EXPECT_EQ(plain_button_label(*confirm->ok_label), "Over__write");
}

// A read that succeeds gives "(read)", since error() may only be asked of a failed result; a
// wrongly accepted input then shows up as an ordinary text mismatch.
template <class T>
std::string error_of(std::string_view command, const std::optional<boost::json::value>& args) {
    const auto result = read<T>(command, args);
    return result ? std::string("(read)") : result.error();
}

TEST(ShellArgs, RefusesWrongArgumentsWithTheCommandNamed) {
    struct Case {
        std::string error;
        std::string_view expected;
    };
    // The errors are computed while this table is built. The missing `extensions` sits inside a
    // filter, yet the message still names the outer command; std::nullopt stands for a call
    // without a JSON object.
    const Case cases[] = {
        {error_of<ListenCloseArgs>("shell:listen_close", boost::json::parse("{}")),
         "invalid args for command `shell:listen_close`: missing field `listening`"},
        {error_of<ListenCloseArgs>("shell:listen_close", boost::json::parse(R"({"listening":"yes"})")),
         "invalid args for command `shell:listen_close`: invalid type: string \"yes\", expected a boolean"},
        {error_of<DialogArgs>("shell:dialog_open", boost::json::parse(R"({"filters":[{"name":"SQL"}]})")),
         "invalid args for command `shell:dialog_open`: missing field `extensions`"},
        {error_of<UrlArgs>("shell:open_url", std::nullopt),
         "invalid args for command `shell:open_url`: the call carried bytes instead of an argument object"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.error, c.expected);
}

// The lengths are passed explicitly because a NUL would otherwise end the literal: 9 characters of
// "/d/report", the NUL, "FF" and ".sql" make 16.
TEST(ShellArgs, PathsComeCarriedAndAreTurnedIntoTheirBytes) {
    // "\u0000FF" is the byte FF, which is no UTF-8; a NUL that begins no escape names nothing.
    const auto reveal = take_path_bytes("shell:reveal", PathArgs{std::string("/d/report\0FF.sql", 16)});
    ASSERT_TRUE(reveal) << reveal.error();
    EXPECT_EQ(reveal->path, "/d/report\xff.sql");
    DialogArgs dialog;
    dialog.default_path = std::string("/d\0C3", 5);
    const auto folder = take_path_bytes("shell:dialog_folder", dialog);
    ASSERT_TRUE(folder) << folder.error();
    EXPECT_EQ(folder->default_path, "/d\xc3");
    // A path that was not given stays absent and is no error.
    EXPECT_EQ(take_path_bytes("shell:dialog_save", DialogArgs{})->default_path, std::nullopt);
    // Lowercase "ff" is refused: the two digits after the NUL must be uppercase hex, as in "FF"
    // and "C3" above.
    EXPECT_EQ(take_path_bytes("shell:reveal", PathArgs{std::string("/d/\0ff", 6)}).error(),
              "invalid args for command `shell:reveal`: a NUL in a path must begin one escaped byte");
}

TEST(ShellArgs, AFolderDialogStartsInAnAbsoluteDefaultPathOnly) {
    EXPECT_EQ(start_folder("/home/me/sql"), "/home/me/sql");
    // A backslash is an ordinary character in a path here and comes back unchanged.
    EXPECT_EQ(start_folder("/home/me/a\\b"), "/home/me/a\\b");
    EXPECT_EQ(start_folder("sql"), std::nullopt);
    EXPECT_EQ(start_folder(""), std::nullopt);
    EXPECT_EQ(start_folder(std::nullopt), std::nullopt);
}

class SaveStartFolder : public test::TempDataDirTest {};

// Left to itself the dialog opens in the program's working folder (the source tree under scripts/run).
TEST_F(SaveStartFolder, IsTheDefaultPathsFolderElseTheLastOneSavedInElseHome) {
    const std::string home = (root_ / "home").string();
    const std::string exports = (root_ / "exports").string();
    // Only this folder is created by the test; home comes back as the last resort without having
    // been made.
    std::filesystem::create_directories(exports);
    struct Case {
        std::optional<std::string> default_path;
        std::optional<std::string> last_saved_in;
        std::string folder;
    };
    const Case cases[] = {
        {"query.csv", std::nullopt, home},                        // a name alone: nothing saved yet
        {std::nullopt, std::nullopt, home},                       // no default at all
        {"query.csv", exports, exports},                          // where the last file went
        {"query.csv", (root_ / "removed since").string(), home},  // a folder gone meanwhile
        {"/srv/reports/q.csv", exports, "/srv/reports"},          // the page's own folder wins
        {"sub/q.csv", exports, exports},                          // a relative folder names nothing
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.default_path.value_or("<none>") + " after " + c.last_saved_in.value_or("<none>"));
        EXPECT_EQ(save_start_folder(c.default_path, c.last_saved_in, home), c.folder);
    }
    // The last place saved in must be a folder, not merely exist: a regular file there falls back
    // to home.
    const std::string file = (root_ / "a file").string();
    put(file, "x");
    EXPECT_EQ(save_start_folder("q.csv", file, home), home);
}

// Each letter becomes a bracket pair of both cases while digits and dots stay, so "xlsx2" gives
// "*.[xX][lL][sS][xX]2". A lone "*" passes through as it is, and an empty extension adds no
// pattern.
TEST(ShellArgs, FilterPatternsMatchExtensionsInAnyLetterCase) {
    struct Case {
        std::vector<std::string> extensions;
        std::vector<std::string> patterns;
    };
    const Case cases[] = {
        {{"csv"}, {"*.[cC][sS][vV]"}},
        {{"sql", "txt"}, {"*.[sS][qQ][lL]", "*.[tT][xX][tT]"}},
        {{"tar.gz"}, {"*.[tT][aA][rR].[gG][zZ]"}},
        {{"xlsx2"}, {"*.[xX][lL][sS][xX]2"}},
        {{"*"}, {"*"}},
        {{"a*"}, {"*.[aA][*]"}},  // a star inside a name is no wildcard
        {{""}, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(filter_patterns({"Files", c.extensions}), c.patterns);
}

TEST(ShellArgs, MessageKindDefaultsToInfo) {
    EXPECT_EQ(message_kind("warning"), MessageKind::Warning);
    EXPECT_EQ(message_kind("error"), MessageKind::Error);
    EXPECT_EQ(message_kind("info"), MessageKind::Info);
    // The match is exact in letter case, so "Error" counts as unknown and gets the default.
    EXPECT_EQ(message_kind("Error"), MessageKind::Info);
    EXPECT_EQ(message_kind(std::nullopt), MessageKind::Info);
}

}  // namespace
}  // namespace qv::platform::shell_args

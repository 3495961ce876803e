// The clipboard's file-list formats, written and read without a display: what other file managers
// expect to find, and what they may put there.
#include "platform/clipboard_formats.hpp"

#include "platform/clipboard_files.hpp"

#include <gtest/gtest.h>

namespace qv::test {
namespace {

using platform::ClipboardFileList;

// In the URI formats each byte outside the plain set becomes a percent code: the space is %20, the
// two bytes of the accented letter are %C3%A9, and the lone byte FF is %FF. The copied-files text
// has the verb first and no closing line break, while the URI list ends every line with CRLF. The
// plain text keeps the raw bytes.
TEST(ClipboardFormats, AnOfferCarriesTheListInEveryFormat) {
    const auto offer = platform::offer_files({"/tmp/a b.sql", "/srv/caf\xC3\xA9", "/odd\xFF"}, true);
    ASSERT_TRUE(offer) << offer.error();
    EXPECT_EQ(offer->copied_files, "cut\nfile:///tmp/a%20b.sql\nfile:///srv/caf%C3%A9\nfile:///odd%FF");
    EXPECT_EQ(offer->uri_list, "file:///tmp/a%20b.sql\r\nfile:///srv/caf%C3%A9\r\nfile:///odd%FF\r\n");
    EXPECT_EQ(offer->kde_cut, "1");
    EXPECT_EQ(offer->text, "/tmp/a b.sql\n/srv/caf\xC3\xA9\n/odd\xFF");

    // What is written reads back the same way, bytes that are not UTF-8 included.
    EXPECT_EQ(platform::read_copied_files(offer->copied_files),
              (ClipboardFileList{{"/tmp/a b.sql", "/srv/caf\xC3\xA9", "/odd\xFF"}, true}));
    EXPECT_EQ(platform::read_uri_list(offer->uri_list),
              (std::vector<std::string>{"/tmp/a b.sql", "/srv/caf\xC3\xA9", "/odd\xFF"}));

    const auto copy = platform::offer_files({"/x"}, false);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->copied_files, "copy\nfile:///x");
    EXPECT_EQ(copy->kde_cut, "0");
}

TEST(ClipboardFormats, PathsThatCannotBeURIsAreRefused) {
    // The length 4 keeps the NUL inside the path; without it the string would end at "/a", which
    // is a valid path.
    for (const std::string& path : {std::string("relative/a.sql"), std::string(""), std::string("/a\0b", 4)}) {
        // One bad path after a good one refuses the whole list, so nothing is offered in part.
        const auto offer = platform::offer_files({"/fine", path}, false);
        ASSERT_FALSE(offer);
        EXPECT_EQ(offer.error(), "Couldn't build the clipboard file list");
    }
}

TEST(ClipboardFormats, ListsFromOtherProgramsKeepOnlyLocalFiles) {
    struct Case {
        std::string what;
        std::string data;
        std::optional<ClipboardFileList> expected;
    };
    // The 32 counts the closing NUL: 5 bytes for the verb's line, 11 and 15 for the two files, and
    // 1. A text without a verb gives no list at all, while a verb alone gives a list that is
    // empty.
    const std::vector<Case> cases = {
        {"GNOME's cut, CRLF and a closing NUL", std::string("cut\r\nfile:///a\r\nfile:///b%20c\r\n\0", 32),
         ClipboardFileList{{"/a", "/b c"}, true}},
        {"another host, another scheme, a comment and a blank line",
         "copy\nfile://elsewhere/x\nhttps://example.com/y\n# note\n\nfile://localhost/z",
         ClipboardFileList{{"/z"}, false}},
        {"the first line is no verb", "file:///a\nfile:///b", std::nullopt},
        {"nothing at all", "", std::nullopt},
        {"only the verb", "copy", ClipboardFileList{{}, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(platform::read_copied_files(c.data), c.expected);
    }
    // This format has no verb, and its last line counts even without a line break.
    EXPECT_EQ(platform::read_uri_list("# from a browser\r\nfile:///a\r\nhttp://x/b\r\nnot a uri\r\nfile:///c"),
              (std::vector<std::string>{"/a", "/c"}));
    EXPECT_TRUE(platform::read_kde_cut("1"));
    EXPECT_TRUE(platform::read_kde_cut(std::string("1\0", 2)));
    EXPECT_FALSE(platform::read_kde_cut("0"));
    EXPECT_FALSE(platform::read_kde_cut(""));
}

TEST(ClipboardFormats, WithoutADisplayTheClipboardIsBusy) {
    std::optional<Result<ClipboardFileList>> read;
    // Nothing turns a main loop here, so the callback has to run before this call returns.
    platform::read_clipboard_files([&](Result<ClipboardFileList> r) { read = std::move(r); });
    ASSERT_TRUE(read) << "answered at once";
    ASSERT_FALSE(*read);
    EXPECT_EQ(read->error(), "The clipboard is being used by another program");
    const Status put = platform::put_files_on_clipboard({"/a"}, false);
    ASSERT_FALSE(put);
    EXPECT_EQ(put.error(), "The clipboard is being used by another program");
}

}  // namespace
}  // namespace qv::test

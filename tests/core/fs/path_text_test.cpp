// Paths as the page carries them: names that are not UTF-8 travel exactly and come back as the same
// bytes, never as the name of another item, and show with U+FFFD.
#include "core/fs/path_text.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace qv::test {
namespace {

using namespace std::string_literals;

// A carried text written with "%" where its NULs go: nul("report%FF.sql").
std::string nul(std::string text) {
    for (char& c : text)
        if (c == '%') c = '\0';
    return text;
}

TEST(PathText, CarriesEveryByteExactlyAndShowsTheEscapedOnesAsReplacementCharacters) {
    struct Case {
        std::string bytes, carried, shown;
    };
    const Case cases[] = {
        {"/home/ana/report.sql", "/home/ana/report.sql", "/home/ana/report.sql"},
        {"/home/ana/Z\xc3\xbcrich/\xe2\x82\xac \xf0\x9f\x93\x84.sql",
         "/home/ana/Z\xc3\xbcrich/\xe2\x82\xac \xf0\x9f\x93\x84.sql",
         "/home/ana/Z\xc3\xbcrich/\xe2\x82\xac \xf0\x9f\x93\x84.sql"},
        // A real U+FFFD is UTF-8 and travels as itself; the byte FF does not.
        {"report\xef\xbf\xbd.sql", "report\xef\xbf\xbd.sql", "report\xef\xbf\xbd.sql"},
        {"report\xff.sql", nul("report%FF.sql"), "report\xef\xbf\xbd.sql"},
        // Each byte of an ill-formed sequence on its own: a cut-off sequence, a lone continuation byte,
        // an encoded surrogate, an overlong "/" (which is no separator), a code point past U+10FFFF.
        {"a\xe2\x82/b", nul("a%E2%82/b"), "a\xef\xbf\xbd\xef\xbf\xbd/b"},
        {"\x80x", nul("%80x"), "\xef\xbf\xbdx"},
        {"\xed\xa0\x80", nul("%ED%A0%80"), "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},
        {"a\xc0\xaf", nul("a%C0%AF"), "a\xef\xbf\xbd\xef\xbf\xbd"},
        {"\xf4\x90\x80\x80", nul("%F4%90%80%80"), "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},
        // A NUL byte, which no name holds, is escaped too, so a bare NUL only ever begins an escape.
        {"x\0y"s, nul("x%00y"), "x\xef\xbf\xbdy"},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        EXPECT_EQ(fsio::path_text(c.bytes), c.carried);
        EXPECT_EQ(fsio::path_bytes(c.carried), c.bytes);
        EXPECT_EQ(fsio::shown_path(c.bytes), c.shown);
        EXPECT_EQ(fsio::shown_text(c.carried), c.shown);
    }
}

TEST(PathText, RefusesTextsThatAreNotExactlyACarriedForm) {
    const std::string refused[] = {
        nul("a%"),        nul("a%F"), nul("a%FG"),
        nul("a%ff"),       // lower-case digits
        nul("a%41"),       // "A" is carried as itself
        nul("%E2%82%AC"),  // the bytes of "€", which is carried as itself
        "report\xff.sql",  // raw bytes that are not UTF-8 are no text at all
    };
    for (const auto& text : refused)
        EXPECT_EQ(fsio::path_bytes(text), std::nullopt) << testing::PrintToString(text);
}

TEST(PathText, JoiningAtASlashJoinsTheCarriedForms) {
    // The page joins a carried folder and a name, and splits carried paths at "/".
    const std::pair<std::string, std::string> cases[] = {
        {"/data/\xe2\x82", "\xac.sql"}, {"/data/ok", "\xff"}, {"/\xf0\x9f", "\x93\x84"}, {"/a\xff", "b\xef\xbf\xbd"}};
    for (const auto& [folder, name] : cases) {
        SCOPED_TRACE(testing::PrintToString(folder + "/" + name));
        EXPECT_EQ(fsio::path_text(folder + "/" + name), fsio::path_text(folder) + "/" + fsio::path_text(name));
    }
}

}  // namespace
}  // namespace qv::test

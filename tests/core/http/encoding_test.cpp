/*
 * Checks the HTTP text helpers by comparing their results with exact expected bytes: repair of
 * ill-formed UTF-8, form and path escaping, the Basic credentials header, and the fixed message
 * texts. Most tests walk a table of input and expected output, with a trace that names the failing
 * row. They use EXPECT checks, so one wrong row does not hide the rest. The tests share no state
 * and may run in any order.
 */
#include "core/http/encoding.hpp"

#include <gtest/gtest.h>

#include "core/http/remote_texts.hpp"

namespace qv::test {
namespace {

// The number of U+FFFD marks depends on how far a sequence was still well formed. E2 80 before "z"
// is a good start cut short, so it gives one mark. In ED A0 80 the A0 may not follow ED, so the
// three bytes give three marks; F4 90 80 80 gives four for the same reason.
TEST(LossyUtf8, ReplacesEachMaximalIllFormedPartOnce) {
    struct Case {
        std::string_view name;
        std::string bytes;
        std::string text;
    };
    const Case cases[] = {
        {"valid text stays", "a\xC3\xA9\xE2\x80\xA6\xF0\x9F\x98\x80", "a\xC3\xA9\xE2\x80\xA6\xF0\x9F\x98\x80"},
        {"lone continuation", "a\x80z", "a\uFFFDz"},
        {"truncated three-byte sequence", "\xE2\x80z", "\uFFFDz"},
        {"truncated at the end", "ok\xF0\x9F\x98", "ok\uFFFD"},
        {"overlong form", "\xC0\xAF", "\uFFFD\uFFFD"},
        {"surrogate", "\xED\xA0\x80", "\uFFFD\uFFFD\uFFFD"},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", "\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"Latin-1 text", "caf\xE9!", "caf\uFFFD!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(http::lossy_utf8(c.bytes), c.text);
    }
}

// Form rules differ from the path rules tested below: a space becomes "+", and "~" is escaped as
// %7E while "*", "-", "." and "_" stay. Pairs keep their given order, and keys are escaped like
// values.
TEST(FormEncoding, QueryPairs) {
    EXPECT_EQ(http::form_urlencode({}), "");
    EXPECT_EQ(http::form_urlencode({{"limit", "10"}, {"q", "a b"}}), "limit=10&q=a+b");
    EXPECT_EQ(http::form_urlencode({{"q", "Name='x' & y=1"}, {"k*-._~", "é/?#+"}}),
              "q=Name%3D%27x%27+%26+y%3D1&k*-._%7E=%C3%A9%2F%3F%23%2B");
}

// A segment keeps "~" and writes a space as %20, since "+" would be a literal plus in a path. Dots
// are escaped only when they are the whole segment: ".." becomes %2E%2E, but the dot in
// "My_Schema-1.x~" stays.
TEST(PathSegment, CanNeverLeaveItsPlace) {
    struct Case {
        std::string_view segment;
        std::string_view encoded;
    };
    const Case cases[] = {
        {"admin", "admin"},   {"My_Schema-1.x~", "My_Schema-1.x~"},
        {"a/b", "a%2Fb"},     {"x?y#z", "x%3Fy%23z"},
        {"..", "%2E%2E"},     {".", "%2E"},
        {"a b%", "a%20b%25"}, {"sch\xC3\xA9", "sch%C3%A9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.segment);
        EXPECT_EQ(http::percent_encode_segment(c.segment), c.encoded);
    }
}

TEST(BasicAuthorization, FollowsRfc7617) {
    // User and password are joined with a colon before the base64 step, and the colon stays when
    // either is empty: "u" with no password encodes "u:" as dTo=, and two empty parts encode ":"
    // as Og==.
    EXPECT_EQ(http::basic_authorization("Aladdin", "open sesame"), "Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==");
    EXPECT_EQ(http::basic_authorization("u", ""), "Basic dTo=");
    EXPECT_EQ(http::basic_authorization("", ""), "Basic Og==");
    // The password's UTF-8 bytes C2 A3 are encoded as they stand, with no conversion to another
    // character set.
    EXPECT_EQ(http::basic_authorization("test", "123\xC2\xA3"), "Basic dGVzdDoxMjPCow==");
    // a line break in a password cannot break the header: it is inside the base64
    EXPECT_EQ(http::basic_authorization("a", "b\r\nc"), "Basic YTpiDQpj");
}

// The page sorts errors by these openings: they are fixed texts, not wording.
TEST(RemoteTexts, OpeningsAndCuts) {
    EXPECT_EQ(http::text::build_client_failed("x"), "Failed to build HTTP client: x");
    EXPECT_EQ(http::text::request_failed("x"), "Request failed: x");
    EXPECT_EQ(http::text::read_body_failed("x"), "Failed to read response body: x");
    // The phrase comes from the status table, so a code in the redirect class without a registered
    // phrase, such as 399, still gets a complete sentence.
    EXPECT_EQ(http::text::redirected(302), "Server redirected (302 Found) instead of answering");
    EXPECT_EQ(http::text::redirected(399), "Server redirected (399 <unknown status code>) instead of answering");
    // The location is printed as an option: an absent header reads None, while a present one is
    // wrapped in Some("...") with its double quotes escaped and its backslash left single.
    EXPECT_EQ(http::text::redirected_with_location(301, std::nullopt),
              "Server redirected (301 Moved Permanently) instead of answering \u2014 location: None");
    EXPECT_EQ(http::text::redirected_with_location(307, "https://idp/?q=\"a\\b\""),
              "Server redirected (307 Temporary Redirect) instead of answering \u2014 location: "
              "Some(\"https://idp/?q=\\\"a\\b\\\"\")");

    // The budget counts bytes of the original text. The ellipsis comes on top of it, so 501
    // letters with a budget of 500 give 500 letters plus the three bytes of U+2026.
    struct Cut {
        std::string text;
        std::size_t budget;
        std::string bytes;  // body_snippet
    };
    const std::string e3(3, 'e');
    // A cut falls back to the last whole character. In the last row two euro signs take 6 bytes;
    // with a budget of 4 the second would end at byte 6, so only the first 3 bytes are kept.
    const Cut cuts[] = {
        {std::string(500, 'a'), 500, std::string(500, 'a')},
        {std::string(501, 'a'), 500, std::string(500, 'a') + "\u2026"},
        // 499 bytes, then a two-byte character that does not fit whole
        {std::string(499, 'a') + "\xC3\xA9", 500, std::string(499, 'a') + "\u2026"},
        {"\xE2\x82\xAC\xE2\x82\xAC", 4, "\xE2\x82\xAC\u2026"},
    };
    for (const auto& c : cuts) {
        SCOPED_TRACE(c.text.size());
        EXPECT_EQ(http::text::body_snippet(c.text, c.budget), c.bytes);
    }

    // Unlike body_snippet, char_snippet counts characters. These 500 two-byte letters fit a limit
    // of 500 exactly, and one more character brings the cut and the ellipsis.
    std::string accents;
    for (int i = 0; i < 500; ++i)
        accents += "\xC3\xA9";
    EXPECT_EQ(http::text::char_snippet(accents, 500), accents);  // 1000 bytes, 500 characters: whole
    EXPECT_EQ(http::text::char_snippet(accents + "x", 500), accents + "\u2026");
    EXPECT_EQ(http::text::char_snippet(std::string(600, 'z'), 500), std::string(500, 'z') + "\u2026");
}

// Every status text shows the code with its registered reason phrase, or "<unknown status code>".
TEST(RemoteTexts, StatusWithItsRegisteredReasonPhrase) {
    struct Case {
        // The code is a plain 16-bit number with no range check implied, so the rows include 0 and
        // 65535, which are printed in decimal without padding.
        std::uint16_t status;
        std::string_view line;
    };
    const Case cases[] = {
        {100, "100 Continue"},
        {103, "103 Early Hints"},
        {200, "200 OK"},
        {203, "203 Non-Authoritative Information"},
        {226, "226 IM Used"},
        {302, "302 Found"},
        {308, "308 Permanent Redirect"},
        {404, "404 Not Found"},
        {413, "413 Content Too Large"},
        {416, "416 Range Not Satisfiable"},
        {418, "418 I'm a teapot"},
        {421, "421 Misdirected Request"},
        {422, "422 Unprocessable Content"},
        {425, "425 Too Early"},
        {431, "431 Request Header Fields Too Large"},
        {451, "451 Unavailable For Legal Reasons"},
        {500, "500 Internal Server Error"},
        {505, "505 HTTP Version Not Supported"},
        {508, "508 Loop Detected"},
        {510, "510 Not Extended"},
        {511, "511 Network Authentication Required"},
        // unused, unassigned or outside the classes
        {306, "306 <unknown status code>"},
        {299, "299 <unknown status code>"},
        {419, "419 <unknown status code>"},
        {599, "599 <unknown status code>"},
        {0, "0 <unknown status code>"},
        {999, "999 <unknown status code>"},
        {65535, "65535 <unknown status code>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        EXPECT_EQ(http::text::status_line(c.status), c.line);
    }
}

// A header value is shown byte by byte: only the double quote and bytes outside visible ASCII (but the
// tab) are escaped, the latter as \x and their value in lower-case hexadecimal.
TEST(RemoteTexts, HeaderValueAsAnOption) {
    struct Case {
        std::string_view what;
        std::string value;
        std::string shown;
    };
    // Hexadecimal values are not padded to two digits: byte 0x0F shows as \xf and a zero byte as
    // \x0. The control-byte row passes its length, 9, because the string would otherwise end at
    // the embedded zero.
    const Case cases[] = {
        {"plain URL", "https://login.example.com/sso?a=1&b=%20", R"(Some("https://login.example.com/sso?a=1&b=%20"))"},
        {"empty", "", R"(Some(""))"},
        {"backslash stays single", R"(C:\dir\x41)", R"(Some("C:\dir\x41"))"},
        {"double quote", R"(a"b")", R"(Some("a\"b\""))"},
        {"apostrophe and tab stay", "it's\tok", "Some(\"it's\tok\")"},
        {"control bytes", std::string("a\0z\x01\x0f\x10\n\r\x1f", 9), R"(Some("a\x0z\x1\xf\x10\xa\xd\x1f"))"},
        {"delete", "a\x7F", R"(Some("a\x7f"))"},
        {"UTF-8, byte by byte", "caf\xC3\xA9 \xE2\x82\xAC", R"(Some("caf\xc3\xa9 \xe2\x82\xac"))"},
        {"invalid UTF-8", "\xFF\xC3(\x80", R"(Some("\xff\xc3(\x80"))"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(http::text::header_option(c.value), c.shown);
    }
    // An absent header must stay distinct from an empty one, which the table expects as Some("").
    EXPECT_EQ(http::text::header_option(std::nullopt), "None");
}

}  // namespace
}  // namespace qv::test

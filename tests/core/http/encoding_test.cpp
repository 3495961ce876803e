#include "core/http/encoding.hpp"

#include <gtest/gtest.h>

#include "core/http/remote_texts.hpp"

namespace qv::test {
namespace {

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

TEST(FormEncoding, QueryPairs) {
    EXPECT_EQ(http::form_urlencode({}), "");
    EXPECT_EQ(http::form_urlencode({{"limit", "10"}, {"q", "a b"}}), "limit=10&q=a+b");
    EXPECT_EQ(http::form_urlencode({{"q", "Name='x' & y=1"}, {"k*-._~", "é/?#+"}}),
              "q=Name%3D%27x%27+%26+y%3D1&k*-._%7E=%C3%A9%2F%3F%23%2B");
}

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
    EXPECT_EQ(http::basic_authorization("Aladdin", "open sesame"), "Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==");
    EXPECT_EQ(http::basic_authorization("u", ""), "Basic dTo=");
    EXPECT_EQ(http::basic_authorization("", ""), "Basic Og==");
    EXPECT_EQ(http::basic_authorization("test", "123\xC2\xA3"), "Basic dGVzdDoxMjPCow==");
    // a line break in a password cannot break the header: it is inside the base64
    EXPECT_EQ(http::basic_authorization("a", "b\r\nc"), "Basic YTpiDQpj");
}

// The page sorts errors by these openings: they are fixed texts, not wording.
TEST(RemoteTexts, OpeningsAndCuts) {
    EXPECT_EQ(http::text::build_client_failed("x"), "Failed to build HTTP client: x");
    EXPECT_EQ(http::text::request_failed("x"), "Request failed: x");
    EXPECT_EQ(http::text::read_body_failed("x"), "Failed to read response body: x");
    EXPECT_EQ(http::text::redirected(302), "Server redirected (302 Found) instead of answering");
    EXPECT_EQ(http::text::redirected(399), "Server redirected (399) instead of answering");
    EXPECT_EQ(http::text::redirected_with_location(301, std::nullopt),
              "Server redirected (301 Moved Permanently) instead of answering \u2014 location: None");
    EXPECT_EQ(http::text::redirected_with_location(307, "https://idp/\"a\\b\"\xC3\xA9"),
              "Server redirected (307 Temporary Redirect) instead of answering \u2014 location: "
              "Some(\"https://idp/\\\"a\\\\b\\\"\\xc3\\xa9\")");

    struct Cut {
        std::string text;
        std::size_t budget;
        std::string bytes;  // body_snippet
    };
    const std::string e3(3, 'e');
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

    std::string accents;
    for (int i = 0; i < 500; ++i)
        accents += "\xC3\xA9";
    EXPECT_EQ(http::text::char_snippet(accents, 500), accents);  // 1000 bytes, 500 characters: whole
    EXPECT_EQ(http::text::char_snippet(accents + "x", 500), accents + "\u2026");
    EXPECT_EQ(http::text::char_snippet(std::string(600, 'z'), 500), std::string(500, 'z') + "\u2026");
}

}  // namespace
}  // namespace qv::test

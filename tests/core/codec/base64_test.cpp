// Base64 as the services send it: with Skip, every character of the Unicode White_Space set is passed
// over wherever it stands, in its UTF-8 form, and nothing else is; with Refuse, none is.
#include "core/codec/base64.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "core/unicode/utf8.hpp"

namespace qv::test {
namespace {

// The White_Space property as the Unicode Character Database lists it (PropList.txt).
constexpr char32_t kWhiteSpace[] = {0x09,   0x0A,   0x0B,   0x0C,   0x0D,   0x20,   0x85,   0xA0,   0x1680,
                                    0x2000, 0x2001, 0x2002, 0x2003, 0x2004, 0x2005, 0x2006, 0x2007, 0x2008,
                                    0x2009, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000};

std::string utf8(char32_t c) {
    std::string out;
    unicode::append_utf8(out, c);
    return out;
}

bool in_alphabet(char32_t c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/' ||
           c == '=';
}

TEST(Base64, SkipPassesOverExactlyTheWhiteSpaceCharacters) {
    // "SGVs bG8=" is "Hello" with a character between its groups and one inside the last. Every character of
    // the Basic Multilingual Plane (where the whole set lies), and a sample of the planes above it.
    for (char32_t c = 0; c <= 0x10FFFF; c += c < 0x10000 ? 1 : 0x301) {
        if ((c >= 0xD800 && c <= 0xDFFF) || in_alphabet(c)) continue;
        const std::string space = utf8(c);
        const std::string text = space + "SGVs" + space + "bG" + space + "8=" + space;
        const bool white = std::ranges::find(kWhiteSpace, c) != std::end(kWhiteSpace);
        const auto decoded = codec::base64_decode(text, codec::Base64Spaces::Skip);
        ASSERT_EQ(decoded.has_value(), white) << "U+" << std::hex << static_cast<std::uint32_t>(c);
        if (white) {
            EXPECT_EQ(*decoded, "Hello");
            EXPECT_FALSE(codec::base64_decode(text, codec::Base64Spaces::Refuse));
        }
    }
}

TEST(Base64, SkipStillRefusesWhatIsNotBase64) {
    struct Case {
        std::string text;
        std::string error;
    };
    const Case cases[] = {
        // Near white space: zero width space, the Mongolian vowel separator, the byte order mark.
        {"SGVs\u200BbG8=", "invalid byte 0xE2 at offset 4"},
        {"SGVs\u180EbG8=", "invalid byte 0xE1 at offset 4"},
        {"\uFEFFSGVsbG8=", "invalid byte 0xEF at offset 0"},
        // Broken UTF-8 forms of U+00A0 and U+3000, an overlong space.
        {"SGVs\xC2", "invalid byte 0xC2 at offset 4"},
        {"SGVs\xE3\x80", "invalid byte 0xE3 at offset 4"},
        {"SGVs\xC0\xA0", "invalid byte 0xC0 at offset 4"},
        // White space does not stand in for padding or complete a group.
        {"SGVsbG8\u3000", "missing padding at the end"},
        {"SGVsbG8=\u00A0=", "invalid byte 0x3D at offset 10"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto decoded = codec::base64_decode(c.text, codec::Base64Spaces::Skip);
        ASSERT_FALSE(decoded);
        EXPECT_EQ(decoded.error(), c.error);
    }
}

TEST(Base64, InPlaceDecodingSkipsWideSpacesToo) {
    const std::string payload = "SGVs\u2028bG8g\u00A0d29y\r\nbGQ=\u3000";
    std::string whole = payload;
    ASSERT_TRUE(codec::base64_decode_in_place(whole, codec::Base64Spaces::Skip));
    EXPECT_EQ(whole, "Hello world");
    // Within a larger buffer: the bytes go to its start.
    std::string framed = "<r>" + payload + "</r>";
    ASSERT_TRUE(codec::base64_decode_in_place(framed, 3, 3 + payload.size(), codec::Base64Spaces::Skip));
    EXPECT_EQ(framed, "Hello world");
}

}  // namespace
}  // namespace qv::test

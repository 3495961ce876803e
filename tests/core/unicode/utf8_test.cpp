#include "core/unicode/utf8.hpp"

#include <gtest/gtest.h>

#include <string>

namespace qv::unicode {
namespace {

// Every sequence is checked at each offset in a run of ASCII, so that it falls before, across and after
// the eight-byte steps the check takes through plain text.
TEST(ValidUtf8, JudgesASequenceWhereverItFallsInPlainText) {
    struct Case {
        const char* name;
        std::string bytes;
        bool valid;
    };
    const Case cases[] = {
        {"two bytes", "\xC3\xA9", true},          {"three bytes", "\xE2\x82\xAC", true},
        {"four bytes", "\xF0\x9F\x98\x80", true}, {"high bit alone", "\x80", false},
        {"lead without its tail", "\xC3", false}, {"overlong slash", "\xC0\xAF", false},
        {"surrogate", "\xED\xA0\x80", false},     {"past U+10FFFF", "\xF4\x90\x80\x80", false},
        {"lead byte 0xFF", "\xFF", false},
    };
    for (const auto& c : cases) {
        for (std::size_t before = 0; before <= 17; ++before) {
            for (const std::size_t after : {0, 1, 9}) {
                const std::string text = std::string(before, 'a') + c.bytes + std::string(after, 'z');
                SCOPED_TRACE(std::string(c.name) + " after " + std::to_string(before) + " bytes");
                EXPECT_EQ(is_valid_utf8(text), c.valid);
            }
        }
    }
    EXPECT_TRUE(is_valid_utf8(""));
    EXPECT_TRUE(is_valid_utf8(std::string(1000, 'x')));
}

}  // namespace
}  // namespace qv::unicode

#include "core/unicode/byte_classes.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace qv::unicode {
namespace {

// The test may only rule a text out when the needle is truly not in it: every piece of every text
// (bytes of every kind, in either ASCII case) must pass; texts lacking a byte class must not.
TEST(ByteClasses, NeverRulesOutATextThatHoldsTheNeedle) {
    static const char kBytes[] = "aZz09_-. /\x01\x7f\xc3\xa9\xe6\x97\xa5\xff\0";
    std::mt19937 random(3);
    for (int round = 0; round < 2000; ++round) {
        std::string text;
        for (int i = 0; i < 24; ++i)
            text += kBytes[random() % (sizeof(kBytes) - 1)];
        const std::size_t from = random() % text.size();
        std::string needle = text.substr(from, 1 + random() % 6);
        for (char& c : needle)
            if (random() % 2 && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        EXPECT_TRUE(may_hold(byte_classes(text), byte_classes(needle))) << text << " / " << needle;
    }
    struct Miss {
        std::string_view text, needle;
    };
    for (const Miss& m : {Miss{"AP_INVOICES_ALL", "QX"}, Miss{"report.sql", "report2"}, Miss{"main.rs", "résumé"},
                          Miss{"a b", "a/b"}}) {
        EXPECT_FALSE(may_hold(byte_classes(m.text), byte_classes(m.needle))) << m.text << " / " << m.needle;
    }
}

}  // namespace
}  // namespace qv::unicode

#include "platform/key_count.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>

namespace qv::platform {
namespace {

// Presses as the view sees them: the engine hands back the keys its page did not take (a lone Shift, an
// arrow on a button), some only after many later keys, and each must count once; a new key, a repeat of the
// same key or a press without a time counts.
TEST(KeyCount, CountsEachPressOnceThoughTheViewSeesItAgain) {
    struct Step {
        std::string_view what;
        std::uint32_t time;
        std::uint16_t keycode;
        bool counted;
    };
    const Step steps[] = {
        {"a Shift", 1000, 50, true},
        {"a letter with it", 1001, 38, true},
        {"the Shift handed back", 1000, 50, false},
        {"another key at the same time", 1001, 39, true},
        {"the letter held down, repeating", 1031, 38, true},
        {"a synthesized press", 0, 38, true},
        {"another one like it", 0, 38, true},
    };
    KeyCount keys;
    std::uint64_t expected = 0;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        EXPECT_EQ(keys.press(step.time, step.keycode), step.counted);
        expected += step.counted ? 1 : 0;
        EXPECT_EQ(keys.count(), expected);
    }
}

TEST(KeyCount, ANewDocumentStartsAtNoKeysAndAKeyHandedBackLateStillCountsOnce) {
    KeyCount keys;
    keys.press(500, 10);
    // A busy page hands its keys back long after: hundreds of keys later.
    for (std::uint32_t t = 1; t <= 400; ++t)
        keys.press(1000 + t, 20);
    EXPECT_FALSE(keys.press(500, 10));
    EXPECT_EQ(keys.count(), 401u);
    keys.reset();
    EXPECT_EQ(keys.count(), 0u);
}

TEST(KeyCount, TheNoteNumbersButtonsAsThePageDoes) {
    struct Case {
        unsigned button;
        std::string_view json;
    };
    const Case cases[] = {
        {1, R"({"x":10.5,"y":20.0,"button":0,"keys":7})"}, {2, R"({"x":10.5,"y":20.0,"button":1,"keys":7})"},
        {3, R"({"x":10.5,"y":20.0,"button":2,"keys":7})"}, {8, R"({"x":10.5,"y":20.0,"button":3,"keys":7})"},
        {9, R"({"x":10.5,"y":20.0,"button":4,"keys":7})"}, {4, R"({"x":10.5,"y":20.0,"button":-1,"keys":7})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        EXPECT_EQ(press_note_json(10.5, 20, c.button, 7), c.json);
    }
}

}  // namespace
}  // namespace qv::platform

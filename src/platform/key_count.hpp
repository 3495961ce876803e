// platform/key_count.hpp — the key presses the window hands to its page, counted once each, and the note
// the page gets at each mouse button press: how many keys came before it. The page takes keys and clicks
// through separate queues, so a click can reach a busy page ahead of keys typed before it; with the note
// it waits for exactly those. No GTK here (the shell feeds it).
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qv::platform {

// The event that carries the note to the page, before the press itself.
inline constexpr std::string_view kPressNoteEvent = "window://press";

class KeyCount {
public:
    // A key press reaching the view, with the display's time of the press and its hardware key code. The engine
    // hands a key the page did not take back to the toolkit, which brings it to the view again (so does an
    // input method that takes a key and puts it back): a press seen already counts once. False for such.
    bool press(std::uint32_t time, std::uint16_t keycode);

    // The presses counted since the page's document began.
    std::uint64_t count() const { return count_; }

    // A new document: its page has taken no key yet.
    void reset();

private:
    struct Seen {
        std::uint32_t time = 0;
        std::uint16_t keycode = 0;
    };
    // Keys come back once the page is done with them: a busy page holds a few hundred at most.
    static constexpr std::size_t kRemembered = 512;
    std::array<Seen, kRemembered> seen_{};
    std::size_t next_ = 0;
    std::uint64_t count_ = 0;
};

// The note for a press of the toolkit's button `button` at (x, y) in the view: {"x","y","button","keys"}, the
// button numbered as the page numbers it (main 0, middle 1, secondary 2, back 3, forward 4).
std::string press_note_json(double x, double y, unsigned button, std::uint64_t keys);

}  // namespace qv::platform

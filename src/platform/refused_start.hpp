// platform/refused_start.hpp — the window that tells why the program did not start, for a person who
// started it from a desktop menu and sees no standard error: the same text as the line there, shown
// before any main window exists.
#pragma once
#include <string>

namespace qv::platform {

// Shows `text` in a window titled `title` and returns once the person has closed it (its Close button,
// Escape, or the window's own close). Without a display it returns at once: the line on standard error
// is all there is.
void show_refused_start(const std::string& title, const std::string& text);

}  // namespace qv::platform

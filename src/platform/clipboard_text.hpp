// platform/clipboard_text.hpp — the text on the system clipboard, read by the shell: the web view gates
// the page's own clipboard reads. Main thread; answers asynchronously.
#pragma once
#include <functional>
#include <optional>
#include <string>

namespace qv::platform {

// The clipboard's text, or none when it holds no text.
void read_clipboard_text(std::function<void(std::optional<std::string>)> done);

}  // namespace qv::platform

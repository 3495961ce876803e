// platform/page_call.hpp — runs one of the page's fixed function bodies (platform/ipc_wire.hpp) in the main
// frame of a view, with text arguments. The body's text never changes, so the page compiles it once; the
// arguments reach it as strings and are never read as script.
#pragma once
#include <webkit2/webkit2.h>

#include <initializer_list>
#include <string_view>
#include <utility>

namespace qv::platform {

using PageArgument = std::pair<const char*, std::string_view>;  // name in the body, text

// Runs `body` with the arguments; `done` (optional) is called with the result, to be finished with
// finish_page_function. A text that is not valid UTF-8 goes in with each bad sequence replaced by U+FFFD.
void call_page_function(WebKitWebView* view, std::string_view body, std::initializer_list<PageArgument> arguments,
                        GAsyncReadyCallback done = nullptr, gpointer data = nullptr);

// Ends a call made with a `done` callback; a failure in the page is dropped.
void finish_page_function(GObject* view, GAsyncResult* result);

}  // namespace qv::platform

// platform/shell_state.hpp — what the shell's GTK modules share about the running main window.
// Main thread only; lives for the duration of run_shell.
#pragma once
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

#include "platform/key_count.hpp"
#include "platform/page_events.hpp"
#include "platform/page_recovery.hpp"
#include "platform/shell.hpp"

namespace qv::platform {

struct ShellState {
    WindowConfig config;
    ShellHooks hooks;
    std::string invoke_key;
    WebKitWebContext* context = nullptr;
    WebKitUserContentManager* content = nullptr;
    WebKitWebView* view = nullptr;
    GtkWindow* window = nullptr;
    bool listening_close = false;  // the page asked to hear close requests
    bool close_pending = false;    // a close request went to the page and is not answered yet
    bool closing = false;          // the window is being destroyed: its page's end is no crash
    PageRecovery recovery;         // what to do when the page's process ends
    KeyCount keys;                 // the key presses handed to the current document
};

// The running shell, or null outside run_shell.
ShellState* shell_state();

// Sends one event to the page now (main thread); the receipt, if any, is held until the page has run it.
void deliver_event(ShellState& state, std::string_view name, std::string payload_json,
                   events::Receipt receipt = nullptr);

// Ends the window without asking the page again.
void destroy_window(ShellState& state);

// Asks to close the window, as the window manager's close button does.
void request_close(ShellState& state);

}  // namespace qv::platform

// platform/shell.hpp — the desktop web-view shell: the main window with the embedded page served from
// app://, the page's command channel (checked invoke key, reply per call), events to the page, the
// shell's own services (dialogs, opener, reveal, window close), and the GTK main loop.
#pragma once
#include <functional>
#include <string>

#include "platform/ipc.hpp"

namespace qv::platform {

struct WindowConfig {
    std::string label = "main";
    std::string page = "index.html";
    std::string title = "Quorvane";
    int width = 1280;
    int height = 800;
    int min_width = 900;
    int min_height = 600;
};

struct ShellHooks {
    InvokeHandler invoke;            // the page's application commands
    std::function<void()> on_ready;  // once, on the main thread, after the main window exists
    std::function<void()> on_exit;   // once, on the main thread, when the loop ends
};

// Runs the program's window and main loop on the calling (main) thread; returns the exit code.
int run_shell(const WindowConfig& config, ShellHooks hooks);

// Main thread: brings the main window to the front, for a later start that handed over to this one;
// `startup_id` is that start's launch token, if it had one. False when there is no window (it closes).
bool present_main_window(const std::string& startup_id);

// Runs `task` on the main thread (from any thread).
void post_to_main(std::function<void()> task);

// Main thread: runs the tasks posted so far now, in order, rather than on the main loop's next turn.
void run_posted_tasks();

}  // namespace qv::platform

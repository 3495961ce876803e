// platform/dialogs.hpp — native dialogs for the page: choose a folder, a file to open or a file to save
// (GtkFileChooserNative), and message, ask and confirm boxes (GtkMessageDialog). All modal to the main
// window and answered through their response signal; the main loop never blocks. Main thread only.
#pragma once
#include <gtk/gtk.h>

#include <functional>
#include <optional>
#include <string>

#include "platform/shell_args.hpp"

namespace qv::platform {

enum class PathDialog { Folder, Open, Save };
enum class MessageButtons { Ok, YesNo, OkCancel };

// `done` gets the chosen path, or none when the dialog was cancelled. A folder dialog opens in the
// absolute `defaultPath`; a save dialog reads it as a name, or a path whose folder it opens in.
void choose_path(GtkWindow* parent, PathDialog kind, const shell_args::DialogArgs& args,
                 std::function<void(std::optional<std::string>)> done);

// `done` gets whether the answer was Yes or OK. The texts are shown as plain text, never as markup.
void show_message(GtkWindow* parent, const std::string& default_title, const shell_args::DialogArgs& args,
                  MessageButtons buttons, std::function<void(bool)> done);

// Answers every dialog that is open as cancelled, as closing it would; how many there were. For the test
// build's checks, so one that fails with a dialog open does not leave the window unable to close.
int dismiss_dialogs();

// For the test build's checks: each open message box as JSON, what it says, its buttons' labels left to
// right and the one Enter presses (the focused button): [{"text":"…","buttons":["…"],"enter":"…"}].
std::string message_dialogs_json();

}  // namespace qv::platform

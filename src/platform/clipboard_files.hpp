// platform/clipboard_files.hpp — file lists on the desktop's clipboard (GTK's CLIPBOARD selection, on X11
// and Wayland), so files move between the program and the system file manager both ways. Main thread
// only; nothing here waits for another program: a read answers through its callback, on a later turn of
// the main loop or at once.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "core/result.hpp"
#include "platform/clipboard_formats.hpp"

namespace qv::platform {

using ClipboardRead = std::function<void(Result<ClipboardFileList>)>;

// The list on the clipboard: GNOME's format when offered, else the URI list with KDE's cut mark; an
// empty list when the clipboard holds no files. text::kClipboardBusy when there is no display or the
// clipboard's owner does not answer within about a second.
void read_clipboard_files(ClipboardRead done);

// Puts the files on the clipboard in every format (a clipboard manager may keep them after the program
// exits). text::kCouldNotBuildFileList for a path that cannot be written as a URI; text::kCouldNotPutFiles
// when the clipboard cannot be taken; text::kClipboardBusy without a display.
Status put_files_on_clipboard(const std::vector<std::string>& paths, bool cut);

// Takes the clipboard with nothing on it, so whatever was there goes, whoever put it there.
Status clear_clipboard();

}  // namespace qv::platform

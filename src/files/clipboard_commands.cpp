/*
 * Connects the explorer's clipboard commands to the desktop clipboard. Reading converts the
 * platform's paths to carried text and keeps the cut flag beside them, while copying passes the
 * paths on unchanged. Pasting goes through paste_with, which reaches the same clipboard by way of
 * a small adapter.
 */
#include "files/clipboard_commands.hpp"

#include "core/fs/path_text.hpp"
#include "platform/clipboard_files.hpp"
#include "platform/shell.hpp"

namespace qv::files {

namespace {

// The desktop's clipboard lives on the main loop; the clearing asked for from the worker goes there.
class DesktopClipboard final : public PasteClipboard {
public:
    void read(Completion<platform::ClipboardFileList> done) override {
        platform::read_clipboard_files([done](Result<platform::ClipboardFileList> list) { done(std::move(list)); });
    }
    void clear(Completion<void> done) override {
        // `done` is called inside the posted task, so the caller gets the result on the main loop,
        // not on its own thread.
        platform::post_to_main([done] { done(platform::clear_clipboard()); });
    }
};

DesktopClipboard& desktop_clipboard() {
    // Being static, it stays valid after paste_files returns, while the paste may still hold the
    // reference.
    static DesktopClipboard clipboard;
    return clipboard;
}

}  // namespace

void read_clipboard_files(Completion<ClipboardFiles> done) {
    platform::read_clipboard_files([done](Result<platform::ClipboardFileList> list) {
        if (!list) return done(fail(list.error()));
        ClipboardFiles files{{}, list->cut};
        for (auto& path : list->paths)
            files.paths.push_back(fsio::path_text(path));
        done(std::move(files));
    });
}

Status clipboard_copy_files(const std::vector<std::string>& paths, bool cut) {
    if (paths.empty()) return fail(text::kNothingToCopy);
    return platform::put_files_on_clipboard(paths, cut);
}

void paste_files(Background background, Completion<PasteResult> done, const std::string& dest_dir) {
    paste_with(desktop_clipboard(), background, dest_dir, std::move(done));
}

}  // namespace qv::files

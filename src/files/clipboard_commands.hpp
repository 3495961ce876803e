// files/clipboard_commands.hpp — the explorer's clipboard commands over the desktop's clipboard: the
// files on it, putting files on it (to copy or to move), and pasting them into a folder.
#pragma once
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "core/completion.hpp"
#include "core/json/record.hpp"
#include "core/result.hpp"
#include "files/paste.hpp"

namespace qv::files {

namespace text {
inline constexpr std::string_view kNothingToCopy = "Nothing to copy";
}

struct ClipboardFiles {
    std::vector<std::string> paths;  // carried (core/fs/path_text.hpp)
    bool cut = false;

    static constexpr std::string_view json_name = "ClipboardFiles";
    static constexpr auto json_fields() {
        return std::tuple{json::required("paths", &ClipboardFiles::paths), json::required("cut", &ClipboardFiles::cut)};
    }
    bool operator==(const ClipboardFiles&) const = default;
};

// `clipboard_files`: main thread; answers once the clipboard's owner has.
void read_clipboard_files(Completion<ClipboardFiles> done);

// `clipboard_copy_files`: "Nothing to copy" for no paths, the clipboard left as it is.
Status clipboard_copy_files(const std::vector<std::string>& paths, bool cut);

// `paste_files`: main thread; the items are pasted on a worker.
void paste_files(Background background, Completion<PasteResult> done, const std::string& dest_dir);

}  // namespace qv::files

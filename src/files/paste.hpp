// files/paste.hpp — pasting the clipboard's files into a folder: each item copied (or, after a cut, moved)
// under its own name or the first free "name (n)", never over anything, never into itself. The item work
// runs on a worker thread, so a large tree never holds the window; the command answers once, at the end.
#pragma once
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "core/completion.hpp"
#include "core/json/record.hpp"
#include "core/result.hpp"
#include "files/path_parts.hpp"  // text::not_a_folder
#include "platform/clipboard_formats.hpp"

namespace qv::files {

namespace text {
inline constexpr std::string_view kNoFilesOnClipboard = "The clipboard has no files on it";
inline constexpr std::string_view kNoLongerExists = "no longer exists";
inline constexpr std::string_view kHasNoFileName = "has no file name";
inline constexpr std::string_view kIntoItself = "can't be pasted into itself";
inline constexpr std::string_view kNoFreeName = "no free name";
// "copied here, but the original couldn't be removed (<system error text>)"
std::string original_not_removed(std::string_view error);
}  // namespace text

// An item that is in the folder but not wholly pasted (a copy that could not be removed again, a moved
// item whose original stays) is in both lists.
struct PasteResult {
    std::vector<std::string> created;  // the full path (carried) of each item now in the folder, in clipboard order
    std::vector<std::string> failed;   // "<item's name, as shown>: <reason>", in clipboard order

    static constexpr std::string_view json_name = "PasteResult";
    static constexpr auto json_fields() {
        return std::tuple{json::required("created", &PasteResult::created),
                          json::required("failed", &PasteResult::failed)};
    }
    bool operator==(const PasteResult&) const = default;
};

// The clipboard as paste uses it: the desktop's, or a stand-in in tests. `read` is called where the
// command runs (the main loop); `clear` from the worker, and answers once the clipboard is cleared.
class PasteClipboard {
public:
    virtual ~PasteClipboard() = default;
    virtual void read(Completion<platform::ClipboardFileList> done) = 0;
    virtual void clear(Completion<void> done) = 0;
};

// `name` with " (n)" before its extension: "report (2).sql", "data (2)", ".gitignore (2)",
// "archive.tar (2).gz".
std::string numbered_name(std::string_view name, int n);

// The items of `list` into `dest_dir` (bytes), one by one: what each created, and why it failed. Items
// cut from `dest_dir` itself stay where they are and show in neither list.
PasteResult paste_items(const platform::ClipboardFileList& list, const std::string& dest_dir);

// The command over any clipboard: reads it, checks the folder, pastes on the worker, clears the
// clipboard after a cut that created something, then answers.
void paste_with(PasteClipboard& clipboard, const Background& background, const std::string& dest_dir,
                Completion<PasteResult> done);

}  // namespace qv::files

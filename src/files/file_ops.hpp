// files/file_ops.hpp — the explorer's file commands: create a folder or an empty file, rename, delete, and
// show an item in the file manager. Nothing here ever replaces or empties an item that is already there.
#pragma once
#include <functional>
#include <string>
#include <string_view>

#include "core/completion.hpp"
#include "core/result.hpp"

namespace qv::files {

namespace text {
inline constexpr std::string_view kAlreadyExists = "A file or folder with that name already exists";
}

// One new folder; a missing parent is not made.
Status create_dir(const std::string& path);

// One new empty file, created exclusively: an item that appears at `path` after the check is left as it
// is and the create fails.
Status create_file(const std::string& path);

// Moves `from` to `to` in its file system, never over an item at `to`. Names are case-sensitive here, so
// a rename that changes only letter case is an ordinary rename.
Status rename_path(const std::string& from, const std::string& to);

// `is_dir`: the folder and everything below it (a link is removed itself, never its target); otherwise
// the one file. A folder sent as a file, or a file as a folder, fails with the system error text.
Status delete_path(const std::string& path, bool is_dir);

// Shows the item selected in the file manager (or opens its folder). Main thread; answers when the file
// manager has been asked.
void reveal_in_folder(Completion<void> done, const std::string& path);

// The same commands with a step run between the existence check and the change, so tests can race an
// item in there.
namespace race {
Status create_file(const std::string& path, const std::function<void()>& after_check);
Status rename_path(const std::string& from, const std::string& to, const std::function<void()>& after_check);
}  // namespace race

}  // namespace qv::files

// files/file_tree.hpp — whole items removed and copied without ever following a link inside them: every
// step below the top item works relative to a folder descriptor opened with O_NOFOLLOW, so a folder
// swapped for a link part-way is never entered. Failures are the system error text of the step.
#pragma once
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace qv::files {

namespace text {
// "<item> is not a regular file": a FIFO, a socket or a device, which is never opened to be copied.
std::string not_a_regular_file(std::string_view item);
}  // namespace text

// Removes the folder at `path` and everything below it. A link given here is removed itself, never its
// target; a file fails (ENOTDIR), as the folder removal it was asked for does not apply.
Status remove_tree(const std::string& path);

// Removes whatever is at `path`: a folder with everything below it, anything else (a link too) by itself.
Status remove_item(const std::string& path);

// Why a copy failed (the system error text of the step), and whether a part of it stays at the target
// because removing it failed too.
struct CopyFailure {
    std::string text;
    bool left_behind = false;
};

// Copies `source` to `target`, where nothing may exist yet: a folder (a link at `source` itself is
// followed) as a new tree, anything else as a new regular file. Inside a tree, links are made again as
// links, and FIFOs, sockets and devices end the copy unopened. Nothing is merged into or replaced: files
// are created with O_EXCL and folders with mkdir. Permission bits are copied. The first failure ends the
// copy and removes what it made, so a failed copy leaves nothing at `target` unless `left_behind` says so.
std::expected<void, CopyFailure> copy_into_folder(const std::string& source, const std::string& target);

}  // namespace qv::files

// core/fs/folder_chain.hpp — folders below one root, opened from the root down without following a link
// in any name on the way, so a walk cannot leave the root's tree through a folder that was swapped for a
// link while it ran. Where the system offers it (openat2 with RESOLVE_NO_SYMLINKS and RESOLVE_BENEATH),
// the system walks the names in one call; elsewhere the folders are opened one name at a time, and those
// on the way stay open, so a breadth-first walk's next folder (usually a sibling or a cousin of the last
// one) opens with one or two calls.
#pragma once
#include <cstddef>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/fs/fs.hpp"

namespace qv::fsio {

class FolderChain {
public:
    // The root is opened as given: a link there is followed, since it is the folder the person chose.
    explicit FolderChain(const std::string& root);
    // A chain from a root already open; the descriptor becomes the chain's.
    explicit FolderChain(UniqueFd root);

    // A new descriptor of the folder that `names` lead to from the root (no names: the root itself).
    // Each name must be one real folder: a link fails with ELOOP or ENOTDIR (by where it is met), anything
    // else that is no folder with ENOTDIR, and an empty name, ".", ".." or a name holding "/" with ENOENT, since a
    // listing never gives one. Otherwise the system's error number.
    std::expected<UniqueFd, int> open(std::span<const std::string_view> names);

    // Opens one name at a time from now on, as on a system without openat2 (for tests).
    void open_one_name_at_a_time() { system_walks_ = false; }

    // Folders held open at most, from the root down; a deeper folder's parents are opened for the call.
    static constexpr std::size_t kMaxHeld = 32;

private:
    std::expected<UniqueFd, int> open_by_names(std::span<const std::string_view> names);

    struct Held {
        std::string name;
        UniqueFd fd;
    };
    UniqueFd root_;
    int root_error_ = 0;
    bool system_walks_ = true;  // until openat2 turns out to be missing
    std::string path_;          // the names joined, for openat2
    std::vector<Held> held_;    // the root's child on the way to the last folder opened, and down from it
};

// The names of a relative path (components joined by "/"), as views into it; the empty text has none.
std::vector<std::string_view> relative_names(std::string_view rel);

// Opens `name` in the folder open at `parent_fd` as a folder, without following a link.
std::expected<UniqueFd, int> open_child_folder(int parent_fd, std::string_view name);

}  // namespace qv::fsio

// core/fs/path_walk.hpp — an absolute path walked from the root folder one name at a time, each folder
// opened from the descriptor of the one above it without following a link: a link met on the way is read
// and its target walked the same way, by this code, so every name the walk takes (as given or as a link
// gives it) and every folder it enters is handed to the caller's judge before the walk goes on. What the
// walk ends with is the descriptor of the folder that holds the last name, so a file made, renamed or
// opened relative to it lands in the folder that was judged, whatever is swapped for a link meanwhile.
#pragma once
#include <sys/stat.h>

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/fs/fs.hpp"

namespace qv::fsio {

// A refusal of the judge's, in its own words; none lets the walk go on.
using WalkVerdict = std::optional<std::string>;

struct WalkJudge {
    // Whether the walk may take `name` in the folder at `folder_path` (links resolved). "." and ".." are
    // never handed over. Asked before the name is looked at, and asked for the names after a folder that
    // is missing or cannot be entered too, so a refusal of the whole path comes before what the system says.
    std::function<WalkVerdict(std::string_view folder_path, std::string_view name)> name;
    // Whether the walk may enter the folder open with attributes `folder`, at `path` (links resolved).
    std::function<WalkVerdict(const struct stat& folder, std::string_view path)> folder;
};

// A missing folder on the way: an error (ENOENT), or made (and judged as it is entered).
enum class MissingFolders { Fail, Create };

struct WalkedPath {
    UniqueFd folder;          // the folder that holds `name`, open
    std::string folder_path;  // its path, links resolved
    std::string name;         // the last name; empty when the path ends in a folder ("/", "..", a trailing "/")
    // What `name` is there, as the walk last saw it: never a link (a link there is walked to its target);
    // none when nothing is there.
    std::optional<struct stat> entry;

    // folder_path joined with name.
    std::string path() const;
};

struct WalkFailure {
    std::optional<std::string> refusal;  // the judge's
    int error_number = 0;                // else what the system said
    std::string folder;                  // a folder that could not be made (MissingFolders::Create); else empty
};

// Links followed on one walk at most, as the system's own limit.
inline constexpr int kMaxWalkLinks = 40;

// Walks the absolute path `path`. A relative path fails with EINVAL, more than kMaxWalkLinks links with
// ELOOP, a folder on the way that is something else with ENOTDIR.
std::expected<WalkedPath, WalkFailure> walk_path(std::string_view path, const WalkJudge& judge,
                                                 MissingFolders folders = MissingFolders::Fail);

}  // namespace qv::fsio

/*
 * Opens folders below a root descriptor, refusing links and unfit names on the way. An open checks
 * the names, then hands the joined path to openat2; where that call is missing, forbidden or given
 * too long a path, the folders are opened one by one. That walk keeps parent descriptors between
 * calls, so the next open reuses the part of the path it shares.
 */
#include "core/fs/folder_chain.hpp"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <utility>

namespace qv::fsio {

namespace {

// O_NOFOLLOW guards only the last component of a path, so a call relying on it alone must pass a
// single name.
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// What a folder listing can give: anything else could step out of the folder ("..") or name another one.
bool is_plain_name(std::string_view name) {
    // A NUL would end the name early at c_str() and open a different folder.
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

}  // namespace

std::vector<std::string_view> relative_names(std::string_view rel) {
    std::vector<std::string_view> names;
    for (std::size_t start = 0; start < rel.size();) {
        // The last name has no "/" after it, so min turns npos into the end of the text. "a//b"
        // gives an empty middle name, which open refuses.
        const std::size_t end = std::min(rel.find('/', start), rel.size());
        names.push_back(rel.substr(start, end - start));
        start = end + 1;
    }
    return names;
}

std::expected<UniqueFd, int> open_child_folder(int parent_fd, std::string_view name) {
    if (!is_plain_name(name)) return std::unexpected(ENOENT);
    const std::string spelled(name);
    UniqueFd fd(::openat(parent_fd, spelled.c_str(), kFolderFlags));
    if (!fd) return std::unexpected(errno);
    return fd;
}

FolderChain::FolderChain(const std::string& root) : root_(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    if (!root_) root_error_ = errno;
}

FolderChain::FolderChain(UniqueFd root) : root_(std::move(root)) {
    if (!root_) root_error_ = EBADF;
}

std::expected<UniqueFd, int> FolderChain::open(std::span<const std::string_view> names) {
    if (!root_) return std::unexpected(root_error_);
    if (names.empty()) {
        // A duplicate, so the caller may close it while the chain keeps its root.
        UniqueFd again(::fcntl(root_.get(), F_DUPFD_CLOEXEC, 0));
        if (!again) return std::unexpected(errno);
        return again;
    }
    if (!std::all_of(names.begin(), names.end(), is_plain_name)) return std::unexpected(ENOENT);
    if (system_walks_) {
        path_.clear();
        for (const std::string_view name : names) {
            if (!path_.empty()) path_ += '/';
            path_.append(name);
        }
        // PATH_MAX counts the ending NUL. A longer path is walked by name for this call only;
        // openat2 stays in use.
        if (path_.size() < PATH_MAX) {
            open_how how{};
            how.flags = kFolderFlags;
            how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
            UniqueFd fd(static_cast<int>(::syscall(SYS_openat2, root_.get(), path_.c_str(), &how, sizeof how)));
            if (fd) return fd;
            if (errno != ENOSYS && errno != EPERM) return std::unexpected(errno);
            system_walks_ = false;  // an older system, or one that forbids the call
        }
    }
    return open_by_names(names);
}

std::expected<UniqueFd, int> FolderChain::open_by_names(std::span<const std::string_view> names) {
    // Keep the held folders that are on the way; the parents below them are opened now.
    const std::span<const std::string_view> parents = names.first(names.size() - 1);
    std::size_t kept = 0;
    // With a, b and c held, opening a/b/d/e keeps a and b, closes c, then opens and holds d.
    while (kept < held_.size() && kept < parents.size() && held_[kept].name == parents[kept])
        ++kept;
    held_.resize(kept);
    int at = kept == 0 ? root_.get() : held_.back().fd.get();
    UniqueFd deeper;  // past kMaxHeld: the last parent opened, held only for this call
    for (std::size_t i = kept; i < parents.size(); ++i) {
        auto next = open_child_folder(at, parents[i]);
        if (!next) return std::unexpected(next.error());
        if (held_.size() < kMaxHeld) {
            held_.push_back({std::string(parents[i]), std::move(*next)});
            at = held_.back().fd.get();
        } else {
            // The assignment closes the previous deeper folder, which is no longer needed once its
            // child is open.
            deeper = std::move(*next);
            at = deeper.get();
        }
    }
    // The target goes to the caller and is not held; only its parents are.
    return open_child_folder(at, names.back());
}

}  // namespace qv::fsio

#include "files/file_tree.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <vector>

#include "core/fs/fs.hpp"
#include "core/fs/path_text.hpp"
#include "core/os_error.hpp"
#include "files/path_parts.hpp"

namespace qv::files {

namespace text {
std::string not_a_regular_file(std::string_view item) {
    return std::string(item) + " is not a regular file";
}
}  // namespace text

namespace {

using fsio::UniqueFd;

// A tree deeper than this has paths longer than the system allows, so it is refused with that error;
// the walks below hold one descriptor and one stack frame per level.
constexpr int kMaxDepth = PATH_MAX / 2;

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

std::unexpected<std::string> system_error(int error_number) {
    return fail(os_error_text(error_number));
}

// --- removal -------------------------------------------------------------------------------------------

// Whose tree is removed: the user's, as it stands, or a copy this program made and owns, whose folders
// may carry the read-only modes of the folders they copy and are made writable first.
enum class Tree { AsFound, OwnCopy };

int remove_folder_at(int parent_fd, const char* name, int depth, Tree tree);

// An entry inside a tree: anything but a folder goes by itself.
int remove_entry_at(int parent_fd, const fsio::FolderEntry& entry, int depth, Tree tree) {
    if (entry.type == DT_DIR) return remove_folder_at(parent_fd, entry.name.c_str(), depth, tree);
    if (::unlinkat(parent_fd, entry.name.c_str(), 0) == 0) return 0;
    // A folder put there since the listing is removed as one.
    if (errno == EISDIR) return remove_folder_at(parent_fd, entry.name.c_str(), depth, tree);
    return errno;
}

// The folder `name` in `parent_fd`, opened to be emptied.
UniqueFd open_to_empty(int parent_fd, const char* name, Tree tree) {
    UniqueFd folder(::openat(parent_fd, name, kFolderFlags));
    if (tree == Tree::AsFound) return folder;
    // A copied folder that may not be read is opened once its mode lets it be.
    if (!folder && errno == EACCES && ::fchmodat(parent_fd, name, S_IRWXU, AT_SYMLINK_NOFOLLOW) == 0)
        folder = UniqueFd(::openat(parent_fd, name, kFolderFlags));
    if (folder && ::fchmod(folder.get(), S_IRWXU) != 0) return UniqueFd();
    return folder;
}

int remove_folder_at(int parent_fd, const char* name, int depth, Tree tree) {
    if (depth > kMaxDepth) return ENAMETOOLONG;
    UniqueFd folder = open_to_empty(parent_fd, name, tree);
    if (!folder) {
        // Swapped for a link or a file since it was seen: that goes by itself, never followed.
        if (errno == ENOTDIR || errno == ELOOP) return ::unlinkat(parent_fd, name, 0) == 0 ? 0 : errno;
        return errno;
    }
    std::vector<fsio::FolderEntry> entries;
    if (const int error_number = fsio::list_folder(folder.get(), entries); error_number != 0) return error_number;
    for (const auto& entry : entries) {
        const int error_number = remove_entry_at(folder.get(), entry, depth + 1, tree);
        // Something else removed it meanwhile: it is gone, as asked.
        if (error_number != 0 && error_number != ENOENT) return error_number;
    }
    folder.close();
    return ::unlinkat(parent_fd, name, AT_REMOVEDIR) == 0 ? 0 : errno;
}

Status remove_top(const std::string& path, bool folder_asked) {
    const auto place = parent_and_name(path);
    if (!place) return system_error(EINVAL);
    UniqueFd parent(::open(place->parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!parent) return system_error(errno);
    struct stat st {};
    if (::fstatat(parent.get(), place->name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return system_error(errno);
    if (!S_ISDIR(st.st_mode)) {
        if (folder_asked && !S_ISLNK(st.st_mode)) return system_error(ENOTDIR);
        if (::unlinkat(parent.get(), place->name.c_str(), 0) != 0) return system_error(errno);
        return {};
    }
    if (const int error_number = remove_folder_at(parent.get(), place->name.c_str(), 0, Tree::AsFound);
        error_number != 0) {
        return system_error(error_number);
    }
    return {};
}

// --- copying -------------------------------------------------------------------------------------------

// The bytes of `in` into `out`: a clone where the file system shares blocks, else a copy in the kernel,
// else through a buffer.
int copy_bytes(int in, int out) {
    if (::ioctl(out, FICLONE, in) == 0) return 0;
    for (;;) {
        const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, std::size_t{1} << 30, 0);
        if (n > 0) continue;
        if (n == 0) return 0;
        if (errno == EINTR) continue;
        if (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP) break;
        return errno;
    }
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n == 0) return 0;
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        for (ssize_t done = 0; done < n;) {
            const ssize_t written = ::write(out, buffer + done, static_cast<std::size_t>(n - done));
            if (written < 0) {
                if (errno == EINTR) continue;
                return errno;
            }
            done += written;
        }
    }
}

// One regular file into a new one. `follow` only for the top item, whose link the copy goes through.
Status copy_file_at(int src_dir, const char* src_name, bool follow, int dst_dir, const char* dst_name,
                    std::string_view label) {
    // The type is checked before anything is opened: a FIFO would block the copy, a device may act on open.
    struct stat st {};
    if (::fstatat(src_dir, src_name, &st, follow ? 0 : AT_SYMLINK_NOFOLLOW) != 0) return system_error(errno);
    if (!S_ISREG(st.st_mode)) return fail(text::not_a_regular_file(label));
    UniqueFd in(::openat(src_dir, src_name, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | (follow ? 0 : O_NOFOLLOW)));
    if (!in) return system_error(errno);
    if (::fstat(in.get(), &st) != 0) return system_error(errno);
    if (!S_ISREG(st.st_mode)) return fail(text::not_a_regular_file(label));

    UniqueFd out(::openat(dst_dir, dst_name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!out) return system_error(errno);
    int error_number = copy_bytes(in.get(), out.get());
    if (error_number == 0 && ::fchmod(out.get(), st.st_mode & 0777) != 0) error_number = errno;
    if (const int closed = out.close(); error_number == 0) error_number = closed;
    if (error_number != 0) {
        // A half-written file is no copy; it was made here (O_EXCL), so it goes.
        ::unlinkat(dst_dir, dst_name, 0);
        return system_error(error_number);
    }
    return {};
}

Status copy_folder_at(int src_fd, mode_t mode, int dst_parent, const char* name, const std::string& label, int depth);

Status copy_link_at(int src_dir, const char* name, int dst_dir) {
    std::string target(PATH_MAX, '\0');
    const ssize_t n = ::readlinkat(src_dir, name, target.data(), target.size());
    if (n < 0) return system_error(errno);
    if (static_cast<std::size_t>(n) >= target.size()) return system_error(ENAMETOOLONG);
    target.resize(static_cast<std::size_t>(n));
    if (::symlinkat(target.c_str(), dst_dir, name) != 0) return system_error(errno);
    return {};
}

Status copy_children(int src_fd, int dst_fd, const std::string& label, int depth) {
    std::vector<fsio::FolderEntry> entries;
    if (const int error_number = fsio::list_folder(src_fd, entries); error_number != 0) {
        return system_error(error_number);
    }
    for (const auto& entry : entries) {
        const std::string child_label = label + "/" + fsio::shown_path(entry.name);
        const char* name = entry.name.c_str();
        Status copied;
        switch (entry.type) {
            case DT_DIR: {
                UniqueFd sub(::openat(src_fd, name, kFolderFlags));
                struct stat st {};
                if (!sub || ::fstat(sub.get(), &st) != 0) return system_error(errno);
                copied = copy_folder_at(sub.get(), st.st_mode, dst_fd, name, child_label, depth + 1);
                break;
            }
            case DT_LNK:
                copied = copy_link_at(src_fd, name, dst_fd);
                break;
            case DT_REG:
                copied = copy_file_at(src_fd, name, false, dst_fd, name, child_label);
                break;
            default:
                copied = fail(text::not_a_regular_file(child_label));
        }
        if (!copied) return copied;
    }
    return {};
}

// Fills the folder `name` just made in `dst_parent` (private, 0700) from `src_fd`; its own mode comes last.
Status fill_folder_at(int src_fd, mode_t mode, int dst_parent, const char* name, const std::string& label, int depth) {
    UniqueFd dst(::openat(dst_parent, name, kFolderFlags));
    if (!dst) return system_error(errno);
    Status copied = copy_children(src_fd, dst.get(), label, depth);
    if (copied && ::fchmod(dst.get(), mode & 0777) != 0) return system_error(errno);
    return copied;
}

Status copy_folder_at(int src_fd, mode_t mode, int dst_parent, const char* name, const std::string& label, int depth) {
    if (depth > kMaxDepth) return system_error(ENAMETOOLONG);
    // Private until filled, so nobody writes into it meanwhile and a read-only source folder still takes
    // its contents.
    if (::mkdirat(dst_parent, name, 0700) != 0) return system_error(errno);
    return fill_folder_at(src_fd, mode, dst_parent, name, label, depth);
}

}  // namespace

Status remove_tree(const std::string& path) {
    return remove_top(path, true);
}

Status remove_item(const std::string& path) {
    return remove_top(path, false);
}

std::expected<void, CopyFailure> copy_into_folder(const std::string& source, const std::string& target) {
    const auto failure = [](std::string text) { return std::unexpected(CopyFailure{std::move(text), false}); };
    const auto from = parent_and_name(source);
    const auto to = parent_and_name(target);
    if (!from || !to) return failure(os_error_text(EINVAL));
    const std::string label = fsio::shown_path(from->name);

    struct stat st {};
    if (::stat(source.c_str(), &st) != 0) return failure(os_error_text(errno));
    if (!S_ISDIR(st.st_mode)) {
        // A file that fails part-way is removed where it is written.
        if (auto copied = copy_file_at(AT_FDCWD, source.c_str(), true, AT_FDCWD, target.c_str(), label); !copied)
            return failure(std::move(copied.error()));
        return {};
    }
    UniqueFd src(::open(source.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!src || ::fstat(src.get(), &st) != 0) return failure(os_error_text(errno));
    UniqueFd dst_parent(::open(to->parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dst_parent) return failure(os_error_text(errno));
    if (::mkdirat(dst_parent.get(), to->name.c_str(), 0700) != 0) return failure(os_error_text(errno));
    Status filled = fill_folder_at(src.get(), st.st_mode, dst_parent.get(), to->name.c_str(), label, 0);
    if (filled) return {};
    // A copy that failed part-way is no copy: the folder made above goes with everything in it.
    const bool left_behind = remove_folder_at(dst_parent.get(), to->name.c_str(), 0, Tree::OwnCopy) != 0;
    return std::unexpected(CopyFailure{std::move(filled.error()), left_behind});
}

}  // namespace qv::files

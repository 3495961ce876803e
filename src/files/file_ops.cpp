/*
 * Carries out the explorer's changes to single paths and reports failures as text. Every command
 * first turns down a path holding a NUL, because a system call would stop at that byte and act on
 * a shorter path. Creating and renaming then look for an item at the target, which gives the
 * readable message; the system call that follows refuses an existing target by itself, covering
 * whatever appears in between. The public create_file and rename_path run the `race` versions with
 * an empty step.
 */
#include "files/file_ops.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "core/fs/fs.hpp"
#include "core/os_error.hpp"
#include "files/file_tree.hpp"
#include "files/path_parts.hpp"
#include "platform/opener.hpp"

namespace qv::files {

namespace {

// Anything at `path`, links followed: a dangling link or an item the user may not look at counts as
// free, and the change that follows then fails on it with its own error.
bool exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

std::unexpected<std::string> system_error(int error_number) {
    return fail(os_error_text(error_number));
}

}  // namespace

namespace race {

Status create_file(const std::string& path, const std::function<void()>& after_check) {
    if (holds_nul(path)) return system_error(EINVAL);
    if (exists(path)) return fail(text::kAlreadyExists);
    after_check();
    // O_EXCL fails with EEXIST even on a dangling link, which exists() counts as free.
    fsio::UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (!fd) return system_error(errno);
    if (const int error_number = fd.close(); error_number != 0) return system_error(error_number);
    return {};
}

Status rename_path(const std::string& from, const std::string& to, const std::function<void()>& after_check) {
    if (holds_nul(from) || holds_nul(to)) return system_error(EINVAL);
    // Renaming an existing item to its own path also ends here, since the target is then the item
    // itself.
    if (exists(to)) return fail(text::kAlreadyExists);
    after_check();
    if (const int error_number = fsio::rename_without_replacing(from, to); error_number != 0) {
        return system_error(error_number);
    }
    return {};
}

}  // namespace race

Status create_dir(const std::string& path) {
    if (holds_nul(path)) return system_error(EINVAL);
    if (exists(path)) return fail(text::kAlreadyExists);
    if (::mkdir(path.c_str(), 0777) != 0) return system_error(errno);
    return {};
}

Status create_file(const std::string& path) {
    return race::create_file(path, [] {});
}

Status rename_path(const std::string& from, const std::string& to) {
    return race::rename_path(from, to, [] {});
}

Status delete_path(const std::string& path, bool is_dir) {
    if (holds_nul(path)) return system_error(EINVAL);
    if (is_dir) return remove_tree(path);
    if (::unlink(path.c_str()) != 0) return system_error(errno);
    return {};
}

void reveal_in_folder(Completion<void> done, const std::string& path) {
    if (holds_nul(path)) return done(system_error(EINVAL));
    struct stat st {};
    // lstat, unlike exists(), finds a dangling link, so the link itself can still be shown.
    if (::lstat(path.c_str(), &st) != 0) return done(system_error(errno));
    platform::reveal_item(path, [done](const Status& shown) { done(shown); });
}

}  // namespace qv::files

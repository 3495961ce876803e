#include "core/store/file_store.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <optional>

#include "core/fs/fs.hpp"
#include "core/log/log.hpp"
#include "core/os_error.hpp"
#include "core/unicode/utf8.hpp"
#include "core/uuid/uuid.hpp"

namespace qv::store {

namespace {

constexpr mode_t kPrivateDir = 0700;
constexpr mode_t kPrivateFile = 0600;

// The data directory itself is tightened to 0700 even when something else created it.
Result<path> data_dir_created(const DataDir& dir, std::string_view create_failed_prefix) {
    auto base = dir.resolve();
    if (!base) return fail(std::string(text::kResolveFailed) + base.error());
    if (Status made = make_private_dirs(*base); !made) {
        return fail(std::string(create_failed_prefix) + made.error());
    }
    struct stat st {};
    if (::stat(base->c_str(), &st) == 0 && (st.st_mode & 077) != 0) ::chmod(base->c_str(), kPrivateDir);
    return *base;
}

// 0, or the error number of the write that failed.
int write_all(int fd, std::string_view bytes) {
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return 0;
}

void sync_folder(const path& folder) {
    const fsio::UniqueFd fd(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd) ::fsync(fd.get());  // the rename is done either way; a failed sync only weakens durability
}

// What a replacing file takes over: private, the replaced file's mode and group, or the usual mode for
// a new file.
struct Taken {
    mode_t mode;
    std::optional<gid_t> group;
};
Taken taken_over(const path& target, FileMode mode) {
    if (mode == FileMode::Private) return {kPrivateFile, std::nullopt};
    struct stat st {};
    if (::stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return {st.st_mode & 07777, st.st_gid};
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return {0666 & ~mask, std::nullopt};
}

}  // namespace

Status make_private_dirs(const path& folder) {
    std::error_code ec;
    if (std::filesystem::is_directory(folder, ec)) return {};
    if (::mkdir(folder.c_str(), kPrivateDir) == 0) return {};
    int error = errno;
    if (error == ENOENT && folder.has_parent_path() && folder.parent_path() != folder) {
        if (Status parent = make_private_dirs(folder.parent_path()); !parent) return parent;
        if (::mkdir(folder.c_str(), kPrivateDir) == 0) return {};
        error = errno;
    }
    // Made by someone else meanwhile is fine; a file in the folder's place is not.
    if (std::filesystem::is_directory(folder, ec)) return {};
    return fail(os_error_text(error));
}

Result<path> store_file_path(const DataDir& dir, std::string_view name) {
    auto base = data_dir_created(dir, text::kCreateDataDirFailed);
    if (!base) return base;
    return *base / name;
}

Result<path> store_dir_path(const DataDir& dir, std::string_view folder, std::string_view name) {
    auto base = dir.resolve();
    if (!base) return fail(std::string(text::kResolveFailed) + base.error());
    const path sub = *base / folder;
    if (Status made = make_private_dirs(sub); !made) {
        return fail(std::string(text::kCreateFailed) + sub.string() + ": " + made.error());
    }
    return sub / name;
}

path temp_file_path(const path& target) {
    if (!target.has_filename()) return target / "store.tmp";
    path tmp = target;
    tmp += ".tmp";
    return tmp;
}

namespace {

// Opens the temporary file beside `target`. A store file uses "<name>.tmp", replacing one left by an
// interrupted run (never written through: it could be a link). A file the user chose gets a fresh name,
// so a file of the user's that happens to be called "<name>.tmp" is never touched.
int open_temporary(const path& target, FileMode mode, mode_t file_mode, path& tmp) {
    constexpr int kFlags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    if (mode == FileMode::Private) {
        tmp = temp_file_path(target);
        if (::unlink(tmp.c_str()) != 0 && errno != ENOENT && errno != EISDIR) return -1;
        return ::open(tmp.c_str(), kFlags, file_mode);
    }
    for (int attempt = 0; attempt < 16; ++attempt) {
        tmp = temp_file_path(target);
        tmp += "-" + uuid::simple(uuid::new_v4()).substr(0, 12);
        const int fd = ::open(tmp.c_str(), kFlags, file_mode);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

}  // namespace

std::string WriteError::system_text() const {
    return os_error_text(error_number);
}

std::string WriteError::text() const {
    const std::string_view opening = stage == Stage::Write ? text::kWriteFailed : text::kReplaceFailed;
    return std::string(opening) + file.string() + ": " + system_text();
}

WriteStatus write_file_atomic(const path& target, std::string_view bytes, FileMode mode) {
    path tmp;
    auto write_failed = [&](int error_number) {
        ::unlink(tmp.c_str());
        return std::unexpected(WriteError{WriteError::Stage::Write, tmp, error_number});
    };

    const Taken taken = taken_over(target, mode);
    fsio::UniqueFd fd(open_temporary(target, mode, taken.mode, tmp));
    if (!fd) return std::unexpected(WriteError{WriteError::Stage::Write, tmp, errno});
    if (mode == FileMode::Private) ::fchmod(fd.get(), kPrivateFile);
    if (taken.group) {
        // Only a group the user belongs to can be given (a failure leaves the user's). The mode is set
        // after it, whole: the umask and a change of group must not alter it.
        (void)::fchown(fd.get(), static_cast<uid_t>(-1), *taken.group);
        ::fchmod(fd.get(), taken.mode);
    }
    if (const int error_number = write_all(fd.get(), bytes); error_number != 0) return write_failed(error_number);
    if (::fsync(fd.get()) != 0) return write_failed(errno);
    if (const int error_number = fd.close(); error_number != 0) return write_failed(error_number);

    if (::rename(tmp.c_str(), target.c_str()) != 0) {
        const int error_number = errno;
        ::unlink(tmp.c_str());
        return std::unexpected(WriteError{WriteError::Stage::Replace, target, error_number});
    }
    sync_folder(target.parent_path());
    return {};
}

StoreText read_store_text(const path& file) {
    StoreText out;
    // The path's own attributes: a link there is something, never what it points to.
    struct stat st {};
    if (::lstat(file.c_str(), &st) != 0) return out;  // anything the attributes cannot tell counts as missing

    auto failed = [&](const std::string& why) {
        out.state = StoreText::State::Failed;
        out.message = std::string(text::kReadFailed) + file.string() + ": " + why;
        return out;
    };
    auto bytes = fsio::read_regular_file(file.string(), fsio::kNoCap, fsio::Links::Refuse);
    if (!bytes) {
        // A FIFO planted at the path is never opened, so it cannot hang the program; a link is never
        // followed, so no other file's content is read as the store's (nor kept as its ".bad" copy).
        if (bytes.error().kind == fsio::ReadError::Kind::NotRegular) return failed("not a regular file");
        return failed(os_error_text(bytes.error().error_number));
    }
    out.text = std::move(*bytes);
    if (!unicode::is_valid_utf8(out.text)) return failed("stream did not contain valid UTF-8");
    out.state = StoreText::State::Read;
    return out;
}

void report_unreadable(const std::string& message) {
    log::line("store", "{}{}", message, text::kUsingDefaults);
}

void keep_unreadable(const path& file, std::string_view bytes) {
    if (bytes.empty()) return;
    path bad = file;
    bad += ".bad";
    StoreText kept = read_store_text(bad);
    if (kept.state != StoreText::State::Missing && kept.text == bytes) return;
    if (WriteStatus copied = write_file_atomic(bad, bytes, FileMode::Private); !copied) {
        log::line("store", "Replacing the unreadable {}; its old content could not be kept: {}", file.string(),
                  copied.error().text());
        return;
    }
    log::line("store", "Replacing the unreadable {}; its old content is kept as {}", file.string(), bad.string());
}

std::unique_lock<std::mutex> lock_store_file(const path& file) {
    static std::mutex table_mutex;
    static std::map<std::string, std::mutex> locks;  // one per file; the few store files stay for the run
    std::mutex* lock = nullptr;
    {
        std::lock_guard guard(table_mutex);
        lock = &locks[std::filesystem::absolute(file).lexically_normal().string()];
    }
    return std::unique_lock(*lock);
}

}  // namespace qv::store

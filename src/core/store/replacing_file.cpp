#include "core/store/replacing_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <utility>

#include "core/os_error.hpp"
#include "core/store/file_store.hpp"
#include "core/uuid/uuid.hpp"

namespace qv::store {

namespace {

constexpr mode_t kPrivateFile = 0600;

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

path temp_file_path(const path& target) {
    if (!target.has_filename()) return target / "store.tmp";
    path tmp = target;
    tmp += ".tmp";
    return tmp;
}

std::string WriteError::system_text() const {
    return os_error_text(error_number);
}

std::string WriteError::text() const {
    const std::string_view opening = stage == Stage::Write ? text::kWriteFailed : text::kReplaceFailed;
    return std::string(opening) + file.string() + ": " + system_text();
}

std::expected<ReplacingFile, WriteError> ReplacingFile::create(const path& target, FileMode mode) {
    path tmp;
    // Private until it is whole; the mode it takes over is given at the commit.
    fsio::UniqueFd fd(open_temporary(target, mode, kPrivateFile, tmp));
    if (!fd) return std::unexpected(WriteError{WriteError::Stage::Write, tmp, errno});
    ::fchmod(fd.get(), kPrivateFile);  // whatever the umask made of it
    return ReplacingFile(target, std::move(tmp), std::move(fd), mode);
}

ReplacingFile::ReplacingFile(path target, path temp, fsio::UniqueFd fd, FileMode mode)
    : target_(std::move(target)), temp_(std::move(temp)), fd_(std::move(fd)), mode_(mode) {}

ReplacingFile::ReplacingFile(ReplacingFile&& other) noexcept
    : target_(std::move(other.target_)),
      temp_(std::exchange(other.temp_, path())),
      fd_(std::move(other.fd_)),
      mode_(other.mode_) {}

ReplacingFile::~ReplacingFile() {
    fd_.close();
    if (!temp_.empty()) ::unlink(temp_.c_str());
}

WriteStatus ReplacingFile::failed(WriteError::Stage stage, int error_number) {
    fd_.close();
    ::unlink(temp_.c_str());
    WriteError error{stage, stage == WriteError::Stage::Write ? temp_ : target_, error_number};
    temp_.clear();
    return std::unexpected(std::move(error));
}

WriteStatus ReplacingFile::commit(struct stat* written) {
    // Read now, so a change of the target's mode while the file was written is taken over too.
    const Taken taken = taken_over(target_, mode_);
    if (taken.group) {
        // Only a group the user belongs to can be given (a failure leaves the user's). The mode is set
        // after it, whole: a change of group must not alter it.
        (void)::fchown(fd_.get(), static_cast<uid_t>(-1), *taken.group);
    }
    ::fchmod(fd_.get(), taken.mode);
    if (::fsync(fd_.get()) != 0) return failed(WriteError::Stage::Write, errno);
    if (written != nullptr && ::fstat(fd_.get(), written) != 0) return failed(WriteError::Stage::Write, errno);
    if (const int error_number = fd_.close(); error_number != 0) return failed(WriteError::Stage::Write, error_number);
    if (::rename(temp_.c_str(), target_.c_str()) != 0) return failed(WriteError::Stage::Replace, errno);
    temp_.clear();
    sync_folder(target_.parent_path());
    return {};
}

}  // namespace qv::store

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
constexpr mode_t kReadWriteBits = 0666;

void sync_folder(int folder) {
    ::fsync(folder);  // the rename is done either way; a failed sync only weakens durability
}

// What a replacing file takes over: private, the replaced file's mode and group (without execute and
// set-id bits for an assistant's file), or the usual mode for a new file.
struct Taken {
    mode_t mode;
    std::optional<gid_t> group;
};
Taken taken_over(int folder, const std::string& name, FileMode mode) {
    if (mode == FileMode::Private) return {kPrivateFile, std::nullopt};
    const bool no_execute = mode == FileMode::KeepWithoutExecute;
    struct stat st {};
    if (::fstatat(folder, name.c_str(), &st, no_execute ? AT_SYMLINK_NOFOLLOW : 0) == 0 && S_ISREG(st.st_mode))
        return {st.st_mode & (no_execute ? kReadWriteBits : 07777), st.st_gid};
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return {kReadWriteBits & ~mask, std::nullopt};
}

std::string with_fresh_suffix(const std::string& base) {
    return base + "-" + uuid::simple(uuid::new_v4()).substr(0, 12);
}

// Opens the temporary file in `folder`. A store file uses "<name>.tmp", replacing one left by an
// interrupted run (never written through: it could be a link). A file the user chose gets a fresh name,
// so a file of the user's that happens to be called "<name>.tmp" is never touched.
int open_temporary(int folder, const std::string& base, FileMode mode, std::string& name) {
    constexpr int kFlags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    if (mode == FileMode::Private) {
        name = base;
        if (::unlinkat(folder, name.c_str(), 0) != 0 && errno != ENOENT && errno != EISDIR) return -1;
        return ::openat(folder, name.c_str(), kFlags, kPrivateFile);
    }
    for (int attempt = 0; attempt < 16; ++attempt) {
        name = with_fresh_suffix(base);
        const int fd = ::openat(folder, name.c_str(), kFlags, kPrivateFile);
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
    const path temp = temp_file_path(target);
    Place place{fsio::UniqueFd(), target.has_filename() ? target.filename().string() : ".", temp.filename().string(),
                target, temp.parent_path()};
    place.folder = fsio::UniqueFd(
        ::open(place.folder_path.empty() ? "." : place.folder_path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!place.folder) {
        const int error_number = errno;
        return std::unexpected(WriteError{
            WriteError::Stage::Write, mode == FileMode::Private ? temp : path(with_fresh_suffix(temp)), error_number});
    }
    return open_in(std::move(place), mode);
}

std::expected<ReplacingFile, WriteError> ReplacingFile::create_in(fsio::UniqueFd folder, const std::string& name,
                                                                  const path& shown, FileMode mode) {
    return open_in(Place{std::move(folder), name, name + ".tmp", shown, shown.parent_path()}, mode);
}

std::expected<ReplacingFile, WriteError> ReplacingFile::open_in(Place place, FileMode mode) {
    std::string temp_name;
    // Private until it is whole; the mode it takes over is given at the commit.
    fsio::UniqueFd fd(open_temporary(place.folder.get(), place.temp_base, mode, temp_name));
    if (!fd) return std::unexpected(WriteError{WriteError::Stage::Write, place.folder_path / temp_name, errno});
    ::fchmod(fd.get(), kPrivateFile);  // whatever the umask made of it
    return ReplacingFile(std::move(place), std::move(temp_name), std::move(fd), mode);
}

ReplacingFile::ReplacingFile(Place place, std::string temp_name, fsio::UniqueFd fd, FileMode mode)
    : folder_(std::move(place.folder)),
      target_name_(std::move(place.target_name)),
      temp_name_(std::move(temp_name)),
      target_(std::move(place.target)),
      temp_(place.folder_path / temp_name_),
      fd_(std::move(fd)),
      mode_(mode) {}

ReplacingFile::ReplacingFile(ReplacingFile&& other) noexcept
    : folder_(std::move(other.folder_)),
      target_name_(std::move(other.target_name_)),
      temp_name_(std::exchange(other.temp_name_, std::string())),
      target_(std::move(other.target_)),
      temp_(std::move(other.temp_)),
      fd_(std::move(other.fd_)),
      mode_(other.mode_) {}

ReplacingFile::~ReplacingFile() {
    fd_.close();
    if (!temp_name_.empty()) ::unlinkat(folder_.get(), temp_name_.c_str(), 0);
}

WriteStatus ReplacingFile::failed(WriteError::Stage stage, int error_number) {
    fd_.close();
    ::unlinkat(folder_.get(), temp_name_.c_str(), 0);
    temp_name_.clear();
    return std::unexpected(WriteError{stage, stage == WriteError::Stage::Write ? temp_ : target_, error_number});
}

WriteStatus ReplacingFile::commit(struct stat* written) {
    // Read now, so a change of the target's mode while the file was written is taken over too.
    const Taken taken = taken_over(folder_.get(), target_name_, mode_);
    if (taken.group) {
        // Only a group the user belongs to can be given (a failure leaves the user's). The mode is set
        // after it, whole: a change of group must not alter it.
        (void)::fchown(fd_.get(), static_cast<uid_t>(-1), *taken.group);
    }
    ::fchmod(fd_.get(), taken.mode);
    if (::fsync(fd_.get()) != 0) return failed(WriteError::Stage::Write, errno);
    if (written != nullptr && ::fstat(fd_.get(), written) != 0) return failed(WriteError::Stage::Write, errno);
    if (const int error_number = fd_.close(); error_number != 0) return failed(WriteError::Stage::Write, error_number);
    if (::renameat(folder_.get(), temp_name_.c_str(), folder_.get(), target_name_.c_str()) != 0)
        return failed(WriteError::Stage::Replace, errno);
    temp_name_.clear();
    sync_folder(folder_.get());
    return {};
}

}  // namespace qv::store

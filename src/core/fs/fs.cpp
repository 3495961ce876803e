#include "core/fs/fs.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>  // renameat2
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

namespace qv::fsio {

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
        close();
        fd_ = other.release();
    }
    return *this;
}

UniqueFd::~UniqueFd() {
    close();
}

int UniqueFd::release() noexcept {
    return std::exchange(fd_, -1);
}

int UniqueFd::close() noexcept {
    const int fd = release();
    if (fd < 0) return 0;
    // Linux frees the descriptor even when close fails, so it is never closed twice.
    return ::close(fd) == 0 ? 0 : errno;
}

namespace {

std::unexpected<ReadError> refused(ReadError::Kind kind, int error_number = 0) {
    return std::unexpected(ReadError{kind, error_number});
}

// What a file's type allows: a folder answers as the system does, anything else but a regular file is
// never read.
std::optional<std::unexpected<ReadError>> refusal_for(mode_t mode) {
    if (S_ISDIR(mode)) return refused(ReadError::Kind::System, EISDIR);
    if (!S_ISREG(mode)) return refused(ReadError::Kind::NotRegular);
    return std::nullopt;
}

struct DirCloser {
    void operator()(DIR* listing) const { ::closedir(listing); }
};

}  // namespace

int rename_without_replacing(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    // EINVAL is also a folder moved into itself; the plain rename below refuses that the same way.
    struct stat st {};
    if (::lstat(to.c_str(), &st) == 0) return EEXIST;
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

int write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return 0;
}

int read_all(int fd, std::string& out, std::uint64_t limit) {
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n == 0) return 0;
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        out.append(buf, static_cast<std::size_t>(n));
        if (out.size() > limit) return 0;
    }
}

std::expected<std::string, ReadError> read_regular_file(const std::string& path, std::uint64_t max_bytes, Links links,
                                                        struct stat* opened) {
    return read_regular_file_at(AT_FDCWD, path, max_bytes, links, opened);
}

std::expected<std::string, ReadError> read_regular_file_at(int folder_fd, const std::string& name,
                                                           std::uint64_t max_bytes, Links links, struct stat* opened) {
    // The type is checked before the file is opened, so a FIFO or a device at the path is never opened.
    const bool follow = links == Links::Follow;
    struct stat st {};
    if (::fstatat(folder_fd, name.c_str(), &st, follow ? 0 : AT_SYMLINK_NOFOLLOW) != 0) {
        return refused(ReadError::Kind::System, errno);
    }
    if (auto refusal = refusal_for(st.st_mode)) return *refusal;
    if (static_cast<std::uint64_t>(st.st_size) > max_bytes) return refused(ReadError::Kind::TooLarge);

    // Non-blocking, and checked again once open: a FIFO put at the path in between cannot hang the read,
    // and a link put there is refused by the open itself.
    UniqueFd fd(
        ::openat(folder_fd, name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | (follow ? 0 : O_NOFOLLOW)));
    if (!fd && !follow && errno == ELOOP) return refused(ReadError::Kind::NotRegular);
    if (!fd) return refused(ReadError::Kind::System, errno);
    if (::fstat(fd.get(), &st) != 0) return refused(ReadError::Kind::System, errno);
    if (auto refusal = refusal_for(st.st_mode)) return *refusal;
    if (opened != nullptr) *opened = st;

    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(static_cast<std::uint64_t>(st.st_size), max_bytes)));
    if (const int error_number = read_all(fd.get(), bytes, max_bytes); error_number != 0) {
        return refused(ReadError::Kind::System, error_number);
    }
    if (bytes.size() > max_bytes) return refused(ReadError::Kind::TooLarge);
    return bytes;
}

std::string file_stamp(const struct stat& st) {
    std::string out;
    for (const auto part : {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
                            static_cast<std::uint64_t>(st.st_size), static_cast<std::uint64_t>(st.st_mtim.tv_sec),
                            static_cast<std::uint64_t>(st.st_mtim.tv_nsec)}) {
        if (!out.empty()) out += '-';
        out += std::to_string(part);
    }
    return out;
}

bool same_version_on_any_mount(std::string_view a, std::string_view b) {
    if (a == b) return true;
    const std::size_t a_rest = a.find('-');
    const std::size_t b_rest = b.find('-');
    return a_rest != std::string_view::npos && b_rest != std::string_view::npos && a.substr(a_rest) == b.substr(b_rest);
}

std::optional<std::string> stamp_at(const std::string& path, bool* regular) {
    struct stat st {};
    const bool found = ::stat(path.c_str(), &st) == 0;
    if (regular) *regular = found && S_ISREG(st.st_mode);
    if (found) return file_stamp(st);
    if (errno == ENOENT || errno == ENOTDIR) return std::string(kNoFileStamp);
    return std::nullopt;
}

namespace {

// Hands one listed entry to `take` (not "." nor ".."), its type asked of the entry itself, without
// following a link, where the listing does not say.
void hand_over(int folder_fd, const char* name, unsigned char type,
               const std::function<void(std::string_view, unsigned char)>& take) {
    const std::string_view view = name;
    if (view == "." || view == "..") return;
    if (type == DT_UNKNOWN) {
        struct stat st {};
        if (::fstatat(folder_fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0) type = IFTODT(st.st_mode);
    }
    take(view, type);
}

}  // namespace

int each_folder_entry(int folder_fd, const std::function<void(std::string_view, unsigned char)>& take) {
    // The listing reads through its own descriptor, from the start, and closes only that one.
    const int own = ::fcntl(folder_fd, F_DUPFD_CLOEXEC, 0);
    if (own < 0) return errno;
    std::unique_ptr<DIR, DirCloser> listing(::fdopendir(own));
    if (!listing) {
        const int error_number = errno;
        ::close(own);
        return error_number;
    }
    ::rewinddir(listing.get());  // the duplicate shares the original's position
    for (;;) {
        errno = 0;  // readdir gives null both at the end and on an error; only errno tells them apart
        const dirent* entry = ::readdir(listing.get());
        if (entry == nullptr) return errno;
        hand_over(folder_fd, entry->d_name, entry->d_type, take);
    }
}

int each_entry_of_unread_folder(int folder_fd, const std::function<void(std::string_view, unsigned char)>& take) {
    alignas(dirent64) char buffer[32 * 1024];
    for (;;) {
        const ssize_t got = ::getdents64(folder_fd, buffer, sizeof buffer);
        if (got == 0) return 0;
        if (got < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        for (ssize_t at = 0; at < got;) {
            const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
            at += entry->d_reclen;
            hand_over(folder_fd, entry->d_name, entry->d_type, take);
        }
    }
}

int list_folder(int folder_fd, std::vector<FolderEntry>& entries) {
    return each_folder_entry(folder_fd, [&entries](std::string_view name, unsigned char type) {
        entries.push_back({std::string(name), type});
    });
}

std::expected<std::vector<std::string>, int> folder_names(const std::string& folder) {
    UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd) return std::unexpected(errno);
    std::vector<FolderEntry> entries;
    if (const int error_number = list_folder(fd.get(), entries); error_number != 0) {
        return std::unexpected(error_number);
    }
    std::vector<std::string> names;
    names.reserve(entries.size());
    for (auto& entry : entries)
        names.push_back(std::move(entry.name));
    return names;
}

}  // namespace qv::fsio

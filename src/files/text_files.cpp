#include "files/text_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <vector>

#include "core/fs/fs.hpp"
#include "core/os_error.hpp"
#include "core/store/file_store.hpp"

namespace qv::files {

namespace {

namespace fs = std::filesystem;

// Where the text goes: the file a symbolic link names, so the link survives the save. `existing` is
// filled when there is a file there.
Result<fs::path> write_target(const std::string& path, std::optional<struct stat>& existing) {
    fs::path target = path;
    std::error_code ec;
    if (fs::is_symlink(fs::symlink_status(target, ec))) {
        fs::path resolved = fs::weakly_canonical(target, ec);
        if (ec) return fail(os_error_text(ec.value()));
        target = resolved;
    }
    struct stat st {};
    if (::stat(target.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return fail(os_error_text(EISDIR));
        // Never replace a FIFO or a device with a regular file.
        if (!S_ISREG(st.st_mode)) return fail(text::kNotARegularFile);
        existing = st;
    }
    return target;
}

bool user_has_group(gid_t group) {
    if (group == ::getegid()) return true;
    const int count = ::getgroups(0, nullptr);
    if (count <= 0) return false;
    std::vector<gid_t> groups(static_cast<std::size_t>(count));
    const int got = ::getgroups(count, groups.data());
    return got > 0 && std::find(groups.begin(), groups.begin() + got, group) != groups.begin() + got;
}

// A new file renamed over the old one is safe against a crash mid-write, but it is a different file:
// it breaks other hard links, takes the saving user as owner and needs a folder the user may write.
// So only a plain file is replaced: one link, owned by the user with a group the user can give it, in a
// folder the user can write. Any other file is saved where it is, as an editor does.
bool replace_through_temporary(const fs::path& target, const struct stat& st) {
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    return st.st_nlink == 1 && st.st_uid == ::geteuid() && user_has_group(st.st_gid) &&
           ::access(folder.c_str(), W_OK | X_OK) == 0;
}

Status write_all_at_start(int fd, std::string_view bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(os_error_text(errno));
        }
        done += static_cast<std::size_t>(n);
    }
    return {};
}

// Overwrites the file where it is: its links, owner, group and mode stay. Room for the new content is
// taken first, so a full disk fails the save before the old content is touched. `written` gets the
// file's attributes once the bytes are down.
Status write_in_place(const fs::path& target, std::string_view bytes, struct stat& written) {
    // Not following a link planted since the target was resolved; never waiting on a FIFO.
    fsio::UniqueFd fd(::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (!fd) return fail(os_error_text(errno));
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return fail(os_error_text(errno));
    if (!S_ISREG(st.st_mode)) return fail(text::kNotARegularFile);
    const auto size = static_cast<off_t>(bytes.size());
    if (size > st.st_size) {
        const int reserved = ::posix_fallocate(fd.get(), 0, size);
        if (reserved == ENOSPC || reserved == EDQUOT || reserved == EFBIG) return fail(os_error_text(reserved));
    }
    if (Status put = write_all_at_start(fd.get(), bytes); !put) return put;
    if (::ftruncate(fd.get(), size) != 0 || ::fsync(fd.get()) != 0 || ::fstat(fd.get(), &written) != 0) {
        return fail(os_error_text(errno));
    }
    if (const int error_number = fd.close(); error_number != 0) return fail(os_error_text(error_number));
    return {};
}

}  // namespace

Result<OpenedText> read_text_file(const std::string& path) {
    struct stat opened {};
    auto bytes = fsio::read_regular_file(path, fsio::kNoCap, fsio::Links::Follow, &opened);
    if (!bytes) {
        // FIFOs and devices are never read.
        if (bytes.error().kind == fsio::ReadError::Kind::NotRegular) return fail(text::kNotARegularFile);
        return fail(os_error_text(bytes.error().error_number));
    }
    DecodedText decoded = decode_text(*bytes);
    return OpenedText{std::move(decoded.text), std::move(decoded.encoding), fsio::file_stamp(opened)};
}

std::expected<std::string, TextWriteError> write_text_file(const std::string& path, std::string_view contents,
                                                           std::string_view encoding,
                                                           const std::optional<std::string>& expected) {
    auto bytes = encode_for_file(contents, encoding);
    if (!bytes) return std::unexpected(bytes.error());
    std::optional<struct stat> existing;
    auto target = write_target(path, existing);
    if (!target) return std::unexpected(TextWriteError::io(target.error()));
    // Another program may have saved the file since the editor read it: that version is not overwritten
    // unasked.
    if (expected && *expected != (existing ? fsio::file_stamp(*existing) : std::string(fsio::kNoFileStamp))) {
        return std::unexpected(TextWriteError::changed(existing.has_value(),
                                                       existing ? static_cast<std::uint64_t>(existing->st_size) : 0));
    }
    struct stat written {};
    if (existing && !replace_through_temporary(*target, *existing)) {
        if (Status saved = write_in_place(*target, *bytes, written); !saved) {
            return std::unexpected(TextWriteError::io(saved.error()));
        }
        return fsio::file_stamp(written);
    }
    // The page shows the system's words alone, whichever step of the save failed.
    if (store::WriteStatus saved = store::write_file_atomic(*target, *bytes, store::FileMode::KeepOrDefault, &written);
        !saved) {
        return std::unexpected(TextWriteError::io(saved.error().system_text()));
    }
    return fsio::file_stamp(written);
}

}  // namespace qv::files

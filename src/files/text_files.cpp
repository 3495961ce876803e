#include "files/text_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "core/os_error.hpp"
#include "core/read_all.hpp"
#include "core/store/file_store.hpp"

namespace qv::files {

namespace {

namespace fs = std::filesystem;

// Where the text goes: the file a symbolic link names, so the link survives the replacement.
Result<fs::path> write_target(const std::string& path) {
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
        if (!S_ISREG(st.st_mode)) return fail(std::string(text::kNotARegularFile));
    }
    return target;
}

}  // namespace

std::string system_error_of(const std::string& store_error, const fs::path& target) {
    // "Failed to write <target>.tmp<suffix>: <e>" or "Failed to replace <target>: <e>": keep <e>.
    const std::string write_opening = std::string(store::text::kWriteFailed) + store::temp_file_path(target).string();
    const std::string replace_opening = std::string(store::text::kReplaceFailed) + target.string() + ": ";
    if (store_error.starts_with(write_opening)) {
        const auto colon = store_error.find(": ", write_opening.size());
        if (colon != std::string::npos) return store_error.substr(colon + 2);
    }
    if (store_error.starts_with(replace_opening)) return store_error.substr(replace_opening.size());
    return store_error;
}

Result<std::string> read_file_bytes(const std::string& path) {
    // Non-blocking, so a FIFO at the path cannot hang the caller; only regular files are read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return fail(os_error_text(errno));
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int error_number = errno;
        ::close(fd);
        return fail(os_error_text(error_number));
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return fail(S_ISDIR(st.st_mode) ? os_error_text(EISDIR) : std::string(text::kNotARegularFile));
    }
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(st.st_size));
    const int error_number = read_all(fd, bytes);
    ::close(fd);
    if (error_number != 0) return fail(os_error_text(error_number));
    return bytes;
}

Result<DecodedText> read_text_file(const std::string& path) {
    auto bytes = read_file_bytes(path);
    if (!bytes) return fail(bytes.error());
    return decode_text(*bytes);
}

std::expected<void, TextWriteError> write_text_file(const std::string& path, std::string_view contents,
                                                    std::string_view encoding) {
    auto bytes = encode_for_file(contents, encoding);
    if (!bytes) return std::unexpected(bytes.error());
    auto target = write_target(path);
    if (!target) return std::unexpected(TextWriteError::io(target.error()));
    if (Status written = store::write_file_atomic(*target, *bytes, store::FileMode::KeepOrDefault); !written) {
        return std::unexpected(TextWriteError::io(system_error_of(written.error(), *target)));
    }
    return {};
}

}  // namespace qv::files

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

namespace qv::store {

namespace {

constexpr mode_t kPrivateDir = 0700;
constexpr mode_t kPrivateFile = 0600;

// The data directory itself is tightened to 0700 even when something else created it.
Result<path> data_dir_created(const DataDir& dir, std::string_view create_failed_prefix) {
    auto base = dir.resolve();
    if (!base) return fail(std::string(text::kResolveFailed) + base.error());
    struct stat st {};
    // One look answers the common case (every store access comes here).
    if (::stat(base->c_str(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & 077) == 0) return *base;
    if (Status made = make_private_dirs(*base); !made) {
        return fail(std::string(create_failed_prefix) + made.error());
    }
    if (::stat(base->c_str(), &st) == 0 && (st.st_mode & 077) != 0) ::chmod(base->c_str(), kPrivateDir);
    return *base;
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

WriteStatus write_file_atomic(const path& target, std::string_view bytes, FileMode mode, struct stat* written) {
    auto file = ReplacingFile::create(target, mode);
    if (!file) return std::unexpected(file.error());
    if (const int error_number = fsio::write_all(file->fd(), bytes); error_number != 0) {
        return std::unexpected(WriteError{WriteError::Stage::Write, file->temp_path(), error_number});
    }
    return file->commit(written);
}

StoreText read_store_text(const path& file, std::uint64_t max_bytes) {
    StoreText out;
    // The path's own attributes: a link there is something, never what it points to.
    struct stat st {};
    if (::lstat(file.c_str(), &st) != 0) return out;  // anything the attributes cannot tell counts as missing

    auto failed = [&](const std::string& why) {
        out.state = StoreText::State::Failed;
        out.message = std::string(text::kReadFailed) + file.string() + ": " + why;
        return out;
    };
    auto bytes = fsio::read_regular_file(file.string(), max_bytes, fsio::Links::Refuse);
    if (!bytes) {
        // A FIFO planted at the path is never opened, so it cannot hang the program; a link is never
        // followed, so no other file's content is read as the store's (nor kept as its ".bad" copy).
        if (bytes.error().kind == fsio::ReadError::Kind::NotRegular) return failed("not a regular file");
        if (bytes.error().kind == fsio::ReadError::Kind::TooLarge) {
            out.too_large = true;
            return failed("larger than " + std::to_string(max_bytes) + " bytes");
        }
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

void report_forgiven(const path& file, const std::string& note) {
    log::line("store", "{}: {}", file.string(), note);
}

void keep_unreadable(const path& file, std::string_view bytes) {
    if (bytes.empty()) return;
    path bad = file;
    bad += ".bad";
    // A larger copy (a file kept by keep_too_large) is not read to find it differs.
    StoreText kept = read_store_text(bad, bytes.size());
    if (kept.state != StoreText::State::Missing && kept.text == bytes) return;
    if (WriteStatus copied = write_file_atomic(bad, bytes, FileMode::Private); !copied) {
        log::line("store", "Replacing the unreadable {}; its old content could not be kept: {}", file.string(),
                  copied.error().text());
        return;
    }
    log::line("store", "Replacing the unreadable {}; its old content is kept as {}", file.string(), bad.string());
}

void keep_too_large(const path& file) {
    path bad = file;
    bad += ".bad";
    // Linked under a temporary name first, then renamed over an older copy: "<name>.bad" is always
    // whole, and the file itself keeps its name until the save's own rename takes it.
    path linked = bad;
    linked += ".tmp";
    ::unlink(linked.c_str());
    if (::link(file.c_str(), linked.c_str()) != 0 || ::rename(linked.c_str(), bad.c_str()) != 0) {
        const int error_number = errno;
        ::unlink(linked.c_str());
        log::line("store", "Replacing the unreadable {}; its old content could not be kept: {}", file.string(),
                  os_error_text(error_number));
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

/*
 * Turns a path given in a tool argument into a read, a replacing write or a resolved path, and
 * refuses one that leads to a forbidden place. Each entry point builds a new Forbidden from the
 * roots and gives it to walk_local, which uses it as the judge of fsio::walk_path. The walk yields
 * an open folder and a name in it, and the later read or temporary file starts from that folder.
 * Checks on the target's type, hard links and execute bits come after the walk. A failure carries
 * either a refusal or a system error number.
 */
#include "mcp/tools/local_files.hpp"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <system_error>
#include <vector>

#include "core/fs/fs.hpp"
#include "core/os_error.hpp"

namespace qv::mcp {

namespace {

namespace stdfs = std::filesystem;

// The rule's refusals, each after the argument's name in backticks.
constexpr std::string_view kNotAbsolute = "must be an absolute path";
constexpr std::string_view kInDataFolder = "points inside Quorvane's own data folder";
constexpr std::string_view kHomeDotFolder = "points into a dot-folder of the home folder";
constexpr std::string_view kDotName = "names a folder or file whose name starts with a dot";
constexpr std::string_view kNotRegular = "is not a regular file";
constexpr std::string_view kTooLarge = "is larger than 256 MiB";
constexpr std::string_view kFolder = "is a folder, not a file";
constexpr std::string_view kExecutable = "is an executable file, which assistants may not replace";
constexpr std::string_view kHardLink =
    "is a file with more than one name (a hard link), which assistants may not read or replace";

// One bit of the three is enough for begin_local_write to refuse a target: mode 0654 is refused
// for its group bit, 0644 passes.
constexpr mode_t kExecuteBits = S_IXUSR | S_IXGRP | S_IXOTH;

// Leaves error_number at 0, so the filled refusal is what marks this kind of failure: `save_to`
// with kFolder reads "`save_to` is a folder, not a file".
LocalFileFailure refused(std::string_view argument, std::string_view what) {
    return {ToolError{"path_not_allowed", "`" + std::string(argument) + "` " + std::string(what), std::nullopt}, {}, 0};
}

LocalFileFailure system_failure(int error_number, stdfs::path folder = {}) {
    return {std::nullopt, std::move(folder), error_number};
}

// Whether `inner` is `outer` or lies below it; both are resolved and lexically normal.
bool is_within(const stdfs::path& inner, const stdfs::path& outer) {
    // Compares whole path parts, not characters: "/data/app2" is not within "/data/app", because
    // "app2" differs from "app", while "/data/app" is within itself.
    auto in = inner.begin();
    for (const auto& part : outer) {
        if (part.empty()) continue;  // the trailing "" of "/a/b/"
        // When inner runs out first it lies above outer, as "/data" does for "/data/app".
        if (in == inner.end() || *in != part) return false;
        ++in;
    }
    return true;
}

std::optional<stdfs::path> resolved_root(const std::optional<stdfs::path>& root) {
    // An empty root has to become none: is_within would find no part to compare and put every path
    // inside it.
    if (!root || root->empty()) return std::nullopt;
    std::error_code error;
    // Resolves links in the part that exists and accepts a missing tail, so a data folder not yet
    // created still gives a path to compare with.
    stdfs::path resolved = stdfs::weakly_canonical(*root, error);
    if (error) resolved = root->lexically_normal();
    // Without this, Forbidden::name would miss the home folder, since its == tells a path with a
    // trailing slash from one without. The root "/" stays as it is.
    if (!resolved.has_filename() && resolved.has_parent_path() && resolved != resolved.root_path())
        resolved = resolved.parent_path();  // "/home/ana/" is "/home/ana"
    return resolved;
}

// One file or folder, told by its device and inode whatever path leads to it.
struct Identity {
    // Inode numbers are unique only within one device, so both are compared.
    dev_t device;
    ino_t inode;
    bool operator==(const Identity&) const = default;
};
Identity identity_of(const struct stat& st) {
    return {st.st_dev, st.st_ino};
}

// What an assistant's path may not reach, read afresh for each call: the data folder by its path (links
// resolved) and its identity, the home folder's path, and the identities of the home folder's
// dot-entries with their links followed (a dot-folder kept elsewhere and linked in is still one).
class Forbidden {
public:
    explicit Forbidden(const LocalFileRoots& roots);

    // These verdicts hold the refusal text, or nothing when there is no objection.
    fsio::WalkVerdict name(std::string_view folder_path, std::string_view name) const;
    fsio::WalkVerdict folder(const struct stat& st, std::string_view path) const;
    // For what the path ends at: a dot-entry of the home folder reached under another name.
    fsio::WalkVerdict entry(const struct stat& st) const;

private:
    std::optional<stdfs::path> data_dir_;
    // None when the folder could not be examined; none equals no identity, so only the path
    // comparison is left then.
    std::optional<Identity> data_dir_id_;
    std::optional<stdfs::path> home_;
    std::vector<Identity> home_dot_entries_;
};

Forbidden::Forbidden(const LocalFileRoots& roots)
    : data_dir_(resolved_root(roots.data_dir)), home_(resolved_root(roots.home)) {
    struct stat st {};
    if (data_dir_ && ::stat(data_dir_->c_str(), &st) == 0) data_dir_id_ = identity_of(st);
    if (!home_) return;
    // The entries are examined relative to this one descriptor. If the home folder cannot be
    // opened the list stays empty, and name() still refuses names that start with a dot.
    const fsio::UniqueFd home(::open(home_->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!home) return;
    fsio::each_folder_entry(home.get(), [&](std::string_view name, unsigned char) {
        // fstatat needs a terminated string, which a string_view does not promise.
        const std::string spelled(name);
        // Flag 0 follows links: for `~/.config` linked to /srv/cfg the identity of /srv/cfg is
        // kept. A dangling link fails here and is skipped.
        if (name.starts_with('.') && ::fstatat(home.get(), spelled.c_str(), &st, 0) == 0)
            home_dot_entries_.push_back(identity_of(st));
    });
}

fsio::WalkVerdict Forbidden::name(std::string_view folder_path, std::string_view name) const {
    const stdfs::path path = stdfs::path(folder_path) / name;
    // Tested before the dot, so ".cache" inside the data folder is reported as the data folder.
    if (data_dir_ && is_within(path, *data_dir_)) return std::string(kInDataFolder);
    if (!name.starts_with('.')) return std::nullopt;
    // A dot-name is refused either way; the folder only picks the wording. With home "/home/ana",
    // ".ssh" directly in it gives kHomeDotFolder, and ".git" in "/home/ana/repo" gives kDotName.
    return std::string(home_ && stdfs::path(folder_path) == *home_ ? kHomeDotFolder : kDotName);
}

fsio::WalkVerdict Forbidden::folder(const struct stat& st, std::string_view path) const {
    // The identity finds the data folder under another path, such as a bind mount; the path finds
    // its subfolders, whose identities differ from its own.
    if (data_dir_id_ == identity_of(st) || (data_dir_ && is_within(stdfs::path(path), *data_dir_)))
        return std::string(kInDataFolder);
    return entry(st);
}

fsio::WalkVerdict Forbidden::entry(const struct stat& st) const {
    if (std::ranges::find(home_dot_entries_, identity_of(st)) != home_dot_entries_.end())
        return std::string(kHomeDotFolder);
    if (data_dir_id_ == identity_of(st)) return std::string(kInDataFolder);
    return std::nullopt;
}

// `given` walked under the rule, to the folder that holds the file and the file's name there.
std::expected<fsio::WalkedPath, LocalFileFailure> walk_local(std::string_view argument, std::string_view given,
                                                             const Forbidden& forbidden, MissingFolders folders) {
    // No tilde is expanded, so "~/notes.txt" is refused here as well.
    if (!stdfs::path(std::string(given)).is_absolute()) return std::unexpected(refused(argument, kNotAbsolute));
    const fsio::WalkJudge judge{
        [&](std::string_view folder_path, std::string_view name) { return forbidden.name(folder_path, name); },
        [&](const struct stat& st, std::string_view path) { return forbidden.folder(st, path); },
    };
    auto walked = fsio::walk_path(given, judge, folders);
    if (!walked) {
        if (walked.error().refusal) return std::unexpected(refused(argument, *walked.error().refusal));
        return std::unexpected(system_failure(walked.error().error_number, walked.error().folder));
    }
    // The name was judged by its spelling; this judges the identity, which catches `notes.txt`
    // being a hard link to `~/.bashrc`.
    if (walked->entry)
        if (auto refusal = forbidden.entry(*walked->entry)) return std::unexpected(refused(argument, *refusal));
    return std::move(*walked);
}

std::optional<stdfs::path> home_folder() {
    if (const char* home = std::getenv("HOME"); home && *home) return stdfs::path(home);
    // sysconf gives -1 when it has no limit to tell, and the buffer then gets 16384 bytes.
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    // A user without an entry gives 0 with `found` null, so both are tested. pw_dir points into
    // `buffer`, so the path is made before that goes away.
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir &&
        *found->pw_dir)
        return stdfs::path(found->pw_dir);
    return std::nullopt;
}

}  // namespace

LocalFileRoots local_file_roots(std::optional<std::filesystem::path> data_dir) {
    return {std::move(data_dir), home_folder()};
}

std::string LocalFileFailure::system_text() const {
    return os_error_text(error_number);
}

std::expected<stdfs::path, LocalFileFailure> allowed_local_path(std::string_view argument, std::string_view given,
                                                                const LocalFileRoots& roots) {
    // MissingFolders::Fail keeps a mere check from creating folders.
    auto walked = walk_local(argument, given, Forbidden(roots), MissingFolders::Fail);
    if (!walked) return std::unexpected(std::move(walked.error()));
    return stdfs::path(walked->path());
}

std::expected<std::string, LocalFileFailure> read_local_file(std::string_view argument, std::string_view given,
                                                             const LocalFileRoots& roots) {
    const Forbidden forbidden(roots);
    auto walked = walk_local(argument, given, forbidden, MissingFolders::Fail);
    if (!walked) return std::unexpected(std::move(walked.error()));
    // An empty name means the path ends at a folder with no file to open; reads answer with a
    // system error, where begin_local_write refuses with kFolder.
    if (walked->name.empty()) return std::unexpected(system_failure(EISDIR));
    // Opened in the folder that was judged; what is there now is judged again once open.
    struct stat opened {};
    auto bytes = fsio::read_regular_file_at(walked->folder.get(), walked->name, kMaxLocalReadBytes, fsio::Links::Refuse,
                                            &opened);
    if (bytes) {
        if (auto refusal = forbidden.entry(opened)) return std::unexpected(refused(argument, *refusal));
        // Another name of the file may lie where no path of this walk could go (`~/.ssh/id_ed25519`).
        if (opened.st_nlink > 1) return std::unexpected(refused(argument, kHardLink));
        return std::move(*bytes);
    }
    switch (bytes.error().kind) {
        case fsio::ReadError::Kind::NotRegular:
            return std::unexpected(refused(argument, kNotRegular));
        case fsio::ReadError::Kind::TooLarge:
            return std::unexpected(refused(argument, kTooLarge));
        case fsio::ReadError::Kind::System:
            break;
    }
    return std::unexpected(system_failure(bytes.error().error_number));
}

std::expected<store::ReplacingFile, LocalFileFailure> begin_local_write(std::string_view argument,
                                                                        std::string_view given,
                                                                        const LocalFileRoots& roots,
                                                                        MissingFolders folders) {
    auto walked = walk_local(argument, given, Forbidden(roots), folders);
    if (!walked) return std::unexpected(std::move(walked.error()));
    if (const auto& entry = walked->entry) {
        // Folders go first: they usually have execute bits and more than one link, and would
        // otherwise get a misleading refusal.
        if (S_ISDIR(entry->st_mode)) return std::unexpected(refused(argument, kFolder));
        if (!S_ISREG(entry->st_mode)) return std::unexpected(refused(argument, kNotRegular));
        if ((entry->st_mode & kExecuteBits) != 0) return std::unexpected(refused(argument, kExecutable));
        if (entry->st_nlink > 1) return std::unexpected(refused(argument, kHardLink));
    }
    if (walked->name.empty()) return std::unexpected(refused(argument, kFolder));
    // Taken while `walked` still owns its folder, which the next call moves out.
    const stdfs::path shown = walked->path();
    auto file = store::ReplacingFile::create_in(std::move(walked->folder), walked->name, shown,
                                                store::FileMode::KeepWithoutExecute);
    if (!file) return std::unexpected(system_failure(file.error().error_number));
    return std::move(*file);
}

std::expected<void, LocalFileFailure> write_local_file(std::string_view argument, std::string_view given,
                                                       std::string_view bytes, const LocalFileRoots& roots,
                                                       MissingFolders folders) {
    auto file = begin_local_write(argument, given, roots, folders);
    if (!file) return std::unexpected(std::move(file.error()));
    // Returning before commit drops the temporary file, so a partial write does not reach the
    // target.
    if (const int error_number = fsio::write_all(file->fd(), bytes); error_number != 0)
        return std::unexpected(system_failure(error_number));
    if (auto committed = file->commit(); !committed)
        return std::unexpected(system_failure(committed.error().error_number));
    return {};
}

}  // namespace qv::mcp

#include "mcp/tools/local_files.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <iterator>
#include <system_error>
#include <vector>

#include "core/fs/fs.hpp"
#include "core/os_error.hpp"

namespace qv::mcp {

namespace {

namespace stdfs = std::filesystem;

LocalFileFailure refused(std::string_view argument, std::string_view what) {
    return {ToolError{"path_not_allowed", "`" + std::string(argument) + "` " + std::string(what), std::nullopt}, {}, 0};
}

LocalFileFailure system_failure(int error_number, stdfs::path folder = {}) {
    return {std::nullopt, std::move(folder), error_number};
}

// Whether `inner` is `outer` or lies below it; both are resolved and lexically normal.
bool is_within(const stdfs::path& inner, const stdfs::path& outer) {
    auto in = inner.begin();
    for (const auto& part : outer) {
        if (part.empty()) continue;  // the trailing "" of "/a/b/"
        if (in == inner.end() || *in != part) return false;
        ++in;
    }
    return true;
}

// The first name below `home` on the way to `resolved`, when it lies below home.
std::optional<std::string> first_name_below(const stdfs::path& resolved, const stdfs::path& home) {
    if (!is_within(resolved, home)) return std::nullopt;
    const stdfs::path rest = resolved.lexically_relative(home);
    if (rest.empty() || rest == ".") return std::nullopt;
    return rest.begin()->string();
}

std::optional<stdfs::path> resolved_root(const std::optional<stdfs::path>& root) {
    if (!root || root->empty()) return std::nullopt;
    std::error_code error;
    stdfs::path resolved = stdfs::weakly_canonical(*root, error);
    if (error) return root->lexically_normal();
    return resolved;
}

// The path with every link followed: weakly_canonical follows the links that lead somewhere, and a link
// that leads nowhere yet (where a write would create its target) is followed here.
stdfs::path resolve_links(const stdfs::path& path, int hops_left, std::error_code& error) {
    stdfs::path resolved = stdfs::weakly_canonical(path, error);
    if (error) return {};
    stdfs::path prefix;
    for (auto part = resolved.begin(); part != resolved.end(); ++part) {
        const stdfs::path next = prefix / *part;
        std::error_code missing;
        const auto status = stdfs::symlink_status(next, missing);
        if (missing || !stdfs::exists(status)) break;
        if (stdfs::is_symlink(status)) {
            if (hops_left == 0) {
                error = std::make_error_code(std::errc::too_many_symbolic_link_levels);
                return {};
            }
            stdfs::path target = stdfs::read_symlink(next, error);
            if (error) return {};
            if (target.is_relative()) target = prefix / target;
            for (auto rest = std::next(part); rest != resolved.end(); ++rest)
                target /= *rest;
            return resolve_links(target, hops_left - 1, error);
        }
        prefix = next;
    }
    return resolved;
}

std::optional<stdfs::path> home_folder() {
    if (const char* home = std::getenv("HOME"); home && *home) return stdfs::path(home);
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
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
    const stdfs::path path{std::string(given)};
    if (!path.is_absolute()) return std::unexpected(refused(argument, "must be an absolute path"));
    // Links are followed as far as the path exists, so the checks judge where the file really is.
    std::error_code error;
    stdfs::path resolved = resolve_links(path, 40, error);
    if (error) return std::unexpected(system_failure(error.value()));
    if (const auto data_dir = resolved_root(roots.data_dir); data_dir && is_within(resolved, *data_dir))
        return std::unexpected(refused(argument, "points inside Quorvane's own data folder"));
    if (const auto home = resolved_root(roots.home)) {
        const auto first = first_name_below(resolved, *home);
        if (first && first->starts_with('.'))
            return std::unexpected(refused(argument, "points into a dot-folder of the home folder"));
    }
    return resolved;
}

std::expected<std::string, LocalFileFailure> read_local_file(std::string_view argument, std::string_view given,
                                                             const LocalFileRoots& roots) {
    auto path = allowed_local_path(argument, given, roots);
    if (!path) return std::unexpected(std::move(path.error()));
    auto bytes = fsio::read_regular_file(path->string(), kMaxLocalReadBytes);
    if (bytes) return std::move(*bytes);
    switch (bytes.error().kind) {
        case fsio::ReadError::Kind::NotRegular:
            return std::unexpected(refused(argument, "is not a regular file"));
        case fsio::ReadError::Kind::TooLarge:
            return std::unexpected(refused(argument, "is larger than 256 MiB"));
        case fsio::ReadError::Kind::System:
            break;
    }
    return std::unexpected(system_failure(bytes.error().error_number));
}

std::expected<store::ReplacingFile, LocalFileFailure> begin_local_write(std::string_view argument,
                                                                        std::string_view given,
                                                                        const LocalFileRoots& roots,
                                                                        MissingFolders folders) {
    auto path = allowed_local_path(argument, given, roots);
    if (!path) return std::unexpected(std::move(path.error()));
    std::error_code error;
    if (stdfs::is_directory(*path, error)) return std::unexpected(refused(argument, "is a folder, not a file"));
    if (folders == MissingFolders::Create) {
        const stdfs::path folder = path->parent_path();
        if (!folder.empty() && !stdfs::is_directory(folder, error)) {
            stdfs::create_directories(folder, error);
            if (error) return std::unexpected(system_failure(error.value(), folder));
        }
    }
    auto file = store::ReplacingFile::create(*path, store::FileMode::KeepOrDefault);
    if (!file) return std::unexpected(system_failure(file.error().error_number));
    return std::move(*file);
}

std::expected<void, LocalFileFailure> write_local_file(std::string_view argument, std::string_view given,
                                                       std::string_view bytes, const LocalFileRoots& roots,
                                                       MissingFolders folders) {
    auto file = begin_local_write(argument, given, roots, folders);
    if (!file) return std::unexpected(std::move(file.error()));
    if (const int error_number = fsio::write_all(file->fd(), bytes); error_number != 0)
        return std::unexpected(system_failure(error_number));
    if (auto committed = file->commit(); !committed)
        return std::unexpected(system_failure(committed.error().error_number));
    return {};
}

}  // namespace qv::mcp

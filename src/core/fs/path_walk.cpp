#include "core/fs/path_walk.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <deque>
#include <utility>
#include <vector>

#include "core/fs/folder_chain.hpp"

namespace qv::fsio {

namespace {

constexpr std::size_t kMaxDepth = 256;  // folders held open at once
constexpr int kMaxSteps = 4096;         // names taken, retries included: a walk that races a swapper ends

std::string joined(std::string_view folder, std::string_view name) {
    std::string path(folder);
    if (!path.ends_with('/')) path += '/';
    path.append(name);
    return path;
}

// The names of `path` in order, with "." last when it ends in "/" after a name: it then names a folder.
void push_names(std::deque<std::string>& pending, std::string_view path) {
    std::deque<std::string> names;
    for (const std::string_view name : relative_names(path))
        if (!name.empty()) names.emplace_back(name);
    if (!names.empty() && path.ends_with('/')) names.emplace_back(".");
    pending.insert(pending.begin(), names.begin(), names.end());
}

class Walk {
public:
    Walk(const WalkJudge& judge, MissingFolders folders) : judge_(judge), folders_(folders) {}

    std::expected<WalkedPath, WalkFailure> run(std::string_view path);

private:
    struct Level {
        std::string name;
        UniqueFd fd;
    };

    int current() const { return stack_.empty() ? root_.get() : stack_.back().fd.get(); }
    std::string folder_path() const;
    // Enters `name` as a folder of the current one, follows it where it is a link, or makes it.
    std::expected<void, WalkFailure> enter(const std::string& name);
    // Puts the target of the link `name` of the current folder before the names still to walk.
    std::expected<void, WalkFailure> follow(const std::string& name);
    WalkedPath ended(std::string name, std::optional<struct stat> entry);
    // The names from the root to `name` of the current folder.
    std::vector<std::string> names_to(const std::string& name) const;
    static std::string path_of(const std::vector<std::string>& names, std::size_t count);
    // The names still to walk judged as written, after `names` (which they extend, ".." taking one off).
    WalkVerdict judge_rest(std::vector<std::string>& names) const;
    // What failed at `name`, after the names still to walk were judged as written.
    WalkFailure failed_at(const std::string& name, int error_number) const;

    const WalkJudge& judge_;
    MissingFolders folders_;
    UniqueFd root_;
    std::vector<Level> stack_;  // the folders below the root, as entered
    std::deque<std::string> pending_;
    int links_ = 0;
};

std::string Walk::folder_path() const {
    if (stack_.empty()) return "/";
    std::string path;
    for (const Level& level : stack_)
        path += "/" + level.name;
    return path;
}

std::vector<std::string> Walk::names_to(const std::string& name) const {
    std::vector<std::string> names;
    for (const Level& level : stack_)
        names.push_back(level.name);
    names.push_back(name);
    return names;
}

std::string Walk::path_of(const std::vector<std::string>& names, std::size_t count) {
    std::string path = count == 0 ? "/" : "";
    for (std::size_t i = 0; i < count; ++i)
        path += "/" + names[i];
    return path;
}

WalkVerdict Walk::judge_rest(std::vector<std::string>& names) const {
    for (const std::string& next : pending_) {
        if (next == ".") continue;
        if (next == "..") {
            if (!names.empty()) names.pop_back();
            continue;
        }
        if (auto refusal = judge_.name(path_of(names, names.size()), next)) return refusal;
        names.push_back(next);
    }
    return std::nullopt;
}

WalkFailure Walk::failed_at(const std::string& name, int error_number) const {
    std::vector<std::string> names = names_to(name);
    if (auto refusal = judge_rest(names)) return {std::move(refusal), 0, {}};
    WalkFailure failure{std::nullopt, error_number, {}};
    // The folder the walk was making its way to, for a walk that makes folders.
    if (folders_ == MissingFolders::Create) failure.folder = path_of(names, names.empty() ? 0 : names.size() - 1);
    return failure;
}

std::expected<void, WalkFailure> Walk::follow(const std::string& name) {
    if (++links_ > kMaxWalkLinks) return std::unexpected(failed_at(name, ELOOP));
    char target[PATH_MAX];
    const ssize_t length = ::readlinkat(current(), name.c_str(), target, sizeof target);
    if (length < 0) {
        if (errno == EINVAL) {  // no longer a link: walk the name again
            pending_.push_front(name);
            return {};
        }
        return std::unexpected(failed_at(name, errno));
    }
    if (static_cast<std::size_t>(length) == sizeof target) return std::unexpected(failed_at(name, ENAMETOOLONG));
    const std::string_view text(target, static_cast<std::size_t>(length));
    if (text.empty()) return std::unexpected(failed_at(name, ENOENT));
    if (text.starts_with('/')) stack_.clear();
    push_names(pending_, text);
    return {};
}

std::expected<void, WalkFailure> Walk::enter(const std::string& name) {
    auto fd = open_child_folder(current(), name);
    if (fd) {
        struct stat st {};
        if (::fstat(fd->get(), &st) != 0) return std::unexpected(failed_at(name, errno));
        const std::string path = joined(folder_path(), name);
        if (auto refusal = judge_.folder(st, path)) return std::unexpected(WalkFailure{std::move(refusal), 0, {}});
        if (stack_.size() >= kMaxDepth) return std::unexpected(failed_at(name, ENAMETOOLONG));
        stack_.push_back({name, std::move(*fd)});
        return {};
    }
    if (fd.error() == ELOOP || fd.error() == ENOTDIR) {
        struct stat st {};
        if (::fstatat(current(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            return std::unexpected(failed_at(name, errno));
        if (S_ISLNK(st.st_mode)) return follow(name);
        if (!S_ISDIR(st.st_mode)) return std::unexpected(failed_at(name, ENOTDIR));
        pending_.push_front(name);  // a folder again by now: enter it
        return {};
    }
    if (fd.error() == ENOENT && folders_ == MissingFolders::Create) {
        // Nothing is made for a path whose rest the judge refuses as it is written.
        std::vector<std::string> names = names_to(name);
        if (auto refusal = judge_rest(names)) return std::unexpected(WalkFailure{std::move(refusal), 0, {}});
        if (::mkdirat(current(), name.c_str(), 0777) != 0 && errno != EEXIST)
            return std::unexpected(failed_at(name, errno));
        pending_.push_front(name);  // entered as any other, in case something else is there by now
        return {};
    }
    return std::unexpected(failed_at(name, fd.error()));
}

WalkedPath Walk::ended(std::string name, std::optional<struct stat> entry) {
    WalkedPath walked;
    walked.folder_path = folder_path();
    walked.folder = stack_.empty() ? std::move(root_) : std::move(stack_.back().fd);
    walked.name = std::move(name);
    walked.entry = entry;
    return walked;
}

std::expected<WalkedPath, WalkFailure> Walk::run(std::string_view path) {
    if (!path.starts_with('/') || path.find('\0') != std::string_view::npos)
        return std::unexpected(WalkFailure{std::nullopt, EINVAL, {}});
    root_ = UniqueFd(::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat st {};
    if (!root_ || ::fstat(root_.get(), &st) != 0) return std::unexpected(WalkFailure{std::nullopt, errno, {}});
    if (auto refusal = judge_.folder(st, "/")) return std::unexpected(WalkFailure{std::move(refusal), 0, {}});
    push_names(pending_, path);

    for (int steps = 0; !pending_.empty(); ++steps) {
        if (steps == kMaxSteps) return std::unexpected(WalkFailure{std::nullopt, ELOOP, {}});
        const std::string name = std::move(pending_.front());
        pending_.pop_front();
        if (name == ".") continue;
        if (name == "..") {
            if (!stack_.empty()) stack_.pop_back();
            continue;
        }
        if (auto refusal = judge_.name(folder_path(), name))
            return std::unexpected(WalkFailure{std::move(refusal), 0, {}});
        if (!pending_.empty()) {
            if (auto entered = enter(name); !entered) return std::unexpected(std::move(entered.error()));
            continue;
        }
        // The last name: whatever it is but a link, which is walked on.
        if (::fstatat(current(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT) return ended(name, std::nullopt);
            return std::unexpected(WalkFailure{std::nullopt, errno, {}});
        }
        if (!S_ISLNK(st.st_mode)) return ended(name, st);
        if (auto followed = follow(name); !followed) return std::unexpected(std::move(followed.error()));
    }
    return ended({}, std::nullopt);
}

}  // namespace

std::string WalkedPath::path() const {
    return name.empty() ? folder_path : joined(folder_path, name);
}

std::expected<WalkedPath, WalkFailure> walk_path(std::string_view path, const WalkJudge& judge,
                                                 MissingFolders folders) {
    Walk walk(judge, folders);
    return walk.run(path);
}

}  // namespace qv::fsio

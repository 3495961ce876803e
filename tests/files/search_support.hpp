// Pieces the file-name search tests share: a temporary tree on disk, a search state as the app makes
// it, walk readers that a test describes or steps into, a wait for the index to be complete, and the
// index's paths in order.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "files/states.hpp"

namespace qv::test {

namespace fs = std::filesystem;

class TempTree {
public:
    TempTree() {
        std::string pattern = (fs::temp_directory_path() / "qv-search-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        root_ = pattern;
    }
    ~TempTree() {
        std::error_code ec;
        fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(root_, ec);
    }
    TempTree(const TempTree&) = delete;
    TempTree& operator=(const TempTree&) = delete;

    std::string root() const { return root_.string(); }
    std::string at(const std::string& rel) const { return (root_ / rel).string(); }
    // A file, with its folders.
    void file(const std::string& rel) const {
        fs::create_directories((root_ / rel).parent_path());
        std::ofstream(root_ / rel) << "x";
    }
    void folder(const std::string& rel) const { fs::create_directories(root_ / rel); }

private:
    fs::path root_;
};

// A walk's folder as a path: the root joined with the names.
inline std::string joined(const std::string& root, std::span<const std::string_view> names) {
    std::string path = root;
    for (const std::string_view name : names) {
        if (path.empty() || path.back() != '/') path += '/';
        path.append(name);
    }
    return path;
}

using Children = std::vector<files::FolderChild>;

// Walk readers over a disk the test describes by folder path.
inline files::FolderReaders by_path(std::function<Children(const std::string& folder)> read) {
    return [read](const std::string& root) -> files::FolderReader {
        return [read, root](std::span<const std::string_view> names) { return read(joined(root, names)); };
    };
}

// The system's walk readers, each read passed through `step` with the folder's path and the read itself,
// so the test can act before or after it (hold the walk, swap a folder for a link).
using ReadStep = std::function<Children(const std::string& folder, const std::function<Children()>& read)>;
inline files::FolderReaders stepping(ReadStep step) {
    return [step](const std::string& root) -> files::FolderReader {
        files::FolderReader real = files::folder_reader(root);
        return [step, real, root](std::span<const std::string_view> names) {
            return step(joined(root, names), [&] { return real(names); });
        };
    };
}

// Holds a walk in the first read of a folder that `at` picks (before the read, or once it is done) until
// the test releases it, so the test can act while the walk waits.
class ReadHold {
public:
    ReadStep step(std::function<bool(const std::string& folder)> at, bool after_read) {
        return [this, at, after_read](const std::string& folder, const std::function<Children()>& read) {
            Children children;
            if (after_read) children = read();
            std::unique_lock lock(mutex_);
            if (!held_ && at(folder)) {
                held_ = true;
                changed_.notify_all();
                changed_.wait(lock, [this] { return released_; });
            }
            lock.unlock();
            return after_read ? children : read();
        };
    }
    void wait_held() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return held_; });
    }
    void release() {
        {
            std::lock_guard lock(mutex_);
            released_ = true;
        }
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool held_ = false, released_ = false;
};

// Swaps the folder `rel` of `tree` for a link to `outside`, keeping the folder beside it (".moved").
inline void swap_for_link(const TempTree& tree, const std::string& rel, const TempTree& outside) {
    fs::rename(tree.at(rel), tree.at(rel + ".moved"));
    fs::create_directory_symlink(outside.root(), tree.at(rel));
}

// Whether any path came from the outside folder the swap tests link to (its names say "secret" or
// "outside").
inline bool holds_outside_names(const std::vector<std::string>& paths) {
    return std::any_of(paths.begin(), paths.end(), [](const std::string& p) {
        return p.find("secret") != std::string::npos || p.find("outside") != std::string::npos;
    });
}

inline std::shared_ptr<files::SearchState> make_search_state() {
    return std::make_shared<files::SearchState>();
}

// Waits (up to 20 s) until the state's index has merged its final batch; false if it never did.
inline bool wait_built(files::SearchState& state) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);  // a hang, not a slow machine
    while (std::chrono::steady_clock::now() < deadline) {
        {
            std::lock_guard lock(state.mutex);
            if (state.index && !state.index->building) return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

inline std::vector<std::string> paths_of(const files::EntryList& entries) {
    std::vector<std::string> paths;
    for (std::size_t i = 0; i < entries.size(); ++i)
        paths.emplace_back(entries.path(i));
    return paths;
}

// Starts an index for `root` as a first search would, and waits until it is built.
inline void build_index(files::SearchState& state, const std::string& root) {
    {
        std::lock_guard lock(state.mutex);
        files::drop_search_index(state.index);
        files::start_search_index(state, root);
    }
    ASSERT_TRUE(wait_built(state));
}

}  // namespace qv::test

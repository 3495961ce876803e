// Pieces the file-name search tests share: a temporary tree on disk, a search state as the app makes
// it, walk readers that a test describes or steps into, a wait for the index to be complete, and the
// index's paths in order.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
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

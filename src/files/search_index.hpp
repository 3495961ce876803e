// files/search_index.hpp — the file-name index of one root folder: its entries (files/search_entries.hpp),
// the path rules they are made by, the reads of folders below the root that never leave it, and the
// background builder that walks the tree breadth-first and publishes what it found in batches, so
// searches answer while it grows.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "files/search_entries.hpp"

namespace qv::files {

struct SearchState;

inline constexpr std::size_t kMaxIndexEntries = 1'000'000;
// The builder publishes after a folder that leaves at least this many entries in its batch.
inline constexpr std::size_t kIndexBatchEntries = 5000;
// Folder names never indexed nor entered, compared exactly.
inline constexpr std::string_view kSkippedFolders[] = {".git",   ".venv",       ".next",
                                                       "target", "__pycache__", "node_modules"};

// One item of a folder: its name as the system spells it (bytes), and whether it is a real folder.
struct FolderChild {
    std::string name;
    bool is_dir = false;
};
// Lists the folder that `names` (as the system spells them) lead to from a walk's root. The index reads
// the disk only through this, so a test can hand in a synthetic tree or step in between reads.
using FolderReader = std::function<std::vector<FolderChild>(std::span<const std::string_view> names)>;
// Makes the reader of one walk below `root` (a build, or one report's rescans).
using FolderReaders = std::function<FolderReader(const std::string& root)>;

// The index of one root. Only one exists at a time, in `SearchState`.
struct SearchIndex {
    std::string root;       // exactly as the search that started the index sent it (bytes)
    std::string norm_root;  // `root` with its separators normalised; letter case kept (names are case-sensitive)
    EntryList entries;      // with the folders of the tree
    std::vector<std::string> pending;  // folders reported while building, in arrival order
    // Set when the index is dropped; its identity also tells the builder whether the index is its own.
    std::shared_ptr<std::atomic<bool>> stop;
    bool building = true;
    bool partial = false;  // the entry cap stopped the build or a rescan
};

// `text` with repeated "/" collapsed and trailing ones removed ("/" itself becomes empty); "\" stays.
std::string normalise_separators(std::string_view text);
// The full Unicode lower-case form of `normalise_separators(text)` (final sigma included).
std::string normalise_search_path(std::string_view text);
// `norm_path` relative to `norm_root` (both normalised alike): empty when equal, the rest after
// `norm_root` + "/" when it lies below, none otherwise.
std::optional<std::string_view> relative_search_path(std::string_view norm_root, std::string_view norm_path);
// The entry for `name` in the folder `rel_dir` (a relative path), added to `list` with the folders on
// the way.
void index_entry(EntryList& list, std::string_view rel_dir, std::string_view name, bool is_dir);
// Folders of these exact names are neither indexed nor entered.
bool is_skipped_folder(std::string_view name, bool is_dir);
// Whether a walk leaves an item out: a skipped folder, or a name (as the index holds it) too long to index.
bool is_left_out(std::string_view name, bool is_dir);
// A name or path (bytes) as the index and the page hold it: carried (core/fs/path_text.hpp).
std::string name_text(std::string_view name);

// The items of the folder open at `folder_fd` (nothing has read it yet), in the order the system lists
// them. A link is never a
// folder here, so walks never enter one. A listing that fails part-way gives what was read.
std::vector<FolderChild> read_folder_children(int folder_fd);
// The system's reader: every folder is reached from the root through real folders only, one name at a
// time and never through a link (fsio::FolderChain), so a folder swapped for a link while the walk runs
// gives nothing instead of what the link points at. A folder that cannot be reached or read gives none.
FolderReader folder_reader(const std::string& root);

// Starts a new index for `root` and its builder thread; the caller holds the state's lock and the
// state holds no index. The state must be owned by a shared pointer (the builder keeps it alive).
void start_search_index(SearchState& state, const std::string& root);
// Stops the index's builder and discards the index; the caller holds the state's lock.
void drop_search_index(std::optional<SearchIndex>& index);

// Publishes one builder batch into the state's index if that index is still the builder's own (same
// `stop`); a final batch ends the build and applies the folders reported meanwhile. False tells the
// builder to end.
bool merge_index_batch(SearchState& state, const std::shared_ptr<std::atomic<bool>>& stop, const EntryList& batch,
                       bool final, bool partial);

}  // namespace qv::files

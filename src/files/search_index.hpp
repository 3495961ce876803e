// files/search_index.hpp — the file-name index of one root folder: compact entries over one text arena,
// the path rules they are made by, and the background builder that walks the tree breadth-first and
// publishes what it found in batches, so searches answer while it grows.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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
// Lists one folder; the index reads the disk only through this, so a test can hand in a synthetic tree.
using FolderReader = std::function<std::vector<FolderChild>(const std::string& folder)>;

// One indexed item. Its texts live in the list's arena: `path` (relative to the root, components joined
// by "/", carried) in chunk `chunk` at `offset`, and its lower-case form right after it, stored only when
// it differs.
struct IndexEntry {
    std::uint32_t chunk = 0;
    std::uint32_t offset = 0;
    std::uint32_t path_size = 0;
    std::uint32_t lower_size = 0;
    std::uint32_t name_start = 0;        // where the last component begins in `path`
    std::uint32_t lower_name_start = 0;  // the same in the lower-case form
    std::uint16_t depth = 0;             // the number of "/" in `path`, saturating
    bool is_dir = false;
    bool lower_stored = false;  // the lower-case form differs from `path` and follows it
};

// A folder whose children are being indexed: its relative path, the lower-case form of that path, and
// the depth of its children.
struct EntryFolder {
    std::string rel;
    std::string rel_lower;
    std::uint16_t child_depth = 0;
    bool lower_same = true;  // `rel_lower` equals `rel`

    static EntryFolder of(std::string_view rel);
    // The child folder `name` (a text) of this one.
    EntryFolder child(std::string_view name) const;
};

// The entries of an index (or of one builder batch) in the order they were added. Their texts sit in
// chunks that never move: a batch joins an index by handing over its chunks, without copying a byte.
class EntryList {
public:
    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    const IndexEntry& operator[](std::size_t i) const { return entries_[i]; }

    std::string_view path(const IndexEntry& e) const { return {at(e), e.path_size}; }
    std::string_view lower(const IndexEntry& e) const {
        return {at(e) + (e.lower_stored ? e.path_size : 0), e.lower_size};
    }
    std::string_view name(const IndexEntry& e) const { return path(e).substr(e.name_start); }
    std::string_view lower_name(const IndexEntry& e) const { return lower(e).substr(e.lower_name_start); }
    std::string_view path(std::size_t i) const { return path(entries_[i]); }
    std::string_view lower(std::size_t i) const { return lower(entries_[i]); }

    // Adds the entry for `name` (a text) in `folder`.
    void add(const EntryFolder& folder, std::string_view name, bool is_dir);
    // Moves all of `batch`'s entries to the end of this list, in order.
    void append(EntryList&& batch);
    // Keeps, in their order, the entries for which `keep(i)` holds (i: the position before the pass).
    void retain(const std::function<bool(std::size_t)>& keep);
    void reserve(std::size_t entries) { entries_.reserve(entries); }

    // The bytes of the texts of the entries present.
    std::size_t arena_bytes() const { return live_bytes_; }

private:
    struct Chunk {
        std::unique_ptr<char[]> bytes;
        std::size_t size = 0;
        std::size_t used = 0;
    };
    static constexpr std::size_t kChunkBytes = std::size_t{1} << 20;

    const char* at(const IndexEntry& e) const { return chunks_[e.chunk].bytes.get() + e.offset; }
    // Copies `bytes` into the last chunk (a new one when it does not fit) and sets `e`'s place.
    void store(IndexEntry& e, std::string_view bytes);

    std::vector<IndexEntry> entries_;
    std::vector<Chunk> chunks_;
    std::size_t live_bytes_ = 0;
    std::size_t dead_bytes_ = 0;  // bytes of entries that were removed
    std::string scratch_;         // one entry's texts while they are made
};

// The index of one root. Only one exists at a time, in `SearchState`.
struct SearchIndex {
    std::string root;       // exactly as the search that started the index sent it (bytes)
    std::string norm_root;  // `root` with its separators normalised; letter case kept (names are case-sensitive)
    EntryList entries;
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
// The entry for `name` in the folder `rel_dir`, added to `list`.
void index_entry(EntryList& list, std::string_view rel_dir, std::string_view name, bool is_dir);
// Folders of these exact names are neither indexed nor entered.
bool is_skipped_folder(std::string_view name, bool is_dir);
// A name or path (bytes) as the index and the page hold it: carried (core/fs/path_text.hpp).
std::string name_text(std::string_view name);

// The items of one folder in the order the system lists them; a link is never a folder here, so walks
// never enter one. A folder that cannot be read gives none.
std::vector<FolderChild> read_folder_children(const std::string& folder);

// Starts a new index for `root` and its builder thread; the caller holds the state's lock and the
// state holds no index. The state must be owned by a shared pointer (the builder keeps it alive).
void start_search_index(SearchState& state, const std::string& root);
// Stops the index's builder and discards the index; the caller holds the state's lock.
void drop_search_index(std::optional<SearchIndex>& index);

// Publishes one builder batch into the state's index if that index is still the builder's own (same
// `stop`); a final batch ends the build and applies the folders reported meanwhile. False tells the
// builder to end.
bool merge_index_batch(SearchState& state, const std::shared_ptr<std::atomic<bool>>& stop, EntryList&& batch,
                       bool final, bool partial);

}  // namespace qv::files

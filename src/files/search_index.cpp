#include "files/search_index.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <limits>
#include <thread>
#include <utility>

#include "core/fs/path_text.hpp"
#include "core/unicode/text.hpp"
#include "core/unicode/utf8.hpp"
#include "files/search_update.hpp"
#include "files/states.hpp"

namespace qv::files {

namespace {

using StopFlag = std::shared_ptr<std::atomic<bool>>;

std::uint16_t deeper(std::uint16_t depth) {
    return depth == std::numeric_limits<std::uint16_t>::max() ? depth : static_cast<std::uint16_t>(depth + 1);
}

// Whether the search form could differ from the text: an ASCII capital, anything past ASCII, or the
// NUL of an escaped byte.
bool may_change_case(std::string_view text) {
    return std::any_of(text.begin(), text.end(), [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return b >= 0x80 || b == 0 || (b >= 'A' && b <= 'Z');
    });
}

// Appends the form of a carried text that queries are matched against: its full lower-case form, in
// which an escaped byte keeps its three places (NUL and two ASCII digits) but its digits become NULs,
// so that no query matches an escape's spelling ("ff" never finds "report\xff.sql").
void append_search_form(std::string& out, std::string_view text) {
    std::size_t at = out.size();
    unicode::append_lower_case(out, text);
    for (; at + 2 < out.size(); ++at) {
        if (out[at] != '\0') continue;
        out[at + 1] = out[at + 2] = '\0';
        at += 2;
    }
}

// "<dir>/<name>", or the bare name when `dir` is empty (an item directly in the root).
void append_joined(std::string& out, std::string_view dir, std::string_view name) {
    if (!dir.empty()) {
        out.append(dir);
        out += '/';
    }
    out.append(name);
}

// A folder path joined with one name, without doubling a separator the path already ends with.
std::string join_path(std::string_view folder, std::string_view name) {
    std::string out(folder);
    if (out.empty() || out.back() != '/') out += '/';
    out.append(name);
    return out;
}

struct QueuedFolder {
    std::string path;  // as the system spells it, to read it
    EntryFolder folder;
};

// Walks the tree below `root` breadth-first and publishes what it found after every folder that leaves
// a batch of kIndexBatchEntries or more, so one large folder makes one large batch.
void index_builder_thread(std::shared_ptr<SearchState> state, std::string root, StopFlag stop, FolderReader read) {
    std::deque<QueuedFolder> queue;
    queue.push_back({std::move(root), EntryFolder::of("")});
    EntryList batch;
    batch.reserve(kIndexBatchEntries);
    std::size_t published = 0;
    while (!queue.empty()) {
        QueuedFolder current = std::move(queue.front());
        queue.pop_front();
        // Only shortens a dropped index's walk; the identity test at publication is what keeps it out.
        if (stop->load(std::memory_order_relaxed)) return;
        for (FolderChild& child : read(current.path)) {
            // Tested before every child, also one that is skipped below.
            if (batch.size() + published >= kMaxIndexEntries) {
                merge_index_batch(*state, stop, std::move(batch), true, true);
                return;
            }
            if (is_skipped_folder(child.name, child.is_dir)) continue;
            std::string converted;
            const std::string_view name =
                unicode::is_valid_utf8(child.name) ? std::string_view(child.name) : (converted = name_text(child.name));
            batch.add(current.folder, name, child.is_dir);
            if (child.is_dir) queue.push_back({join_path(current.path, child.name), current.folder.child(name)});
        }
        if (batch.size() >= kIndexBatchEntries) {
            const std::size_t size = batch.size();
            if (!merge_index_batch(*state, stop, std::exchange(batch, EntryList{}), false, false)) return;
            published += size;
        }
    }
    merge_index_batch(*state, stop, std::move(batch), true, false);
}

}  // namespace

EntryFolder EntryFolder::of(std::string_view rel) {
    EntryFolder folder;
    folder.rel = rel;
    append_search_form(folder.rel_lower, rel);
    folder.lower_same = folder.rel_lower == folder.rel;
    if (!rel.empty()) {
        const auto slashes = static_cast<std::size_t>(std::count(rel.begin(), rel.end(), '/'));
        folder.child_depth =
            static_cast<std::uint16_t>(std::min<std::size_t>(slashes + 1, std::numeric_limits<std::uint16_t>::max()));
    }
    return folder;
}

EntryFolder EntryFolder::child(std::string_view name) const {
    EntryFolder folder;
    append_joined(folder.rel, rel, name);
    append_joined(folder.rel_lower, rel_lower, {});
    append_search_form(folder.rel_lower, name);
    folder.lower_same = lower_same && folder.rel_lower == folder.rel;
    folder.child_depth = deeper(child_depth);
    return folder;
}

void EntryList::store(IndexEntry& e, std::string_view bytes) {
    if (chunks_.empty() || chunks_.back().size - chunks_.back().used < bytes.size()) {
        const std::size_t size = std::max(kChunkBytes, bytes.size());
        chunks_.push_back({std::make_unique_for_overwrite<char[]>(size), size, 0});
    }
    Chunk& chunk = chunks_.back();
    std::memcpy(chunk.bytes.get() + chunk.used, bytes.data(), bytes.size());
    e.chunk = static_cast<std::uint32_t>(chunks_.size() - 1);
    e.offset = static_cast<std::uint32_t>(chunk.used);
    chunk.used += bytes.size();
    live_bytes_ += bytes.size();
}

void EntryList::add(const EntryFolder& folder, std::string_view name, bool is_dir) {
    IndexEntry e;
    scratch_.clear();
    append_joined(scratch_, folder.rel, name);
    e.path_size = static_cast<std::uint32_t>(scratch_.size());
    e.name_start = static_cast<std::uint32_t>(e.path_size - name.size());
    e.depth = folder.child_depth;
    e.is_dir = is_dir;
    e.lower_size = e.path_size;
    e.lower_name_start = e.name_start;
    if (!folder.lower_same || may_change_case(name)) {
        append_joined(scratch_, folder.rel_lower, {});
        const std::size_t name_at = scratch_.size();
        append_search_form(scratch_, name);
        const std::string_view lower = std::string_view(scratch_).substr(e.path_size);
        e.lower_stored = lower != std::string_view(scratch_).substr(0, e.path_size);
        if (e.lower_stored) {
            e.lower_size = static_cast<std::uint32_t>(lower.size());
            e.lower_name_start = static_cast<std::uint32_t>(name_at - e.path_size);
        } else {
            scratch_.resize(e.path_size);
        }
    }
    store(e, scratch_);
    entries_.push_back(e);
}

void EntryList::append(EntryList&& batch) {
    const auto base = static_cast<std::uint32_t>(chunks_.size());
    for (Chunk& chunk : batch.chunks_)
        chunks_.push_back(std::move(chunk));
    for (IndexEntry e : batch.entries_) {
        e.chunk += base;
        entries_.push_back(e);
    }
    live_bytes_ += batch.live_bytes_;
    dead_bytes_ += batch.dead_bytes_;
    batch = EntryList{};
}

void EntryList::retain(const std::function<bool(std::size_t)>& keep) {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        const IndexEntry& e = entries_[i];
        if (keep(i)) {
            entries_[kept++] = e;
        } else {
            const std::size_t bytes = e.path_size + (e.lower_stored ? e.lower_size : 0);
            dead_bytes_ += bytes;
            live_bytes_ -= bytes;
        }
    }
    entries_.resize(kept);
    // Removed entries leave their texts behind; once they are most of the arena, copy the live ones out.
    if (dead_bytes_ <= live_bytes_) return;
    EntryList compact;
    compact.entries_ = std::move(entries_);
    for (IndexEntry& e : compact.entries_)
        compact.store(e, std::string_view(at(e), e.path_size + (e.lower_stored ? e.lower_size : 0)));
    *this = std::move(compact);
}

std::string normalise_separators(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        if (c == '/' && !out.empty() && out.back() == '/') continue;
        out += c;
    }
    while (!out.empty() && out.back() == '/')
        out.pop_back();
    return out;
}

std::string normalise_search_path(std::string_view text) {
    return unicode::lower_case(normalise_separators(text));
}

std::optional<std::string_view> relative_search_path(std::string_view norm_root, std::string_view norm_path) {
    if (norm_path == norm_root) return std::string_view();
    if (norm_path.size() > norm_root.size() && norm_path.starts_with(norm_root) && norm_path[norm_root.size()] == '/')
        return norm_path.substr(norm_root.size() + 1);
    return std::nullopt;
}

void index_entry(EntryList& list, std::string_view rel_dir, std::string_view name, bool is_dir) {
    list.add(EntryFolder::of(rel_dir), name, is_dir);
}

bool is_skipped_folder(std::string_view name, bool is_dir) {
    return is_dir &&
           std::find(std::begin(kSkippedFolders), std::end(kSkippedFolders), name) != std::end(kSkippedFolders);
}

std::string name_text(std::string_view name) {
    return fsio::path_text(name);
}

std::vector<FolderChild> read_folder_children(const std::string& folder) {
    std::vector<FolderChild> children;
    DIR* listing = ::opendir(folder.c_str());  // close-on-exec
    if (listing == nullptr) return children;
    // A failed step ends the listing with what was read so far; nothing is reported.
    while (const dirent* entry = ::readdir(listing)) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        bool is_dir = entry->d_type == DT_DIR;
        if (entry->d_type == DT_UNKNOWN) {
            // Some file systems leave the type out; ask without following a link.
            struct stat st {};
            is_dir = ::fstatat(::dirfd(listing), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
        }
        children.push_back({std::string(name), is_dir});
    }
    ::closedir(listing);
    return children;
}

void start_search_index(SearchState& state, const std::string& root) {
    SearchIndex index;
    index.root = root;
    index.norm_root = normalise_separators(root);
    index.stop = std::make_shared<std::atomic<bool>>(false);
    // It cannot publish before the caller releases the lock, so the first search sees the index empty.
    std::thread(index_builder_thread, state.shared_from_this(), root, index.stop, state.read_folder).detach();
    state.index = std::move(index);
}

void drop_search_index(std::optional<SearchIndex>& index) {
    if (!index) return;
    index->stop->store(true, std::memory_order_relaxed);
    index.reset();
}

bool merge_index_batch(SearchState& state, const StopFlag& stop, EntryList&& batch, bool final, bool partial) {
    std::lock_guard lock(state.mutex);
    if (!state.index || state.index->stop != stop) return false;
    SearchIndex& index = *state.index;
    index.entries.append(std::move(batch));
    if (final) {
        index.building = false;
        index.partial = partial;
        const std::vector<std::string> pending = std::exchange(index.pending, {});
        rescan_index_folders(index, pending, state.read_folder);
    }
    return true;
}

}  // namespace qv::files

#include "files/search_update.hpp"

#include <algorithm>
#include <deque>
#include <limits>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include "files/states.hpp"

namespace qv::files {

namespace {

constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();

// Texts to find at the front of entry paths, each with a number. A few are compared one by one; many
// are looked up by hash, only at the path lengths some text has.
class PrefixTable {
public:
    void add(std::string text, std::size_t number) {
        if (text.size() >= has_size_.size()) has_size_.resize(text.size() + 1);
        has_size_[text.size()] = true;
        texts_.push_back(std::move(text));
        numbers_.push_back(number);
        map_.emplace(texts_.back(), number);
    }
    bool empty() const { return texts_.empty(); }

    // The number of the text that is exactly the first `length` bytes of `path`, or kNone.
    std::size_t exact(std::string_view path, std::size_t length) const {
        if (length >= has_size_.size() || !has_size_[length]) return kNone;
        if (few()) {
            for (std::size_t i = 0; i < texts_.size(); ++i)
                if (texts_[i].size() == length && path.starts_with(texts_[i])) return numbers_[i];
            return kNone;
        }
        const auto found = map_.find(path.substr(0, length));
        return found == map_.end() ? kNone : found->second;
    }

    // The smallest number among the texts (each ending in "/") that `path` begins with, or kNone.
    std::size_t smallest_below(std::string_view path) const {
        std::size_t smallest = kNone;
        if (few()) {
            for (std::size_t i = 0; i < texts_.size(); ++i)
                if (path.size() > texts_[i].size() && path.starts_with(texts_[i]))
                    smallest = std::min(smallest, numbers_[i]);
            return smallest;
        }
        const std::size_t end = std::min(path.size(), has_size_.size() - 1);  // a text of length at + 1 exists
        for (std::size_t at = path.find('/'); at < end; at = path.find('/', at + 1)) {
            if (!has_size_[at + 1]) continue;
            const auto found = map_.find(path.substr(0, at + 1));
            if (found != map_.end()) smallest = std::min(smallest, found->second);
        }
        return smallest;
    }

private:
    bool few() const { return texts_.size() <= 8; }

    std::deque<std::string> texts_;  // a deque keeps the map's views valid as it grows
    std::vector<std::size_t> numbers_;
    std::unordered_map<std::string_view, std::size_t> map_;
    std::vector<bool> has_size_;
};

// One reported folder and what its rescan found.
struct Rescan {
    std::string folder;                 // as reported (bytes): it is read as spelled
    std::string rel;                    // below the root, exact, carried as the index holds it
    std::string prefix;                 // `rel` and "/", empty for the root: what its children's paths begin with
    std::vector<FolderChild> children;  // present now and not skipped, in listing order
    std::vector<std::string> names;     // their names as text
    std::unordered_set<std::string_view> fresh;
    std::unordered_map<std::string_view, bool> old;  // its children in the index by name: folder flag
    std::vector<std::size_t> new_children;           // positions in `children` of those not in the index
    std::unordered_set<std::string> walked;          // names added below it by an earlier folder's walk
    bool removes_children = false;
    std::size_t removed = 0;  // entries that this folder is the first in the report to remove
};

bool in_skipped_folder(std::string_view rel) {
    for (std::size_t start = 0; start <= rel.size();) {
        const std::size_t end = std::min(rel.find('/', start), rel.size());
        if (is_skipped_folder(rel.substr(start, end - start), true)) return true;
        start = end + 1;
    }
    return false;
}

std::string join_path(std::string_view folder, std::string_view name) {
    std::string out(folder);
    if (out.empty() || out.back() != '/') out += '/';
    out.append(name);
    return out;
}

// The folders to rescan: under the root, outside skipped folders, each once (a repeat finds nothing
// left to change), in report order.
std::vector<Rescan> reported_folders(const SearchIndex& index, std::span<const std::string> folders) {
    std::vector<Rescan> rescans;
    std::unordered_set<std::string> seen;
    for (const std::string& folder : folders) {
        const std::string norm = normalise_separators(folder);
        const auto rel = relative_search_path(index.norm_root, norm);
        if (!rel || (!rel->empty() && in_skipped_folder(*rel)) || !seen.emplace(*rel).second) continue;
        Rescan& r = rescans.emplace_back();
        r.folder = folder;
        r.rel = name_text(*rel);
        r.prefix = rel->empty() ? "" : r.rel + "/";
    }
    return rescans;
}

void read_present_children(Rescan& r, const FolderReader& read) {
    for (FolderChild& child : read(r.folder)) {
        if (is_skipped_folder(child.name, child.is_dir)) continue;
        r.names.push_back(name_text(child.name));
        r.children.push_back(std::move(child));
    }
    r.fresh.insert(r.names.begin(), r.names.end());
}

struct Walk {
    SearchIndex& index;
    const FolderReader& read;
    std::size_t max_entries;
    std::size_t removals_ahead;  // entries that later folders of the report remove
    std::vector<Rescan>& rescans;
    const std::unordered_map<std::string_view, std::size_t>& by_rel;
    std::size_t current;  // the position of the folder being applied
};

struct QueuedFolder {
    std::string path;
    EntryFolder folder;
};

// Adds everything below a new folder, breadth-first. The cap counts the entries as they would stand
// had the folders before this one been applied one by one: later folders' removals still ahead.
void add_subtree(Walk& w, std::string path, EntryFolder folder) {
    std::deque<QueuedFolder> queue;
    queue.push_back({std::move(path), std::move(folder)});
    while (!queue.empty()) {
        QueuedFolder current = std::move(queue.front());
        queue.pop_front();
        // A later folder of the report that this walk fills sees these children as already indexed.
        const auto later = w.by_rel.find(current.folder.rel);
        Rescan* filled = later != w.by_rel.end() && later->second > w.current ? &w.rescans[later->second] : nullptr;
        for (FolderChild& child : w.read(current.path)) {
            if (w.index.entries.size() + w.removals_ahead >= w.max_entries) {
                w.index.partial = true;
                return;
            }
            if (is_skipped_folder(child.name, child.is_dir)) continue;
            const std::string name = name_text(child.name);
            w.index.entries.add(current.folder, name, child.is_dir);
            if (filled) filled->walked.insert(name);
            if (child.is_dir) queue.push_back({join_path(current.path, child.name), current.folder.child(name)});
        }
    }
}

}  // namespace

void rescan_index_folders(SearchIndex& index, std::span<const std::string> folders, const FolderReader& read,
                          std::size_t max_entries) {
    std::vector<Rescan> rescans = reported_folders(index, folders);
    if (rescans.empty()) return;
    PrefixTable parents;
    std::unordered_map<std::string_view, std::size_t> by_rel;
    for (std::size_t i = 0; i < rescans.size(); ++i) {
        parents.add(rescans[i].prefix, i);
        by_rel.emplace(rescans[i].rel, i);
    }
    EntryList& entries = index.entries;

    // One pass: the children each reported folder has in the index.
    for (std::size_t e = 0; e < entries.size(); ++e) {
        const IndexEntry& entry = entries[e];
        const std::size_t i = parents.exact(entries.path(entry), entry.name_start);
        if (i != kNone) rescans[i].old.emplace(entries.name(entry), entry.is_dir);
    }

    // Read the folders: what is new, and what is gone (a folder gone takes its subtree along).
    PrefixTable gone_folders;
    for (std::size_t i = 0; i < rescans.size(); ++i) {
        Rescan& r = rescans[i];
        read_present_children(r, read);
        for (std::size_t k = 0; k < r.names.size(); ++k)
            if (!r.old.contains(r.names[k])) r.new_children.push_back(k);
        for (const auto& [name, is_dir] : r.old) {
            if (r.fresh.contains(name)) continue;
            r.removes_children = true;
            if (is_dir) gone_folders.add(r.prefix + std::string(name) + "/", i);
        }
        r.old.clear();  // its views into the arena do not survive the removal below
    }

    // One compacting pass removes everything gone, each entry counted for the first folder that removes it.
    const bool any_removed = !gone_folders.empty() || std::any_of(rescans.begin(), rescans.end(),
                                                                  [](const Rescan& r) { return r.removes_children; });
    std::size_t removed_total = 0;
    if (any_removed) {
        entries.retain([&](std::size_t e) {
            const IndexEntry& entry = entries[e];
            const std::string_view path = entries.path(entry);
            std::size_t first = gone_folders.smallest_below(path);
            const std::size_t i = parents.exact(path, entry.name_start);
            if (i != kNone && rescans[i].removes_children && !rescans[i].fresh.contains(entries.name(entry)))
                first = std::min(first, i);
            if (first == kNone) return true;
            ++rescans[first].removed;
            ++removed_total;
            return false;
        });
    }

    // The new items in report order, each folder's subtree ahead of the folder itself.
    Walk walk{index, read, max_entries, removed_total, rescans, by_rel, 0};
    for (std::size_t i = 0; i < rescans.size(); ++i) {
        Rescan& r = rescans[i];
        walk.current = i;
        walk.removals_ahead -= r.removed;
        const EntryFolder folder = EntryFolder::of(r.rel);
        for (const std::size_t k : r.new_children) {
            const std::string& name = r.names[k];
            if (r.walked.contains(name)) continue;
            if (r.children[k].is_dir) add_subtree(walk, join_path(r.folder, r.children[k].name), folder.child(name));
            entries.add(folder, name, r.children[k].is_dir);
        }
    }
}

void update_index_for_changes(SearchState& state, const std::vector<std::string>& folders) {
    std::lock_guard lock(state.mutex);
    if (!state.index) return;
    if (state.index->building) {
        state.index->pending.insert(state.index->pending.end(), folders.begin(), folders.end());
        return;
    }
    rescan_index_folders(*state.index, folders, state.read_folder);
}

}  // namespace qv::files

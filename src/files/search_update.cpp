#include "files/search_update.hpp"

#include <algorithm>
#include <deque>
#include <limits>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "core/fs/folder_chain.hpp"
#include "core/fs/path_text.hpp"
#include "files/states.hpp"

namespace qv::files {

namespace {

constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();

// One reported folder and what its rescan found.
struct Rescan {
    std::string rel;                           // below the root, exact (bytes)
    std::string rel_text;                      // the same carried, as the index holds names
    std::vector<std::string_view> names;       // its components as spelled: what leads to it from the root
    std::vector<std::string_view> name_texts;  // the same carried
    FolderRef folder;                          // its folder in the index, made when the index had none
    std::vector<FolderChild> children;         // present now and not left out, in listing order
    std::vector<std::string> texts;            // their names carried
    std::unordered_set<std::string_view> fresh;
    std::unordered_map<std::string_view, bool> old;  // its children in the index by name: folder flag
    std::vector<std::size_t> new_children;           // positions in `children` of those not in the index
    std::unordered_set<std::string> walked;          // names added below it by an earlier folder's walk
    bool removes_children = false;
    std::size_t removed = 0;  // entries that this folder is the first in the report to remove
};

bool in_skipped_folder(std::string_view rel) {
    for (const std::string_view part : fsio::relative_names(rel))
        if (is_skipped_folder(part, true)) return true;
    return false;
}

// The folders to rescan from their paths below the root: outside skipped folders, each once (a repeat
// finds nothing left to change), in report order.
std::vector<Rescan> rescans_of(std::span<const std::string> rels) {
    std::vector<Rescan> rescans;
    std::unordered_set<std::string_view> seen;
    for (const std::string& rel : rels) {
        if ((!rel.empty() && in_skipped_folder(rel)) || !seen.emplace(rel).second) continue;
        Rescan& r = rescans.emplace_back();
        r.rel = rel;
        r.rel_text = name_text(rel);
    }
    // Views into `rel` only once the list stops growing.
    for (Rescan& r : rescans) {
        r.names = fsio::relative_names(r.rel);
        r.name_texts = fsio::relative_names(r.rel_text);  // the carried form keeps every "/" where it was
    }
    return rescans;
}

void read_present_children(Rescan& r, const FolderReader& read) {
    for (FolderChild& child : read(r.names)) {
        std::string text = name_text(child.name);
        if (is_left_out(text, child.is_dir)) continue;
        r.texts.push_back(std::move(text));
        r.children.push_back(std::move(child));
    }
    r.fresh.insert(r.texts.begin(), r.texts.end());
}

struct Walk {
    SearchIndex& index;
    const FolderReader& read;
    std::size_t max_entries;
    std::size_t removals_ahead;  // entries that later folders of the report remove
    std::vector<Rescan>& rescans;
    const std::vector<std::uint32_t>& rescan_of;  // by folder number: the reported folder's place, or kNone
    std::size_t current;                          // the position of the folder being applied
};

// A folder of a new subtree, waiting to be read. Its index folder is made with its first item.
struct QueuedFolder {
    std::vector<std::string> names;  // as the system spells them, from the root
    FolderRef parent;
    std::string text;  // its own name as text
};

// Adds everything below a new folder, breadth-first. The cap counts the entries as they would stand
// had the folders before this one been applied one by one: later folders' removals still ahead.
void add_subtree(Walk& w, QueuedFolder top) {
    EntryList& entries = w.index.entries;
    std::deque<QueuedFolder> queue;
    queue.push_back(std::move(top));
    std::vector<std::string_view> names;
    while (!queue.empty()) {
        QueuedFolder current = std::move(queue.front());
        queue.pop_front();
        std::optional<FolderRef> folder = entries.find_folder(current.parent, current.text);
        // A later folder of the report that this walk fills sees these children as already indexed.
        Rescan* filled = nullptr;
        if (folder && folder->number < w.rescan_of.size()) {
            const std::uint32_t later = w.rescan_of[folder->number];
            if (later != kNone && later > w.current) filled = &w.rescans[later];
        }
        names.assign(current.names.begin(), current.names.end());
        for (FolderChild& child : w.read(names)) {
            if (entries.size() + w.removals_ahead >= w.max_entries) {
                w.index.partial = true;
                return;
            }
            std::string text = name_text(child.name);
            if (is_left_out(text, child.is_dir)) continue;
            if (!folder) folder = entries.new_folder(current.parent, current.text);
            entries.add(*folder, text, child.is_dir);
            if (filled) filled->walked.insert(text);
            if (child.is_dir) {
                std::vector<std::string> deeper = current.names;
                deeper.push_back(std::move(child.name));
                queue.push_back({std::move(deeper), *folder, std::move(text)});
            }
        }
    }
}

void rescan_below_root(SearchIndex& index, std::span<const std::string> rels, const FolderReaders& readers,
                       std::size_t max_entries) {
    std::vector<Rescan> rescans = rescans_of(rels);
    if (rescans.empty()) return;
    EntryList& entries = index.entries;
    // Each reported folder's place in the index, made when missing: a walk that reaches it then knows it.
    for (Rescan& r : rescans) {
        r.folder = entries.root();
        for (const std::string_view text : r.name_texts)
            r.folder = entries.folder_in(r.folder, text);
    }
    const std::size_t folder_count = entries.folder_count();
    std::vector<std::uint32_t> rescan_of(folder_count, kNone);
    for (std::size_t i = 0; i < rescans.size(); ++i)
        rescan_of[rescans[i].folder.number] = static_cast<std::uint32_t>(i);

    // One pass: the children each reported folder has in the index.
    for (std::size_t e = 0; e < entries.size(); ++e) {
        const IndexEntry& entry = entries[e];
        if (const std::uint32_t i = rescan_of[entry.folder]; i != kNone)
            rescans[i].old.emplace(entries.name(entry), entry.is_dir);
    }

    // Read the folders: what is new, and what is gone (a folder gone takes its subtree along).
    const FolderReader read = readers(index.root);
    std::vector<std::uint32_t> gone_first;  // by folder number: the first folder of the report that removes it
    bool removes = false;
    for (std::size_t i = 0; i < rescans.size(); ++i) {
        Rescan& r = rescans[i];
        read_present_children(r, read);
        for (std::size_t k = 0; k < r.texts.size(); ++k)
            if (!r.old.contains(r.texts[k])) r.new_children.push_back(k);
        for (const auto& [name, is_dir] : r.old) {
            if (r.fresh.contains(name)) continue;
            r.removes_children = removes = true;
            const auto gone = is_dir ? entries.find_folder(r.folder, name) : std::nullopt;
            if (!gone) continue;  // nothing was ever indexed below it
            if (gone_first.empty()) gone_first.assign(folder_count, kNone);
            gone_first[gone->number] = std::min(gone_first[gone->number], static_cast<std::uint32_t>(i));
        }
        r.old.clear();
    }
    // Parents come before their children: what is below a gone folder goes with it.
    if (!gone_first.empty()) {
        for (std::uint32_t f = 1; f < folder_count; ++f)
            gone_first[f] = std::min(gone_first[f], gone_first[entries.folder(f).parent]);
    }

    // One compacting pass removes everything gone, each entry counted for the first folder that removes it.
    std::size_t removed_total = 0;
    if (removes) {
        entries.retain([&](std::size_t e) {
            const IndexEntry& entry = entries[e];
            std::uint32_t first = gone_first.empty() ? kNone : gone_first[entry.folder];
            const std::uint32_t i = rescan_of[entry.folder];
            if (i != kNone && rescans[i].removes_children && !rescans[i].fresh.contains(entries.name(entry)))
                first = std::min(first, i);
            if (first == kNone) return true;
            ++rescans[first].removed;
            ++removed_total;
            return false;
        });
    }

    // The new items in report order, each folder's subtree ahead of the folder itself.
    Walk walk{index, read, max_entries, removed_total, rescans, rescan_of, 0};
    for (std::size_t i = 0; i < rescans.size(); ++i) {
        Rescan& r = rescans[i];
        walk.current = i;
        walk.removals_ahead -= r.removed;
        for (const std::size_t k : r.new_children) {
            const std::string& name = r.texts[k];
            if (r.walked.contains(name)) continue;
            if (r.children[k].is_dir) {
                std::vector<std::string> names(r.names.begin(), r.names.end());
                names.push_back(r.children[k].name);
                add_subtree(walk, {std::move(names), r.folder, name});
            }
            entries.add(r.folder, name, r.children[k].is_dir);
        }
    }
    entries.tidy();
}

}  // namespace

void rescan_index_folders(SearchIndex& index, std::span<const std::string> folders, const FolderReaders& readers,
                          std::size_t max_entries) {
    std::vector<std::string> rels;
    rels.reserve(folders.size());
    for (const std::string& folder : folders) {
        const std::string norm = normalise_separators(folder);
        if (const auto rel = relative_search_path(index.norm_root, norm)) rels.emplace_back(*rel);
    }
    rescan_below_root(index, rels, readers, max_entries);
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

void update_index_below(SearchState& state, const std::string& folder) {
    std::lock_guard lock(state.mutex);
    if (!state.index) return;
    SearchIndex& index = *state.index;
    const std::string norm = normalise_separators(folder);
    std::string top;  // the folder below the root, or the root when the whole index lies below the folder
    if (const auto rel = relative_search_path(index.norm_root, norm)) {
        top = *rel;
    } else if (!relative_search_path(norm, index.norm_root)) {
        return;  // the folder and the index have nothing in common
    }
    if (index.building) {
        const std::string root = index.root;
        drop_search_index(state.index);
        start_search_index(state, root);
        return;
    }
    // The folder, then every indexed folder below it, in index order.
    std::vector<std::string> rels{top};
    const EntryList& entries = index.entries;
    const std::string top_text = name_text(top);
    if (const auto base = entries.find_folder(fsio::relative_names(top_text))) {
        std::vector<std::uint8_t> below(entries.folder_count(), 0);
        below[base->number] = 1;
        for (std::uint32_t f = base->number + 1; f < entries.folder_count(); ++f)
            below[f] = below[entries.folder(f).parent];
        for (std::size_t e = 0; e < entries.size(); ++e)
            if (entries[e].is_dir && below[entries[e].folder])
                if (auto rel = fsio::path_bytes(entries.path(e))) rels.push_back(std::move(*rel));
    }
    rescan_below_root(index, rels, state.read_folder, kMaxIndexEntries);
}

}  // namespace qv::files

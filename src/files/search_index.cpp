#include "files/search_index.hpp"

#include <dirent.h>

#include <algorithm>
#include <deque>
#include <thread>
#include <utility>

#include "core/fs/folder_chain.hpp"
#include "core/fs/fs.hpp"
#include "core/fs/path_text.hpp"
#include "core/unicode/text.hpp"
#include "core/unicode/utf8.hpp"
#include "files/search_update.hpp"
#include "files/states.hpp"

namespace qv::files {

namespace {

using StopFlag = std::shared_ptr<std::atomic<bool>>;

// A folder the builder met: how it is reached from the root, and the index folder it lies in.
struct MetFolder {
    std::uint32_t parent = 0;  // in the builder's list of met folders; the root is its own
    std::string name;          // as the system spells it
    FolderRef in;
};

// Whether a name as the system spells it is also its carried form, so the walk need not copy it.
bool is_own_text(std::string_view name) {
    return name.find('\0') == std::string_view::npos && unicode::is_valid_utf8(name);
}

// The names that lead to met folder `at` from the root.
void names_of(const std::deque<MetFolder>& met, std::uint32_t at, std::vector<std::string_view>& names) {
    names.clear();
    for (; at != 0; at = met[at].parent)
        names.push_back(met[at].name);
    std::reverse(names.begin(), names.end());
}

// Walks the tree below `root` breadth-first and publishes what it found after every folder that leaves
// a batch of kIndexBatchEntries or more, so one large folder makes one large batch.
void index_builder_thread(std::shared_ptr<SearchState> state, std::string root, StopFlag stop, FolderReaders readers) {
    const FolderReader read = readers(root);
    std::deque<MetFolder> met{{0, {}, {}}};
    std::deque<std::uint32_t> queue{0};
    EntryList batch = EntryList::batch_after(1);  // the index holds its root folder
    batch.reserve(kIndexBatchEntries);
    std::size_t published = 0;
    std::vector<std::string_view> names;
    while (!queue.empty()) {
        const std::uint32_t current = queue.front();
        queue.pop_front();
        // Only shortens a dropped index's walk; the identity test at publication is what keeps it out.
        if (stop->load(std::memory_order_relaxed)) return;
        names_of(met, current, names);
        std::optional<FolderRef> folder;  // made with its first item
        if (current == 0) folder = FolderRef{};
        for (FolderChild& child : read(names)) {
            // Tested before every child, also one that is left out below.
            if (batch.size() + published >= kMaxIndexEntries) {
                merge_index_batch(*state, stop, batch, true, true);
                return;
            }
            std::string converted;  // only for a name that is not its own carried form
            const std::string_view name =
                is_own_text(child.name) ? std::string_view(child.name) : (converted = name_text(child.name));
            if (is_left_out(name, child.is_dir)) continue;
            if (!folder) folder = batch.new_folder(met[current].in, name_text(met[current].name));
            batch.add(*folder, name, child.is_dir);
            if (child.is_dir) {
                met.push_back({current, std::move(child.name), *folder});
                queue.push_back(static_cast<std::uint32_t>(met.size() - 1));
            }
        }
        if (batch.size() >= kIndexBatchEntries) {
            if (!merge_index_batch(*state, stop, batch, false, false)) return;
            published += batch.size();
            batch.next_batch();
        }
    }
    merge_index_batch(*state, stop, batch, true, false);
}

}  // namespace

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
    FolderRef folder = list.root();
    for (const std::string_view part : fsio::relative_names(rel_dir))
        folder = list.folder_in(folder, part);
    list.add(folder, name, is_dir);
}

bool is_skipped_folder(std::string_view name, bool is_dir) {
    return is_dir &&
           std::find(std::begin(kSkippedFolders), std::end(kSkippedFolders), name) != std::end(kSkippedFolders);
}

bool is_left_out(std::string_view name, bool is_dir) {
    return name.size() > kMaxIndexedName || is_skipped_folder(name, is_dir);
}

std::string name_text(std::string_view name) {
    return fsio::path_text(name);
}

std::vector<FolderChild> read_folder_children(int folder_fd) {
    std::vector<FolderChild> children;
    // A failed step ends the listing with what was read so far; nothing is reported.
    fsio::each_entry_of_unread_folder(folder_fd, [&children](std::string_view name, unsigned char type) {
        children.push_back({std::string(name), type == DT_DIR});
    });
    return children;
}

FolderReader folder_reader(const std::string& root) {
    auto chain = std::make_shared<fsio::FolderChain>(root);
    return [chain](std::span<const std::string_view> names) {
        const auto folder = chain->open(names);
        return folder ? read_folder_children(folder->get()) : std::vector<FolderChild>{};
    };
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

bool merge_index_batch(SearchState& state, const StopFlag& stop, const EntryList& batch, bool final, bool partial) {
    std::lock_guard lock(state.mutex);
    if (!state.index || state.index->stop != stop) return false;
    SearchIndex& index = *state.index;
    index.entries.append(batch);
    if (final) {
        index.building = false;
        index.partial = partial;
        const std::vector<std::string> pending = std::exchange(index.pending, {});
        rescan_index_folders(index, pending, state.read_folder);
    }
    return true;
}

}  // namespace qv::files

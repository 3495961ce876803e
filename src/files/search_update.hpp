// files/search_update.hpp — the folder watcher's reports applied to the file-name index without a
// rebuild: each changed folder's children in the index are compared with the folder on disk.
#pragma once
#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "files/search_index.hpp"

namespace qv::files {

// Applies one report of changed folders (absolute paths as the watcher spelled them, bytes). A complete index
// takes it at once, under one hold of the lock, so a search never sees half of it; an index still
// building queues the folders for its final batch; without an index the report is dropped.
void update_index_for_changes(SearchState& state, const std::vector<std::string>& folders);

// Brings the index up to date with everything at or below `folder`, after the watcher lost track of
// what changed there: every indexed folder below it (and the folder itself) is rescanned. An index
// still building starts again, since folders it already read may have changed.
void update_index_below(SearchState& state, const std::string& folder);

// Brings each reported folder that lies under the index's root (and not in a skipped folder) in line
// with the disk: items gone leave with everything below them; new items are added, a new folder after
// its whole subtree; items present before and after keep their entries. The result is that of
// rescanning the folders one by one in report order, but the whole report costs two passes over the
// index instead of two per folder. Folders are read below the index's root with `readers` (never through
// a link). Subtree walks stop at `max_entries` and mark the index partial.
void rescan_index_folders(SearchIndex& index, std::span<const std::string> folders, const FolderReaders& readers,
                          std::size_t max_entries = kMaxIndexEntries);

}  // namespace qv::files

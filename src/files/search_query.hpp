// files/search_query.hpp — the explorer's quick-open search: ranked hits from the file-name index of
// the folder (or of a folder above it), starting that index when none covers the folder yet.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "core/json/record.hpp"
#include "core/result.hpp"
#include "files/path_parts.hpp"  // text::not_a_folder

namespace qv::files {

struct SearchState;

// One hit.
struct FileEntry {
    std::string name;  // the item's own name, as shown (core/fs/path_text.hpp)
    std::string path;  // the index's root joined with the item's relative path, carried
    bool is_dir = false;

    static constexpr std::string_view json_name = "FileEntry";
    static constexpr auto json_fields() {
        return std::tuple{json::required("name", &FileEntry::name), json::required("path", &FileEntry::path),
                          json::required("isDir", &FileEntry::is_dir)};
    }
    bool operator==(const FileEntry&) const = default;
};

struct SearchAnswer {
    std::vector<FileEntry> hits;  // best first
    bool truncated = false;       // more entries matched than `limit`
    bool indexing = false;        // the index is still being built: more may match later
    bool partial = false;         // the index stopped at its entry cap
    std::uint64_t indexed = 0;    // entries in the whole index

    static constexpr std::string_view json_name = "SearchAnswer";
    static constexpr auto json_fields() {
        return std::tuple{
            json::required("hits", &SearchAnswer::hits), json::required("truncated", &SearchAnswer::truncated),
            json::required("indexing", &SearchAnswer::indexing), json::required("partial", &SearchAnswer::partial),
            json::required("indexed", &SearchAnswer::indexed)};
    }
};

// The query's tokens: split at Unicode White_Space, fully lower-cased; nothing else changes.
std::vector<std::string> search_tokens(std::string_view query);

// The best `limit` items below `root` (bytes) whose path relative to `root` holds every token (lower score
// first: the fewer folders between, the better; all tokens in the name, and the name beginning with
// the first token, are better still). A blank query matches nothing but still starts the index.
Result<SearchAnswer> search_paths(SearchState& state, const std::string& root, const std::string& query,
                                  std::uint64_t limit);

// Throws the index away; the next search walks the tree again.
void invalidate_search_index(SearchState& state);

}  // namespace qv::files

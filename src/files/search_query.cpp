#include "files/search_query.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <mutex>

#include "core/fs/path_text.hpp"
#include "core/unicode/text.hpp"
#include "files/states.hpp"

namespace qv::files {

namespace {

// A match kept for the reply. Lower is better: score, then the lower-case path below the search root,
// then the earlier entry.
struct Hit {
    std::int32_t score = 0;
    std::string_view rel;
    std::size_t at = 0;

    bool operator<(const Hit& other) const {
        return std::tie(score, rel, at) < std::tie(other.score, other.rel, other.at);
    }
};

bool is_folder(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Uses the index when it is for `qroot` or for a folder above it (unless that one stopped at its cap);
// otherwise starts a new one for `root`.
SearchIndex& index_for(SearchState& state, const std::string& root, std::string_view qroot) {
    std::optional<SearchIndex>& index = state.index;
    if (index && (index->norm_root == qroot || (!index->partial && relative_search_path(index->norm_root, qroot))))
        return *index;
    drop_search_index(index);
    start_search_index(state, root);
    return *index;
}

std::string join_path(std::string_view root, std::string_view rel) {
    std::string out(root);
    if (out.empty() || out.back() != '/') out += '/';
    out.append(rel);
    return out;
}

bool holds_all(std::string_view text, const std::vector<std::string>& tokens) {
    return std::all_of(tokens.begin(), tokens.end(),
                       [text](const std::string& token) { return text.find(token) != std::string_view::npos; });
}

}  // namespace

std::vector<std::string> search_tokens(std::string_view query) {
    std::vector<std::string> tokens;
    for (const std::string_view piece : unicode::split_at_white_space(query))
        tokens.push_back(unicode::lower_case(piece));
    return tokens;
}

Result<SearchAnswer> search_paths(SearchState& state, const std::string& root, const std::string& query,
                                  std::uint64_t limit) {
    const std::vector<std::string> tokens = search_tokens(query);
    if (!is_folder(root)) return fail(text::not_a_folder(root));
    const std::string qroot = normalise_separators(root);

    std::lock_guard lock(state.mutex);
    const SearchIndex& index = index_for(state, root, qroot);
    const EntryList& entries = index.entries;
    SearchAnswer answer;
    answer.indexing = index.building;
    answer.partial = index.partial;
    answer.indexed = entries.size();
    if (tokens.empty()) return answer;

    // The search root inside the index: its entries' paths begin with `filter`, their lower-case
    // forms with as many bytes as `lower_filter` has.
    const std::string rel = name_text(relative_search_path(index.norm_root, qroot).value_or(""));
    const std::string filter = rel.empty() ? "" : rel + "/";
    const std::size_t lower_filter = rel.empty() ? 0 : unicode::lower_case(rel).size() + 1;
    const int levels = rel.empty() ? 0 : static_cast<int>(std::count(rel.begin(), rel.end(), '/')) + 1;

    std::vector<Hit> heap;  // the `limit` best so far, the worst on top
    heap.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(limit, 1024)));
    std::uint64_t matched = 0;
    for (std::size_t at = 0; at < entries.size(); ++at) {
        const IndexEntry& entry = entries[at];
        if (!filter.empty() && !entries.path(entry).starts_with(filter)) continue;
        const std::string_view lower = entries.lower(entry);
        const std::string_view below = lower.substr(lower_filter);
        if (!holds_all(below, tokens)) continue;
        ++matched;
        if (limit == 0) continue;
        const std::string_view name = lower.substr(entry.lower_name_start);
        Hit hit{std::max(0, entry.depth - levels), below, at};
        if (holds_all(name, tokens)) hit.score -= 1000;
        if (name.starts_with(tokens.front())) hit.score -= 500;
        if (heap.size() < limit) {
            heap.push_back(hit);
            std::push_heap(heap.begin(), heap.end());
        } else if (hit < heap.front()) {
            std::pop_heap(heap.begin(), heap.end());
            heap.back() = hit;
            std::push_heap(heap.begin(), heap.end());
        }
    }
    std::sort_heap(heap.begin(), heap.end());

    answer.truncated = matched > limit;
    answer.hits.reserve(heap.size());
    const std::string root_text = name_text(index.root);
    for (const Hit& hit : heap) {
        const IndexEntry& entry = entries[hit.at];
        answer.hits.push_back(
            {fsio::shown_text(entries.name(entry)), join_path(root_text, entries.path(entry)), entry.is_dir});
    }
    return answer;
}

void invalidate_search_index(SearchState& state) {
    std::lock_guard lock(state.mutex);
    drop_search_index(state.index);
}

}  // namespace qv::files

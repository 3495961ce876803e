#include "files/search_query.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <mutex>

#include "core/fs/folder_chain.hpp"
#include "core/fs/path_text.hpp"
#include "core/unicode/byte_classes.hpp"
#include "core/unicode/text.hpp"
#include "files/states.hpp"

namespace qv::files {

namespace {

// A match kept for the reply. Lower is better: score, then the lower-case path below the search root,
// then the earlier entry.
struct Hit {
    std::int32_t score = 0;
    std::string rel;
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

// What a name can take off a match's depth: 1000 when it holds every token, 500 more when it starts with
// the first.
constexpr int kBestNameScore = 1500;

// Whether `text` holds `token` (not empty). Names are short: a plain loop over them costs less than the C
// library's search, which is made for long texts.
bool holds(std::string_view text, std::string_view token) {
    if (token.size() > text.size()) return false;
    const char first = token.front();
    const char* const last = text.data() + (text.size() - token.size());
    for (const char* p = text.data(); p <= last; ++p) {
        if (*p != first) continue;
        std::size_t k = 1;
        while (k < token.size() && p[k] == token[k])
            ++k;
        if (k == token.size()) return true;
    }
    return false;
}

bool holds_all(std::string_view text, const std::vector<std::string>& tokens) {
    return std::all_of(tokens.begin(), tokens.end(), [text](const std::string& token) { return holds(text, token); });
}

// Which tokens occur in the lower-case paths below the search root, without building them: a path is
// its folder's path, "/" and its name, so a token occurs in it when it occurs in the folder's path (known
// from the pass over the folders, parents first) or in what the name adds. A token without "/" can only
// be in the name; one with "/" may also start in the folder's path, so the last bytes of that path (one
// fewer than the longest such token) are kept per folder. Up to 64 tokens are tracked this way; any
// further ones are tested on the whole path of the items that pass the first 64.
class TokenMatcher {
public:
    TokenMatcher(const EntryList& entries, std::uint32_t base, const std::vector<std::string>& tokens)
        : entries_(entries), base_(base), tokens_(tokens) {
        tracked_ = std::min<std::size_t>(tokens.size(), 64);
        all_ = tracked_ == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << tracked_) - 1;
        for (std::size_t t = 0; t < tracked_; ++t) {
            if (tokens[t].find('/') == std::string::npos) continue;
            slashed_ |= std::uint64_t{1} << t;
            tail_bytes_ = std::max(tail_bytes_, tokens[t].size() - 1);
        }
        for (std::size_t t = 0; t < tracked_; ++t) {
            token_classes_.push_back(unicode::byte_classes(tokens[t]));
            longest_first_.push_back(t);
        }
        std::stable_sort(longest_first_.begin(), longest_first_.end(),
                         [&](std::size_t a, std::size_t b) { return tokens[a].size() > tokens[b].size(); });
        const std::size_t count = entries.folder_count();
        under_.assign(count, 0);
        found_.assign(count, 0);
        if (slashed_) tails_.assign(count, {});
        under_[base] = 1;
        for (std::uint32_t f = base + 1; f < count; ++f) {
            const IndexFolder& folder = entries.folder(f);
            if (!under_[folder.parent]) continue;
            under_[f] = 1;
            found_[f] = found_[folder.parent] |
                        found_in(folder.parent, entries.lower_name(folder), folder.classes, found_[folder.parent]);
            if (slashed_) tails_[f] = tail_of(folder.parent, entries.lower_name(folder));
        }
    }

    bool is_below(const IndexEntry& e) const { return under_[e.folder] != 0; }

    // Whether every token occurs in the item's lower-case path below the search root.
    bool matches(const IndexEntry& e) {
        const std::uint64_t wanted = all_ & ~found_[e.folder];
        if (wanted && !name_holds(e.folder, entries_.lower_name(e), e.classes, wanted)) return false;
        if (tracked_ == tokens_.size()) return true;
        rel_.clear();
        entries_.append_path_below(rel_, e, base_, true);
        return std::all_of(tokens_.begin() + static_cast<std::ptrdiff_t>(tracked_), tokens_.end(),
                           [&](const std::string& token) { return rel_.find(token) != std::string::npos; });
    }

private:
    // Whether every token in `wanted` occurs in what the item's `name` (of byte classes `classes`) adds to
    // the path of `folder`. The longest tokens, the likeliest to be missing, are looked for first.
    bool name_holds(std::uint32_t folder, std::string_view name, std::uint32_t classes, std::uint64_t wanted) {
        bool window_made = false;
        for (const std::size_t t : longest_first_) {
            const std::uint64_t bit = std::uint64_t{1} << t;
            if (!(wanted & bit)) continue;
            if ((slashed_ & bit) && !window_made) {
                make_window(folder, name);
                window_made = true;
            }
            if (!token_in(t, name, classes)) return false;
        }
        return true;
    }

    // The tokens not in `known` that occur in what `name` (of byte classes `classes`) adds to the path of
    // `folder`.
    std::uint64_t found_in(std::uint32_t folder, std::string_view name, std::uint32_t classes, std::uint64_t known) {
        std::uint64_t found = 0;
        const std::uint64_t wanted = all_ & ~known;
        if (wanted & slashed_) make_window(folder, name);
        for (std::size_t t = 0; t < tracked_; ++t) {
            const std::uint64_t bit = std::uint64_t{1} << t;
            if ((wanted & bit) && token_in(t, name, classes)) found |= bit;
        }
        return found;
    }

    // Whether tracked token `t` occurs in what `name` (of byte classes `classes`) adds to a path; one with
    // "/" is looked for in the window, made first. A name that lacks one of a token's byte classes is not
    // looked in.
    bool token_in(std::size_t t, std::string_view name, std::uint32_t classes) const {
        if (slashed_ & (std::uint64_t{1} << t)) return window_.find(tokens_[t]) != std::string::npos;
        return unicode::may_hold(classes, token_classes_[t]) && holds(name, tokens_[t]);
    }

    // What `name` adds to the path of `folder`, after the end of that path that tokens with "/" may
    // start in.
    void make_window(std::uint32_t folder, std::string_view name) {
        window_.clear();
        if (folder != base_) {
            window_ = tails_[folder];
            window_ += '/';
        }
        window_.append(name);
    }

    // The last `tail_bytes_` bytes of the path of `parent`'s child `name`.
    std::string tail_of(std::uint32_t parent, std::string_view name) const {
        std::string path = parent == base_ ? std::string() : tails_[parent] + "/";
        path.append(name);
        if (path.size() > tail_bytes_) path.erase(0, path.size() - tail_bytes_);
        return path;
    }

    const EntryList& entries_;
    std::uint32_t base_;
    const std::vector<std::string>& tokens_;
    std::size_t tracked_ = 0;
    std::uint64_t all_ = 0;
    std::uint64_t slashed_ = 0;  // tokens holding "/"
    std::size_t tail_bytes_ = 0;
    std::vector<std::uint32_t> token_classes_;  // by tracked token: its byte classes
    std::vector<std::size_t> longest_first_;    // the tracked tokens, longest first
    std::vector<std::uint8_t> under_;           // by folder: at or below the search root
    std::vector<std::uint64_t> found_;          // by folder: the tokens in its path below the search root
    std::vector<std::string> tails_;            // by folder: the end of that path, for tokens with "/"
    std::string window_, rel_;
};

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

    // The search root inside the index (carried, as the index holds names); without a folder there,
    // nothing was indexed below it.
    const std::string rel = name_text(relative_search_path(index.norm_root, qroot).value_or(""));
    const auto base = entries.find_folder(fsio::relative_names(rel));
    if (!base) return answer;
    const int levels = base->depth;
    TokenMatcher matcher(entries, base->number, tokens);

    std::vector<Hit> heap;  // the `limit` best so far, the worst on top
    heap.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(limit, 1024)));
    std::uint64_t matched = 0;
    Hit hit;
    for (std::size_t at = 0; at < entries.size(); ++at) {
        const IndexEntry& entry = entries[at];
        if (!matcher.is_below(entry) || !matcher.matches(entry)) continue;
        ++matched;
        if (limit == 0) continue;
        hit.score = std::max(0, entries.depth(entry) - levels);
        // A match too deep to be kept even with the best name is dropped before its name is looked at.
        if (heap.size() == limit && hit.score - kBestNameScore > heap.front().score) continue;
        const std::string_view name = entries.lower_name(entry);
        if (holds_all(name, tokens)) hit.score -= 1000;
        if (name.starts_with(tokens.front())) hit.score -= 500;
        // The path is built only for a match that may be kept.
        if (heap.size() == limit && hit.score > heap.front().score) continue;
        hit.at = at;
        hit.rel.clear();
        entries.append_path_below(hit.rel, entry, base->number, true);
        if (heap.size() < limit) {
            heap.push_back(std::move(hit));
            std::push_heap(heap.begin(), heap.end());
        } else if (hit < heap.front()) {
            std::pop_heap(heap.begin(), heap.end());
            std::swap(heap.back(), hit);
            std::push_heap(heap.begin(), heap.end());
        }
    }
    std::sort_heap(heap.begin(), heap.end());

    answer.truncated = matched > limit;
    answer.hits.reserve(heap.size());
    const std::string root_text = name_text(index.root);
    for (const Hit& kept : heap) {
        const IndexEntry& entry = entries[kept.at];
        answer.hits.push_back(
            {fsio::shown_text(entries.name(entry)), join_path(root_text, entries.path(kept.at)), entry.is_dir});
    }
    return answer;
}

void invalidate_search_index(SearchState& state) {
    std::lock_guard lock(state.mutex);
    drop_search_index(state.index);
}

}  // namespace qv::files

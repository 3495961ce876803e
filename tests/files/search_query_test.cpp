#include "files/search_query.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "core/unicode/text.hpp"

#include "core/json/record_write.hpp"
#include "core/json/writer.hpp"
#include "files/search_support.hpp"
#include "files/search_update.hpp"

namespace qv::test {
namespace {

using files::SearchAnswer;

template <class T>
std::string json_text(const T& value) {
    json::Writer w;
    json::write_json(w, value);
    return w.take();
}

// The hits' paths relative to `root`, best first.
std::vector<std::string> hit_paths(const SearchAnswer& answer, const std::string& root) {
    std::vector<std::string> paths;
    for (const auto& hit : answer.hits) {
        EXPECT_TRUE(hit.path.starts_with(root + "/")) << hit.path;
        paths.push_back(hit.path.substr(root.size() + 1));
    }
    return paths;
}

// Searches until the index covering `root` is complete, then answers that search.
SearchAnswer search_built(files::SearchState& state, const std::string& root, const std::string& query,
                          std::uint64_t limit = 200) {
    auto first = files::search_paths(state, root, query, limit);
    EXPECT_TRUE(first.has_value()) << first.error();
    EXPECT_TRUE(wait_built(state));
    auto answer = files::search_paths(state, root, query, limit);
    EXPECT_TRUE(answer.has_value()) << answer.error();
    EXPECT_FALSE(answer->indexing);
    return *answer;
}

std::shared_ptr<std::atomic<bool>> current_stop(files::SearchState& state) {
    std::lock_guard lock(state.mutex);
    return state.index ? state.index->stop : nullptr;
}

TEST(SearchTokens, SplitAtUnicodeWhiteSpaceAndLowerCaseFully) {
    struct Case {
        std::string_view query;
        std::vector<std::string> tokens;
    };
    const Case cases[] = {
        {"", {}},
        {" \t\r\n ", {}},
        {"Main", {"main"}},
        {"  src   MAIN.rs ", {"src", "main.rs"}},
        {"a\u3000b\u00a0c\u0085d\u2029e\u202ff", {"a", "b", "c", "d", "e", "f"}},
        {"a\u200bb", {"a\u200bb"}},  // a zero-width space is no white space
        {"SRC/Main", {"src/main"}},  // a "/" stays in its token
        {"ΟΔΟΣ ΣΑΣ.TXT", {"οδος", "σασ.txt"}},
        {"İstanbul", {"i̇stanbul"}},  // the root locale's full mapping, not the Turkic one
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        EXPECT_EQ(files::search_tokens(c.query), c.tokens);
    }
}

TEST(SearchPaths, TheFirstSearchStartsTheIndexAndLaterOnesFindHits) {
    TempTree tree;
    tree.file("src/main.rs");
    auto state = make_search_state();
    auto first = files::search_paths(*state, tree.root(), "main", 200);
    ASSERT_TRUE(first.has_value());
    EXPECT_TRUE(first->hits.empty());
    EXPECT_FALSE(first->truncated);
    EXPECT_TRUE(first->indexing);
    EXPECT_FALSE(first->partial);
    EXPECT_EQ(first->indexed, 0u);
    EXPECT_EQ(json_text(*first), R"({"hits":[],"truncated":false,"indexing":true,"partial":false,"indexed":0})");

    const SearchAnswer later = search_built(*state, tree.root(), "MAIN");
    EXPECT_EQ(later.indexed, 2u);
    ASSERT_EQ(later.hits.size(), 1u);
    EXPECT_EQ(json_text(later.hits[0]),
              R"({"name":"main.rs","path":")" + tree.at("src/main.rs") + R"(","isDir":false})");
}

TEST(SearchPaths, RanksByDepthNameAndFirstToken) {
    TempTree tree;
    for (const char* f : {"main.rs", "src/main.rs", "domain.rs", "main/x.txt", "other.txt", "Mainly/deep/no.md"})
        tree.file(f);
    auto state = make_search_state();
    // main −1500, main.rs −1500 (equal scores by path), src/main.rs −1499, domain.rs −1000, main/x.txt 1.
    EXPECT_EQ(hit_paths(search_built(*state, tree.root(), "main"), tree.root()),
              (std::vector<std::string>{"main", "main.rs", "Mainly", "src/main.rs", "domain.rs", "main/x.txt",
                                        "Mainly/deep", "Mainly/deep/no.md"}));
    // Both tokens in the name of a top-level item beat one token in a nested name; the folder name src
    // matches, but the name neither holds both tokens nor begins with src.
    tree.file("src_main.rs");
    tree.file("lib/src-main/readme");
    files::invalidate_search_index(*state);
    EXPECT_EQ(hit_paths(search_built(*state, tree.root(), "src main"), tree.root()),
              (std::vector<std::string>{"src_main.rs", "lib/src-main", "src/main.rs", "lib/src-main/readme"}));
}

TEST(SearchPaths, BlankQueriesAndLimits) {
    TempTree tree;
    // Breadth-first, the weak matches (names that do not begin with the token) are found first.
    for (int i = 0; i < 5; ++i)
        tree.file("xmain" + std::to_string(i));
    tree.file("deep/main_b");
    tree.file("deep/main_a");
    auto state = make_search_state();

    auto blank = files::search_paths(*state, tree.root(), " \t", 200);
    ASSERT_TRUE(blank.has_value());
    EXPECT_TRUE(blank->hits.empty());
    EXPECT_TRUE(blank->indexing);  // a blank query still starts the index
    ASSERT_TRUE(wait_built(*state));
    blank = files::search_paths(*state, tree.root(), "", 200);
    EXPECT_TRUE(blank->hits.empty());
    EXPECT_FALSE(blank->truncated);
    EXPECT_EQ(blank->indexed, 8u);

    struct Case {
        std::string query;
        std::uint64_t limit;
        std::vector<std::string> hits;
        bool truncated;
    };
    const Case cases[] = {
        {"main", 0, {}, true},
        {"nothing", 0, {}, false},
        {"main", 2, {"deep/main_a", "deep/main_b"}, true},  // the best, not the first found
        {"main", 7, {"deep/main_a", "deep/main_b", "xmain0", "xmain1", "xmain2", "xmain3", "xmain4"}, false},
        {"main_a", 1, {"deep/main_a"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query + " " + std::to_string(c.limit));
        const SearchAnswer answer = search_built(*state, tree.root(), c.query, c.limit);
        EXPECT_EQ(hit_paths(answer, tree.root()), c.hits);
        EXPECT_EQ(answer.truncated, c.truncated);
    }
}

TEST(SearchPaths, TokensMatchLowerCasePathsBelowTheSearchRoot) {
    TempTree tree;
    for (const char* f : {"Docs/ΟΔΟΣ", "Docs/Read Me.md", "a\\b.txt", "src/lib/util.rs"})
        tree.file(f);
    auto state = make_search_state();
    struct Case {
        std::string query;
        std::vector<std::string> hits;
    };
    const Case cases[] = {
        {"οδος", {"Docs/ΟΔΟΣ"}},  // a capital sigma ending the word was indexed as the final form
        {"ΟΔΟΣ", {"Docs/ΟΔΟΣ"}},
        {"docs/read", {"Docs/Read Me.md"}},  // "/" matches across folders
        {"read me", {"Docs/Read Me.md"}},    // two tokens, both in the name
        {"a\\b", {"a\\b.txt"}},              // "\" is a character of the name
        {"lib/util", {"src/lib/util.rs"}},
        {"src\\lib", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        EXPECT_EQ(hit_paths(search_built(*state, tree.root(), c.query), tree.root()), c.hits);
    }
}

TEST(SearchPaths, ChoosesTheIndexByRoot) {
    TempTree tree;
    for (const char* f : {"w/src/main.rs", "w/src/sub/main.c", "w/main.txt", "w/srcmain", "Proj/a.txt", "proj/b.txt"})
        tree.file(f);
    auto state = make_search_state();
    const std::string w = tree.at("w");
    search_built(*state, w, "");
    const auto w_stop = current_stop(*state);

    // The same folder spelled with doubled or trailing "/" reuses the index.
    for (const std::string& spelled : {w + "/", w + "//", tree.root() + "//w"}) {
        SCOPED_TRACE(spelled);
        ASSERT_TRUE(files::search_paths(*state, spelled, "main", 200).has_value());
        EXPECT_EQ(current_stop(*state), w_stop);
    }

    // A folder below is answered from the complete index above it: paths relative to src are matched,
    // and hits keep the index's root as it was sent.
    auto sub = files::search_paths(*state, tree.at("w/src"), "src", 200);
    ASSERT_TRUE(sub.has_value());
    EXPECT_EQ(current_stop(*state), w_stop);
    EXPECT_TRUE(sub->hits.empty());  // "src" is the search root's own name, not part of what is matched
    EXPECT_EQ(sub->indexed, 6u);     // the whole index counts
    sub = files::search_paths(*state, tree.at("w/src") + "/", "main", 200);
    EXPECT_EQ(hit_paths(*sub, w), (std::vector<std::string>{"src/main.rs", "src/sub/main.c"}));
    EXPECT_EQ(hit_paths(*files::search_paths(*state, tree.at("w/src"), "sub main", 200), w),
              std::vector<std::string>{"src/sub/main.c"});

    // Once the parent's index stopped at its cap, the folder below gets an index of its own.
    {
        std::lock_guard lock(state->mutex);
        state->index->partial = true;
    }
    EXPECT_TRUE(files::search_paths(*state, w, "main", 200)->partial);  // its own root still uses it
    EXPECT_EQ(current_stop(*state), w_stop);
    const SearchAnswer src = search_built(*state, tree.at("w/src"), "main");
    EXPECT_NE(current_stop(*state), w_stop);
    EXPECT_EQ(hit_paths(src, tree.at("w/src")), (std::vector<std::string>{"main.rs", "sub/main.c"}));

    // A search for the parent replaces the index below it.
    const auto src_stop = current_stop(*state);
    EXPECT_EQ(search_built(*state, w, "main").indexed, 6u);
    EXPECT_NE(current_stop(*state), src_stop);

    // Names are case-sensitive here: another letter case is another folder, with its own index.
    EXPECT_EQ(hit_paths(search_built(*state, tree.at("Proj"), "txt"), tree.at("Proj")),
              std::vector<std::string>{"a.txt"});
    const auto upper_stop = current_stop(*state);
    EXPECT_EQ(hit_paths(search_built(*state, tree.at("proj"), "txt"), tree.at("proj")),
              std::vector<std::string>{"b.txt"});
    EXPECT_NE(current_stop(*state), upper_stop);
}

TEST(SearchPaths, TheFileSystemRootIsTheEmptyTextAndJoinsWithoutADoubledSlash) {
    TempTree tree;
    tree.file("needle-qv.txt");
    const std::string root = tree.root();
    auto state = make_search_state();
    // The disk as seen from "/": only the folders on the way to the tree, then the tree itself.
    state->read_folder = stepping([root](const std::string& folder, const std::function<Children()>& read) -> Children {
        if (folder == root) return read();
        const std::size_t from = folder == "/" ? 1 : folder.size() + 1;
        if (!root.starts_with(folder) || from >= root.size()) return {};
        return {{root.substr(from, root.find('/', from) - from), true}};
    });
    search_built(*state, "/", "");
    const auto stop = current_stop(*state);
    {
        std::lock_guard lock(state->mutex);
        EXPECT_EQ(state->index->norm_root, "");
        EXPECT_EQ(state->index->entries.path(0), root.substr(1, root.find('/', 1) - 1));  // no leading "/"
    }
    const SearchAnswer hits = search_built(*state, root, "needle-qv");
    EXPECT_EQ(current_stop(*state), stop);  // answered from the index of "/"
    ASSERT_EQ(hits.hits.size(), 1u);
    EXPECT_EQ(hits.hits[0].path, tree.at("needle-qv.txt"));
}

TEST(SearchPaths, ARootThatIsNoFolderFailsAndLeavesTheIndex) {
    TempTree tree;
    tree.file("f.txt");
    auto state = make_search_state();
    search_built(*state, tree.root(), "");
    const auto stop = current_stop(*state);
    for (const std::string& root : {tree.at("f.txt"), tree.at("missing"), std::string()}) {
        SCOPED_TRACE(root);
        const auto answer = files::search_paths(*state, root, "f", 200);
        ASSERT_FALSE(answer.has_value());
        EXPECT_EQ(answer.error(), root + " is not a folder");
        EXPECT_EQ(current_stop(*state), stop);
    }

    files::invalidate_search_index(*state);
    EXPECT_EQ(current_stop(*state), nullptr);
    files::invalidate_search_index(*state);  // without an index too
    const auto again = files::search_paths(*state, tree.root(), "f", 200);
    EXPECT_TRUE(again->indexing);
    EXPECT_EQ(again->indexed, 0u);
}

TEST(SearchPaths, NamesThatAreNotUtf8AnswerCarriedAndStayApartFromARealReplacementCharacter) {
    TempTree tree;
    tree.file("odd\xff/deep\xfe/x.rs");
    tree.file("odd\xef\xbf\xbd/x.rs");  // a real U+FFFD
    auto state = make_search_state();
    search_built(*state, tree.root(), "");
    const std::string nul(1, '\0');
    const std::string odd = tree.root() + "/odd" + nul + "FF";
    const auto hits_of = [&](const std::string& search_root, const std::string& query) {
        std::vector<std::pair<std::string, std::string>> hits;  // shown name, carried path
        const auto answer = files::search_paths(*state, search_root, query, 200);
        EXPECT_TRUE(answer.has_value());
        for (const auto& hit : answer->hits)
            hits.emplace_back(hit.name, hit.path);
        return hits;
    };
    using Hits = std::vector<std::pair<std::string, std::string>>;
    // From the folder itself (below the index's root, spelled as the system spells it).
    EXPECT_EQ(hits_of(tree.at("odd\xff"), "x"), (Hits{{"x.rs", odd + "/deep" + nul + "FE/x.rs"}}));
    EXPECT_EQ(hits_of(tree.at("odd\xef\xbf\xbd"), "x"), (Hits{{"x.rs", tree.at("odd\xef\xbf\xbd/x.rs")}}));
    EXPECT_EQ(hits_of(tree.root(), "deep"),
              (Hits{{"deep\xef\xbf\xbd", odd + "/deep" + nul + "FE"}, {"x.rs", odd + "/deep" + nul + "FE/x.rs"}}));
    EXPECT_EQ(hits_of(tree.root(), "fe"), Hits{});  // an escape's digits are no part of the name

    // Lost changes below such a folder are found by the rescan below it.
    fs::rename(tree.at("odd\xff/deep\xfe/x.rs"), tree.at("odd\xff/deep\xfe/z.rs"));
    files::update_index_below(*state, tree.at("odd\xff"));
    EXPECT_EQ(hits_of(tree.root(), "z.rs"), (Hits{{"z.rs", odd + "/deep" + nul + "FE/z.rs"}}));
    EXPECT_EQ(hits_of(tree.root(), "x.rs"), (Hits{{"x.rs", tree.at("odd\xef\xbf\xbd/x.rs")}}));
}

// ---------------------------------------------------------------------------------------------------
// The search over names and folders against the rule written on whole paths, over random trees and
// queries: tokens that span folders ("/"), letter case, several tokens, search roots below the index's
// root, and small limits where ties decide.

struct Reference {
    std::string path;  // relative to the root
    bool is_dir;
};

// The search as its rule reads, on the whole lower-case path of every item.
SearchAnswer reference_search(const std::vector<Reference>& items, const std::string& root,
                              const std::string& search_root, const std::string& query, std::uint64_t limit) {
    SearchAnswer answer;
    const auto tokens = files::search_tokens(query);
    if (tokens.empty()) return answer;
    const std::string rel(
        files::relative_search_path(files::normalise_separators(root), files::normalise_separators(search_root))
            .value());
    const std::string filter = rel.empty() ? "" : rel + "/";
    const std::size_t lower_filter = rel.empty() ? 0 : unicode::lower_case(rel).size() + 1;
    const int levels = rel.empty() ? 0 : static_cast<int>(std::count(rel.begin(), rel.end(), '/')) + 1;
    const auto holds_all = [&](std::string_view text) {
        return std::all_of(tokens.begin(), tokens.end(),
                           [&](const std::string& t) { return text.find(t) != std::string_view::npos; });
    };
    std::vector<std::tuple<int, std::string, std::size_t>> matches;
    for (std::size_t at = 0; at < items.size(); ++at) {
        const std::string& path = items[at].path;
        if (!path.starts_with(filter)) continue;
        const std::string lower = files::normalise_search_path(path);
        const std::string below = lower.substr(lower_filter);
        if (!holds_all(below)) continue;
        const std::string name = lower.substr(lower.rfind('/') == std::string::npos ? 0 : lower.rfind('/') + 1);
        int score = std::max(0, static_cast<int>(std::count(path.begin(), path.end(), '/')) - levels);
        if (holds_all(name)) score -= 1000;
        if (name.starts_with(tokens.front())) score -= 500;
        matches.emplace_back(score, below, at);
    }
    std::sort(matches.begin(), matches.end());
    answer.truncated = matches.size() > limit;
    for (std::size_t i = 0; i < matches.size() && i < limit; ++i) {
        const Reference& item = items[std::get<2>(matches[i])];
        answer.hits.push_back(
            {item.path.substr(item.path.rfind('/') == std::string::npos ? 0 : item.path.rfind('/') + 1),
             root + "/" + item.path, item.is_dir});
    }
    return answer;
}

TEST(SearchPathsDifferential, NamesInFoldersAnswerAsWholePathsWould) {
    static const char* kNames[] = {"src", "Src", "main.rs", "MAIN",   "lib", "ΟΔΟΣ", "σας", "a b",
                                   "x-y", "İx",  "util.rs", "readme", "a",   "ab",   "b.a", "日本"};
    for (unsigned seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        const auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng); };
        TempTree tree;
        // A random tree; the folders exist on disk, since a search root must be a folder.
        std::vector<Reference> items;
        std::vector<std::string> folders{""};
        for (int i = 0; i < 120; ++i) {
            const std::string parent = folders[static_cast<std::size_t>(pick(0, static_cast<int>(folders.size()) - 1))];
            std::string name = kNames[pick(0, std::size(kNames) - 1)];
            if (pick(0, 1)) name += std::to_string(pick(0, 9));
            const std::string path = parent.empty() ? name : parent + "/" + name;
            if (std::any_of(items.begin(), items.end(), [&](const Reference& r) { return r.path == path; })) continue;
            const bool is_dir = pick(0, 2) == 0;
            items.push_back({path, is_dir});
            if (is_dir) {
                folders.push_back(path);
                tree.folder(path);
            }
        }
        auto state = make_search_state();
        {
            std::lock_guard lock(state->mutex);
            files::SearchIndex& index = state->index.emplace();
            index.root = tree.root();
            index.norm_root = files::normalise_separators(tree.root());
            index.stop = std::make_shared<std::atomic<bool>>(false);
            index.building = false;
            for (const Reference& item : items) {
                const std::size_t slash = item.path.rfind('/');
                files::index_entry(index.entries, slash == std::string::npos ? "" : item.path.substr(0, slash),
                                   slash == std::string::npos ? item.path : item.path.substr(slash + 1), item.is_dir);
            }
        }
        for (int round = 0; round < 40; ++round) {
            // Tokens cut from the paths (across folders too), in random letter case, or random letters.
            std::string query;
            const int count = pick(1, 3);
            for (int t = 0; t < count; ++t) {
                const std::string& from =
                    items[static_cast<std::size_t>(pick(0, static_cast<int>(items.size()) - 1))].path;
                const std::size_t start = static_cast<std::size_t>(pick(0, static_cast<int>(from.size()) - 1));
                std::string token = pick(0, 4) == 0 ? std::string(1, static_cast<char>('a' + pick(0, 5)))
                                                    : from.substr(start, static_cast<std::size_t>(pick(1, 7)));
                if (pick(0, 2) == 0) token = unicode::upper_case(token);
                query += (t ? " " : "") + token;
            }
            const std::string& sub = folders[static_cast<std::size_t>(pick(0, static_cast<int>(folders.size()) - 1))];
            const std::string search_root = sub.empty() ? tree.root() : tree.at(sub);
            const std::uint64_t limit = static_cast<std::uint64_t>(pick(0, 6));
            SCOPED_TRACE(query + " in " + sub + " limit " + std::to_string(limit));
            const auto answer = files::search_paths(*state, search_root, query, limit);
            ASSERT_TRUE(answer.has_value()) << answer.error();
            const SearchAnswer expected = reference_search(items, tree.root(), search_root, query, limit);
            ASSERT_EQ(answer->hits, expected.hits);
            ASSERT_EQ(answer->truncated, expected.truncated);
        }
    }
}

}  // namespace
}  // namespace qv::test

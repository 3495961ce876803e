// The table search: the ranking on examples, the limits, and a comparison with the ranking written
// plainly (upper-case every name, sort every match) over random catalogs.
#include "metadata/catalog_search.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "core/unicode/text.hpp"
#include "metadata/lookups.hpp"
#include "support/plain_ranking.hpp"
#include "support/temp_data_dir.hpp"

namespace qv::test {
namespace {

using metadata::TableMeta;

// The application is numbered by position, so the first table gets "APP0" and the second "APP1".
// Two tables of the same name can then still be told apart.
std::vector<TableMeta> tables_named(std::initializer_list<std::string_view> names) {
    std::vector<TableMeta> tables;
    for (const auto name : names)
        tables.push_back({std::string(name), "APP" + std::to_string(tables.size()), ""});
    return tables;
}

std::vector<std::string> names_of(const std::vector<TableMeta>& tables) {
    std::vector<std::string> names;
    for (const auto& t : tables)
        names.push_back(t.name);
    return names;
}

// The ranking as first described: every name upper-cased, every match sorted by rank and stored name.
std::vector<TableMeta> plain_search(const std::vector<TableMeta>& tables, std::string_view prefix, std::size_t limit) {
    // Trimming and upper-casing happen here because plain_ranking is handed a prepared prefix,
    // while callers pass the text as typed.
    const std::string p = unicode::upper_case(unicode::trim_white_space(prefix));
    // A blank prefix ranks nothing and takes the first tables as stored. The min keeps the end
    // iterator inside the vector: limit 50 over 3 tables copies 3.
    if (p.empty())
        return {tables.begin(), tables.begin() + static_cast<std::ptrdiff_t>(std::min(limit, tables.size()))};
    return plain_ranking(tables, p, limit);
}

class SearchTest : public TempDataDirTest {
protected:
    // Puts a catalog straight into the cache, with no file behind it. The index is built before
    // the catalog is moved, since afterwards catalog.tables would no longer hold the names. Index
    // results are positions, so the index and the cached tables must come from the same list in
    // the same order.
    void hold(std::vector<TableMeta> tables) {
        metadata::Catalog catalog;
        catalog.tables = std::move(tables);
        auto entry = std::make_unique<metadata::CachedCatalog>();
        entry->index = metadata::CatalogIndex(catalog.tables);
        entry->catalog = std::move(catalog);
        // The key has to be the one the search derives from pod_, or the entry would not be found.
        cache_.catalogs["fusion:pod"] = std::move(entry);
    }
    // A failed search is reported here and then reads as an empty list, so the caller's comparison
    // still runs.
    std::vector<std::string> search(std::string_view prefix, std::uint64_t limit = 50) {
        auto found = metadata::search_catalog(dir(), cache_, pod_, prefix, limit);
        EXPECT_TRUE(found) << found.error();
        return names_of(found.value_or(std::vector<TableMeta>{}));
    }

    metadata::MetadataCache cache_;
    connections::Connection pod_ = [] {
        connections::Connection c;
        c.base_url = "https://pod";
        return c;
    }();
};

// With "ap", two names start with it, XLA_AP_EVENTS has it at the start of a later word, and
// GL_JE_MAP has it inside "MAP". Within the first rank the order is by name, so AP_BATCHES_ALL
// comes first although it was stored last.
TEST_F(SearchTest, RanksPrefixThenWordThenAnywhere) {
    hold(tables_named({"AP_INVOICES_ALL", "GL_JE_MAP", "XLA_AP_EVENTS", "AP_BATCHES_ALL"}));
    using V = std::vector<std::string>;
    EXPECT_EQ(search("ap"), (V{"AP_BATCHES_ALL", "AP_INVOICES_ALL", "XLA_AP_EVENTS", "GL_JE_MAP"}));
    EXPECT_EQ(search(" ap\t"), search("AP"));
    EXPECT_EQ(search("ap", 1), V{"AP_BATCHES_ALL"});
    EXPECT_EQ(search("ap", 0), V{});
    EXPECT_EQ(search("ap", 1000).size(), 4u);
    // A blank prefix: the first tables in stored order.
    EXPECT_EQ(search("  ", 2), (V{"AP_INVOICES_ALL", "GL_JE_MAP"}));
    EXPECT_EQ(search("", 0), V{});
    EXPECT_EQ(search("zz"), V{});
}

// Matching works on upper-cased names but results keep their stored spelling.
TEST_F(SearchTest, ComparesUpperCasedNamesAndShowsThemAsStored) {
    hold(tables_named({"my_quoted_table", "STRASSE_NAMES", "straße_alt", "Straßen", "ÉTÉ_DATA"}));
    using V = std::vector<std::string>;
    EXPECT_EQ(search("MY_Q"), V{"my_quoted_table"});
    EXPECT_EQ(search("quoted"), V{"my_quoted_table"});
    // "ß" upper-cases to "SS" on both sides; byte order puts "S…" before "s…".
    EXPECT_EQ(search("ß"), (V{"STRASSE_NAMES", "Straßen", "straße_alt"}));
    // The underscore rules out "Straßen", which upper-cases to "STRASSEN"; "straße_alt" becomes
    // "STRASSE_ALT" and matches.
    EXPECT_EQ(search("strasse_"), (V{"STRASSE_NAMES", "straße_alt"}));
    EXPECT_EQ(search("été"), V{"ÉTÉ_DATA"});
    EXPECT_EQ(search("data"), V{"ÉTÉ_DATA"});
}

TEST_F(SearchTest, AConnectionWithoutAKeyFindsNothing) {
    hold(tables_named({"AP_INVOICES_ALL"}));
    connections::Connection oic;
    oic.kind = "oic";
    // A blank prefix would list stored tables, so the empty result comes from the missing key and
    // not from a prefix that matches nothing.
    auto found = metadata::search_catalog(dir(), cache_, oic, "", 50);
    ASSERT_TRUE(found);
    EXPECT_TRUE(found->empty());
}

TEST(CatalogIndex, AgreesWithThePlainRankingOnRandomCatalogs) {
    // The fixed seed makes a failing round repeatable with the same standard library.
    std::mt19937 random(20240611);
    const std::vector<std::string> pieces = {"AP", "GL", "XLA", "_", "_",  "INV", "ALL", "a",     "b", "ß",
                                             "é",  "É",  "SS",  "1", "ap", "_ap", "Z",   "LINES", "x"};
    // Gives 0 to n - 1. n must be at least 1, because 0 - 1 wraps round to the largest size_t;
    // callers guard this with i > 0, an emptiness check or a + 1.
    const auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random); };
    for (int round = 0; round < 200; ++round) {
        std::vector<TableMeta> tables;
        // 0 to 59 tables, so an empty catalog is indexed now and then as well.
        const std::size_t count = pick(60);
        for (std::size_t i = 0; i < count; ++i) {
            std::string name;
            if (i > 0 && pick(6) == 0) {
                name = tables[pick(i)].name;  // a duplicate name, in another application
            } else {
                for (std::size_t k = 1 + pick(6); k > 0; --k)
                    name += pieces[pick(pieces.size())];
            }
            tables.push_back({name, "APP" + std::to_string(i), std::to_string(round)});
        }
        const metadata::CatalogIndex index(tables);
        for (int q = 0; q < 20; ++q) {
            std::string prefix;
            if (!tables.empty() && pick(3) != 0) {
                const std::string& from = tables[pick(tables.size())].name;
                // start may equal the size, where substr still gives an empty string. Offsets
                // count bytes, so a cut can fall inside "ß" or "é" and leave a prefix that is not
                // valid UTF-8; both rankings must agree on that too.
                const std::size_t start = pick(from.size() + 1);
                prefix = from.substr(start, pick(from.size() - start + 1));
            } else {
                for (std::size_t k = pick(3); k > 0; --k)
                    prefix += pieces[pick(pieces.size())];
            }
            // 1000 is more than any catalog here holds, so nothing is cut off; otherwise 0 to 7
            // often cuts the list short.
            const std::size_t limit = pick(4) == 0 ? 1000 : pick(8);
            const std::string wanted = metadata::search_prefix(prefix);
            if (wanted.empty()) continue;  // the blank prefix is the other branch, above
            std::vector<TableMeta> found;
            // The index returns positions, which are turned back into tables so that both sides
            // compare the same type.
            for (const std::size_t t : index.search(wanted, limit))
                found.push_back(tables[t]);
            ASSERT_EQ(found, plain_search(tables, prefix, limit))
                << "round " << round << " prefix \"" << prefix << "\" limit " << limit;
        }
    }
}

}  // namespace
}  // namespace qv::test

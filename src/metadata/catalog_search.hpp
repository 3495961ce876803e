// metadata/catalog_search.hpp — the table search behind completion: the names of a catalog prepared
// once, when the catalog enters the cache (upper-cased, in name order), so that every keystroke's search
// is one pass over them with no upper-casing and no sort.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "metadata/catalog.hpp"

namespace qv::metadata {

class CatalogIndex {
public:
    CatalogIndex() = default;
    explicit CatalogIndex(const std::vector<TableMeta>& tables);

    // The tables that match `prefix` (already trimmed and upper-cased, not empty), best first, at most
    // `limit`: as indices into the tables the index was built from. A name (upper-cased) that starts
    // with the prefix comes first, then one where a word after "_" does, then one that holds it anywhere;
    // within each, by name in byte order, equal names in catalog order.
    std::vector<std::size_t> search(std::string_view prefix, std::size_t limit) const;

private:
    std::string names_;                   // every upper-cased name back to back, in name order
    std::vector<std::size_t> ends_;       // where each ends in `names_`
    std::vector<std::uint32_t> classes_;  // the byte classes of each (core/unicode/byte_classes.hpp)
    std::vector<std::size_t> tables_;     // the table at each place of the name order
};

// The search's prefix: Unicode white space trimmed, upper-cased.
std::string search_prefix(std::string_view prefix);

}  // namespace qv::metadata

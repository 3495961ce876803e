#include "metadata/catalog_search.hpp"

#include <algorithm>
#include <numeric>

#include "core/unicode/byte_classes.hpp"
#include "core/unicode/text.hpp"

namespace qv::metadata {

CatalogIndex::CatalogIndex(const std::vector<TableMeta>& tables) {
    tables_.resize(tables.size());
    std::iota(tables_.begin(), tables_.end(), std::size_t{0});
    // By the stored name in byte order; equal names keep catalog order.
    std::stable_sort(tables_.begin(), tables_.end(),
                     [&](std::size_t a, std::size_t b) { return tables[a].name < tables[b].name; });
    ends_.reserve(tables.size());
    classes_.reserve(tables.size());
    for (const std::size_t t : tables_) {
        const std::string name = unicode::upper_case(tables[t].name);
        names_ += name;
        ends_.push_back(names_.size());
        classes_.push_back(unicode::byte_classes(name));
    }
}

std::vector<std::size_t> CatalogIndex::search(std::string_view prefix, std::size_t limit) const {
    // Walking the names in name order, each rank's matches arrive already sorted: the first `limit` of a
    // rank are the ones kept, and once rank 0 holds `limit` nothing later can enter.
    std::vector<std::size_t> ranked[3];
    const std::uint32_t wanted = unicode::byte_classes(prefix);
    std::size_t begin = 0;
    for (std::size_t k = 0; k < ends_.size() && ranked[0].size() < limit; begin = ends_[k], ++k) {
        const std::string_view name(names_.data() + begin, ends_[k] - begin);
        if (ranked[0].size() + ranked[1].size() >= limit) {
            // Only a better rank can still enter.
            if (name.starts_with(prefix)) ranked[0].push_back(tables_[k]);
            continue;
        }
        // A name that lacks one of the prefix's byte classes cannot hold it.
        if (!unicode::may_hold(classes_[k], wanted)) continue;
        std::size_t at = name.find(prefix);
        if (at == std::string_view::npos) continue;
        if (at == 0) {
            ranked[0].push_back(tables_[k]);
            continue;
        }
        int rank = 2;
        for (; at != std::string_view::npos; at = name.find(prefix, at + 1)) {
            if (name[at - 1] == '_') {
                rank = 1;
                break;
            }
        }
        if (ranked[rank].size() < limit) ranked[rank].push_back(tables_[k]);
    }
    std::vector<std::size_t> out = std::move(ranked[0]);
    for (const auto* more : {&ranked[1], &ranked[2]})
        out.insert(out.end(), more->begin(), more->end());
    if (out.size() > limit) out.resize(limit);
    return out;
}

std::string search_prefix(std::string_view prefix) {
    return unicode::upper_case(unicode::trim_white_space(prefix));
}

}  // namespace qv::metadata

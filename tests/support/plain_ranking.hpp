// The catalog's table ranking done the plain way, as first described: every name upper-cased on each call,
// every match sorted by rank (prefix, then after "_", then anywhere) and by stored name. The search tests
// check the real search against it; the catalog benchmark times it for reference.
#pragma once
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "core/unicode/text.hpp"
#include "metadata/catalog.hpp"

namespace qv::test {

// `prefix` is already upper-cased and trimmed, and not empty.
inline std::vector<metadata::TableMeta> plain_ranking(const std::vector<metadata::TableMeta>& tables,
                                                      const std::string& prefix, std::size_t limit) {
    std::vector<std::pair<int, const metadata::TableMeta*>> ranked;
    for (const auto& t : tables) {
        const std::string n = unicode::upper_case(t.name);
        if (n.starts_with(prefix))
            ranked.push_back({0, &t});
        else if (n.find("_" + prefix) != std::string::npos)
            ranked.push_back({1, &t});
        else if (n.find(prefix) != std::string::npos)
            ranked.push_back({2, &t});
    }
    std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first < b.first : a.second->name < b.second->name;
    });
    std::vector<metadata::TableMeta> out;
    for (std::size_t i = 0; i < ranked.size() && i < limit; ++i)
        out.push_back(*ranked[i].second);
    return out;
}

}  // namespace qv::test

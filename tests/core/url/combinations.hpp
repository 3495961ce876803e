// Generated URLs for the URL checks against Node: every text made of one piece of each list.
#pragma once
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qv::test {

// Each piece of the first list followed by each of the second and so on; the first list varies slowest.
inline std::vector<std::string> every_combination(std::initializer_list<std::span<const std::string_view>> lists) {
    std::vector<std::string> texts{""};
    for (const auto list : lists) {
        std::vector<std::string> longer;
        longer.reserve(texts.size() * list.size());
        for (const auto& head : texts)
            for (const auto piece : list)
                longer.push_back(head + std::string(piece));
        texts = std::move(longer);
    }
    return texts;
}

}  // namespace qv::test

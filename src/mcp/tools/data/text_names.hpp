// mcp/tools/data/text_names.hpp — how the XML rules read the names inside a text (a stylesheet, a query, a
// literal): in lower case, a name being a run of letters, digits, "-" and "_", so that "fn:doc(" and "x.doc("
// show "doc" too.
#pragma once
#include <string>
#include <string_view>

namespace qv::mcp {

// The text with its ASCII letters A-Z lower-cased (the BI Publisher tools read formats and paths with it too).
inline std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

inline bool is_name_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

// The next name of the lower-case `text` from `at` on, "" when none is left; `at` becomes the index after it.
inline std::string_view next_name(std::string_view text, std::size_t& at) {
    while (at < text.size() && !is_name_char(text[at]))
        ++at;
    const std::size_t begin = at;
    while (at < text.size() && is_name_char(text[at]))
        ++at;
    return text.substr(begin, at - begin);
}

}  // namespace qv::mcp

/*
 * Two passes over the tokens: the first collects the names that head a dotted chain, the second
 * finds those names standing alone and reports each one with a place the source reader did not
 * record. A recorded place clears only itself, so one unrecorded place is enough to report the
 * name.
 */
#include "mcp/tools/data/qualifier_places.hpp"

#include "mcp/tools/data/from_words.hpp"
#include "mcp/tools/data/name_chain.hpp"

namespace qv::mcp {

using query::Lexeme;
using query::SqlSpan;

std::unordered_set<std::string> unaccounted_qualifiers(std::string_view sql, std::span<const SqlSpan> tokens,
                                                       const std::vector<bool>& recorded) {
    const auto dot = [&](std::size_t k) { return k < tokens.size() && query::is_punctuation(sql, tokens[k], '.'); };
    std::unordered_set<std::string> qualifiers;
    // Only a chain's first name counts: "s.t.c" gives s, while t is skipped because a dot precedes
    // it.
    for (std::size_t k = 0; k < tokens.size(); ++k)
        if (is_name(tokens[k]) && dot(k + 1) && (k == 0 || !dot(k - 1)))
            qualifiers.insert(query::name_of(sql, tokens[k]));
    std::unordered_set<std::string> unaccounted;
    if (qualifiers.empty()) return unaccounted;
    std::vector<Kw> words(tokens.size(), Kw::None);
    // Quoted names keep Kw::None, so one spelled like a keyword is not taken for it.
    for (std::size_t k = 0; k < tokens.size(); ++k)
        if (tokens[k].kind == Lexeme::Word) words[k] = keyword(query::name_of(sql, tokens[k]));
    for (std::size_t k = 0; k < tokens.size(); ++k) {
        if (!is_name(tokens[k]) || dot(k + 1) || (k > 0 && dot(k - 1))) continue;
        // No unquoted name stands right before a literal ("path 'a'", "date '2020-01-01'"), nor where the words of a
        // join start ("left join", "left outer join"): the database reads keywords there.
        const bool before_literal =
            tokens[k].kind == Lexeme::Word && k + 1 < tokens.size() && tokens[k + 1].kind == Lexeme::Literal;
        if (before_literal || join_words(words, k).length > 0) continue;
        // A token past the end of `recorded` counts as unrecorded, so a short vector can only add
        // names to the result.
        const bool accounted = k < recorded.size() && recorded[k] && folds_certainly(sql, tokens[k]);
        if (accounted) continue;
        if (std::string name = widest_name(sql, tokens[k]); qualifiers.contains(name))
            unaccounted.insert(std::move(name));
    }
    return unaccounted;
}

}  // namespace qv::mcp

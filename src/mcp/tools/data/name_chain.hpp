// mcp/tools/data/name_chain.hpp — a name as the gate reads it in a statement's tokens: the names joined by
// "." from one token on ("sys . dbms_lob . substr", "t.c"), white space and comments between them allowed;
// and whether the database's folding of a name is certain.
#pragma once
#include <algorithm>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "query/sql_text.hpp"

namespace qv::mcp {

// Whether the token is a name: a word or a quoted name.
inline bool is_name(const query::SqlSpan& token) {
    return token.kind == query::Lexeme::Word || token.kind == query::Lexeme::QuotedName;
}

// Whether the name at the token folds for certain as the gate folds it: it is written in ASCII. Outside ASCII
// the gate reads a name in its widest folding to know a package or keyword by it (`query::folded_word`), but
// the database only upper-cases it, and how depends on its character set: such a name is the same as no
// other name.
inline bool folds_certainly(std::string_view sql, const query::SqlSpan& token) {
    const std::string_view text = sql.substr(token.begin, token.end - token.begin);
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Whether every name of the chain of `count` names that starts at `tokens[k]` folds for certain.
inline bool chain_folds_certainly(std::string_view sql, std::span<const query::SqlSpan> tokens, std::size_t k,
                                  std::size_t count) {
    for (std::size_t part = 0; part < count; ++part)
        if (k + 2 * part >= tokens.size() || !folds_certainly(sql, tokens[k + 2 * part])) return false;
    return true;
}

// The name the database may give the token, to know a package or a qualifier by it: `query::name_of`, but a
// quoted name outside ASCII in the widest folding of what it spells too (as an unquoted one), since no
// narrower reading of it is sure.
inline std::string widest_name(std::string_view sql, const query::SqlSpan& token) {
    if (token.kind != query::Lexeme::QuotedName || folds_certainly(sql, token)) return query::name_of(sql, token);
    return query::folded_word(sql.substr(token.body_begin, token.body_end - token.body_begin));
}

// The names (as the database compares them, or as `name` gives them) of the chain that starts at `tokens[k]`, a
// name; `end` becomes the index of the token after its last name.
inline std::vector<std::string> name_chain(std::string_view sql, std::span<const query::SqlSpan> tokens, std::size_t k,
                                           std::size_t& end,
                                           std::string (*name)(std::string_view,
                                                               const query::SqlSpan&) = query::name_of) {
    std::vector<std::string> parts{name(sql, tokens[k])};
    end = k + 1;
    while (end + 1 < tokens.size() && query::is_punctuation(sql, tokens[end], '.')) {
        std::string part = name(sql, tokens[end + 1]);
        if (part.empty()) break;
        parts.push_back(std::move(part));
        end += 2;
    }
    return parts;
}

}  // namespace qv::mcp

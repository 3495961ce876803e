// mcp/tools/data/flashback_clauses.hpp — the clauses after a FROM item that the source reader
// (source_reader.cpp) steps over: AS OF and VERSIONS BETWEEN with their expressions. No name in them is a
// column the reading vouches for, so their tokens are only stepped over.
#pragma once
#include <span>
#include <string_view>

#include "mcp/tools/data/from_words.hpp"
#include "mcp/tools/data/name_chain.hpp"
#include "query/sql_text.hpp"

namespace qv::mcp {

// A statement's tokens with the words the reader acts on and the partners of its parentheses.
struct FromText {
    std::string_view sql;
    std::span<const query::SqlSpan> tokens;
    std::span<const Kw> words;
    std::span<const std::size_t> partners;

    Kw word(std::size_t k) const { return k < words.size() ? words[k] : Kw::None; }
    bool punctuation(std::size_t k, char c) const {
        return k < tokens.size() && query::is_punctuation(sql, tokens[k], c);
    }
    bool name(std::size_t k) const {
        return k < tokens.size() &&
               (tokens[k].kind == query::Lexeme::Word || tokens[k].kind == query::Lexeme::QuotedName);
    }
    std::size_t after_group(std::size_t open) const {
        return partners[open] >= tokens.size() ? tokens.size() : partners[open] + 1;
    }
};

// Where a skip ends, and whether it read what it expected.
struct Skipped {
    std::size_t end;
    bool understood = true;
};

// The index after the expression from `tokens[k]`: operands joined by + - * / or ||, an operand being a group
// in parentheses, a literal, number or bind, DATE or TIMESTAMP and a literal, INTERVAL and a literal with its
// units, or a name chain with its arguments.
inline std::size_t expression_end(const FromText& text, std::size_t k) {
    const auto is_unit = [&](std::size_t j) {
        const Kw w = text.word(j);
        return w == Kw::Year || w == Kw::Month || w == Kw::Day || w == Kw::Hour || w == Kw::Minute || w == Kw::Second ||
               w == Kw::To;
    };
    const std::size_t n = text.tokens.size();
    for (;;) {
        while (text.punctuation(k, '+') || text.punctuation(k, '-'))
            ++k;
        if (k >= n) return n;
        const query::Lexeme kind = text.tokens[k].kind;
        const bool literal_next = k + 1 < n && text.tokens[k + 1].kind == query::Lexeme::Literal;
        if (text.punctuation(k, '(')) {
            k = text.after_group(k);
        } else if (kind == query::Lexeme::Literal || kind == query::Lexeme::Number || kind == query::Lexeme::Bind) {
            ++k;
        } else if ((text.word(k) == Kw::Date || text.word(k) == Kw::Timestamp) && literal_next) {
            k += 2;
        } else if (text.word(k) == Kw::Interval && literal_next) {
            k += 2;
            while (is_unit(k) || (text.punctuation(k, '(') && k > 0 && is_unit(k - 1)))
                k = text.punctuation(k, '(') ? text.after_group(k) : k + 1;
        } else if (text.name(k)) {
            name_chain(text.sql, text.tokens, k, k);
            if (text.punctuation(k, '(')) k = text.after_group(k);
        } else {
            return k;
        }
        if (text.punctuation(k, '+') || text.punctuation(k, '-') || text.punctuation(k, '*') ||
            text.punctuation(k, '/')) {
            ++k;
        } else if (text.punctuation(k, '|') && text.punctuation(k + 1, '|')) {
            k += 2;
        } else {
            return k;
        }
    }
}

// AS OF { SCN | TIMESTAMP | PERIOD FOR name } expression, from the token after OF.
inline Skipped as_of_end(const FromText& text, std::size_t k) {
    if (text.word(k) == Kw::Scn || text.word(k) == Kw::Timestamp) {
        ++k;
    } else if (text.word(k) == Kw::Period && text.word(k + 1) == Kw::For && text.name(k + 2)) {
        k += 3;
    } else {
        return {k, false};
    }
    return {expression_end(text, k)};
}

// VERSIONS [PERIOD FOR name] BETWEEN [SCN | TIMESTAMP] expression AND expression, from BETWEEN or PERIOD.
inline Skipped versions_end(const FromText& text, std::size_t k) {
    if (text.word(k) == Kw::Period) {
        if (text.word(k + 1) != Kw::For || !text.name(k + 2)) return {k, false};
        k += 3;
    }
    if (text.word(k) != Kw::Between) return {k, false};
    ++k;
    if (text.word(k) == Kw::Scn || text.word(k) == Kw::Timestamp) ++k;
    k = expression_end(text, k);
    if (text.word(k) != Kw::And) return {k, false};
    return {expression_end(text, k + 1)};
}

}  // namespace qv::mcp

// mcp/tools/data/call_arguments.hpp — a call's arguments as the gate reads them: split at the commas outside
// nested parentheses, or read one token at a time at the list's own level, through the statement's
// parenthesis partners so that a nested pair is stepped over, not walked. Every token is then read once for
// the one call whose own argument list holds it, so calls nested any depth cost the gate no more than the
// text's length.
#pragma once
#include <algorithm>
#include <initializer_list>
#include <span>
#include <string_view>
#include <vector>

#include "query/sql_text.hpp"

namespace qv::mcp {

// The arguments of the call whose "(" is `tokens[open]`; `partners`: `query::parenthesis_partners` of the
// tokens. They run to the end when the ")" is missing; after a "(" left open inside, the rest is its.
inline std::vector<std::span<const query::SqlSpan>> call_arguments(std::string_view sql,
                                                                   std::span<const query::SqlSpan> tokens,
                                                                   std::span<const std::size_t> partners,
                                                                   std::size_t open) {
    const std::size_t close = partners[open];
    std::vector<std::span<const query::SqlSpan>> arguments;
    std::size_t start = open + 1;
    for (std::size_t k = start; k < close && k < tokens.size(); ++k) {
        if (query::is_punctuation(sql, tokens[k], '(')) {
            if (partners[k] >= tokens.size()) break;
            k = partners[k];
        } else if (query::is_punctuation(sql, tokens[k], ',')) {
            arguments.push_back(tokens.subspan(start, k - start));
            start = k + 1;
        }
    }
    arguments.push_back(tokens.subspan(start, std::min(close, tokens.size()) - start));
    return arguments;
}

// The tokens of one call's argument list, read at its own level: a nested pair is stepped over through its
// partner, so that every token is read for one call only.
class ArgumentList {
public:
    ArgumentList(std::string_view sql, std::span<const query::SqlSpan> tokens, std::span<const std::size_t> partners,
                 std::size_t open)
        : sql_(sql),
          tokens_(tokens),
          partners_(partners),
          at_(open + 1),
          close_(std::min(partners[open], tokens.size())) {}

    bool done() const { return at_ >= close_; }
    std::size_t at() const { return at_; }
    const query::SqlSpan& token() const { return tokens_[at_]; }
    bool is_word(std::string_view upper) const { return !done() && query::is_word(sql_, token(), upper); }
    void next() {
        if (query::is_punctuation(sql_, tokens_[at_], '(') && partners_[at_] < tokens_.size())
            at_ = partners_[at_] + 1;
        else if (query::is_punctuation(sql_, tokens_[at_], '('))
            at_ = close_;  // left open: the rest is its
        else
            ++at_;
    }
    // Steps on to the first token at this level that is one of `words` or ","; the list's end when none is.
    void skip_to(std::initializer_list<std::string_view> words) {
        for (; !done(); next()) {
            if (query::is_punctuation(sql_, token(), ',')) return;
            for (const auto word : words)
                if (query::is_word(sql_, token(), word)) return;
        }
    }

private:
    std::string_view sql_;
    std::span<const query::SqlSpan> tokens_;
    std::span<const std::size_t> partners_;
    std::size_t at_;
    std::size_t close_;
};

}  // namespace qv::mcp

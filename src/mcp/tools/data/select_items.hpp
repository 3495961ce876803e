// mcp/tools/data/select_items.hpp — a select list's item as the source reader (source_reader.cpp) reads it,
// one token at a time: a name chain alone ("c", "t.c"), with or without an alias ("t.c d", "t.c as d"), is a
// bare column the list passes on; anything else (a call, parentheses, an operator, "*") is not.
#pragma once
#include <cstddef>
#include <cstdint>

#include "mcp/tools/data/from_words.hpp"

namespace qv::mcp {

class SelectItem {
public:
    // The list's first item: DISTINCT, UNIQUE or ALL may stand before it.
    void start_list() {
        *this = {};
        leading_ = true;
    }
    void reset() { *this = {}; }
    // A parenthesis inside the item: it is no bare column.
    void spoil() { step_ = Step::Other; }

    // The item's token `k`: whether it is a name, a ".", and the keyword it is.
    void step(std::size_t k, bool name, bool dot, Kw word) {
        const bool leading_word = leading_ && (word == Kw::Distinct || word == Kw::Unique || word == Kw::All);
        leading_ = false;
        switch (step_) {
            case Step::Start:
                if (leading_word) break;
                step_ = name ? Step::Name : Step::Other;
                chain_ = k;
                break;
            case Step::Name:
                step_ = dot ? Step::Dot : word == Kw::As ? Step::As : name ? Step::Alias : Step::Other;
                alias_ = k;
                break;
            case Step::Dot:
                step_ = name ? Step::Name : Step::Other;
                break;
            case Step::As:
                step_ = name ? Step::Alias : Step::Other;
                alias_ = k;
                break;
            default:
                step_ = Step::Other;
        }
    }

    bool bare() const { return step_ == Step::Name || step_ == Step::Alias; }
    std::size_t chain() const { return chain_; }  // the token of its chain's first name
    bool aliased() const { return step_ == Step::Alias; }
    std::size_t alias() const { return alias_; }

private:
    enum class Step : std::uint8_t { Start, Name, Dot, As, Alias, Other };
    Step step_ = Step::Start;
    bool leading_ = false;
    std::size_t chain_ = 0;
    std::size_t alias_ = 0;
};

}  // namespace qv::mcp

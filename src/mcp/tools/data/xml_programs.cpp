#include "mcp/tools/data/xml_programs.hpp"

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "mcp/tools/data/call_arguments.hpp"
#include "mcp/tools/data/name_chain.hpp"
#include "mcp/tools/data/select_check.hpp"
#include "mcp/tools/data/text_names.hpp"

namespace qv::mcp {

namespace {

using query::is_punctuation;
using query::is_word;
using query::Lexeme;
using query::SqlSpan;
using Tokens = std::span<const SqlSpan>;
using Partners = std::span<const std::size_t>;

enum class Program : std::uint8_t { Stylesheet, Query };

// The tokens of one call's argument list, read at its own level: a nested pair is stepped over through its
// partner, so that every token is read for one call only.
class ArgumentList {
public:
    ArgumentList(std::string_view sql, Tokens tokens, Partners partners, std::size_t open)
        : sql_(sql),
          tokens_(tokens),
          partners_(partners),
          at_(open + 1),
          close_(std::min(partners[open], tokens.size())) {}

    bool done() const { return at_ >= close_; }
    std::size_t at() const { return at_; }
    const SqlSpan& token() const { return tokens_[at_]; }
    void next() {
        if (is_punctuation(sql_, tokens_[at_], '(') && partners_[at_] < tokens_.size())
            at_ = partners_[at_] + 1;
        else if (is_punctuation(sql_, tokens_[at_], '('))
            at_ = close_;  // left open: the rest is its
        else
            ++at_;
    }
    // Steps on to the first token at this level that is one of `words` or ","; the list's end when none is.
    void skip_to(std::initializer_list<std::string_view> words) {
        for (; !done(); next()) {
            if (is_punctuation(sql_, token(), ',')) return;
            for (const auto word : words)
                if (is_word(sql_, token(), word)) return;
        }
    }

private:
    std::string_view sql_;
    Tokens tokens_;
    Partners partners_;
    std::size_t at_;
    std::size_t close_;
};

// Whether `tokens[begin, end)` is one parse of a text and nothing else: XMLTYPE(…), XMLTYPE.CREATEXML(…) or
// XMLPARSE(…), with or without a schema. The XML rule judges what it parses.
bool one_parse(std::string_view sql, Tokens tokens, Partners partners, std::size_t begin, std::size_t end) {
    if (query::name_of(sql, tokens[begin]).empty()) return false;
    std::size_t after = begin;
    const auto parts = name_chain(sql, tokens, begin, after);
    if (after >= end || !is_punctuation(sql, tokens[after], '(') || partners[after] + 1 != end) return false;
    const std::string& last = parts.back();
    const bool created = last == "CREATEXML" && parts.size() >= 2 && parts[parts.size() - 2] == "XMLTYPE";
    return last == "XMLTYPE" || last == "XMLPARSE" || created;
}

// What built a program, for the refusal: the first name in it, or "||" when it joins literals alone.
std::string how_built(std::string_view sql, Tokens argument) {
    for (const auto& token : argument)
        if (auto name = query::name_of(sql, token); !name.empty()) return name;
    for (const auto& token : argument)
        if (is_punctuation(sql, token, '|')) return "||";
    return "an expression";
}

struct Judge {
    std::string_view sql;
    Tokens tokens;
    Partners partners;
    const ColumnTest& is_column;

    // The refusal for the program `tokens[begin, end)` given to `processor`, "" when the XML rule takes it.
    std::string operator()(std::size_t begin, std::size_t end, Program program, std::string_view processor) const {
        if (begin >= end) return {};
        const Tokens argument = tokens.subspan(begin, end - begin);
        const bool shown =
            argument.size() == 1 && (argument[0].kind == Lexeme::Literal || argument[0].kind == Lexeme::Bind);
        if (shown) return {};
        const bool stylesheet = program == Program::Stylesheet;
        std::string how;
        if (!query::name_of(sql, tokens[begin]).empty()) {
            std::size_t after = begin;
            const bool column = is_column(begin, after);
            if (after == end && column && stylesheet) return {};
            // XQuery is written in the statement: no column holds it
            if (after == end) how = column ? "a column" : "a column the statement computes";
        }
        if (stylesheet && one_parse(sql, tokens, partners, begin, end)) return {};
        if (how.empty()) how = how_built(sql, argument);
        return text::built_program(processor, stylesheet ? "stylesheet" : "query", how);
    }
};

// XMLTRANSFORM(document, stylesheet [, parameters]) and value.TRANSFORM(stylesheet [, parameters]): the
// parameters are XPath expressions the stylesheet evaluates, judged as it is.
std::string transform_refusal(const Judge& judge, std::size_t open, bool member, std::string_view processor) {
    const auto arguments = call_arguments(judge.sql, judge.tokens, judge.partners, open);
    for (std::size_t a = member ? 0 : 1; a < arguments.size(); ++a) {
        const std::size_t begin = static_cast<std::size_t>(arguments[a].data() - judge.tokens.data());
        if (auto refusal = judge(begin, begin + arguments[a].size(), Program::Stylesheet, processor); !refusal.empty())
            return refusal;
    }
    return {};
}

// XMLQUERY(query PASSING … RETURNING …), XMLEXISTS(query PASSING …) and XMLTABLE([XMLNAMESPACES(…),] query
// PASSING … COLUMNS name type PATH path …, …): the query, and each column's path.
std::string query_refusal(const Judge& judge, std::size_t open, std::string_view processor) {
    const std::string_view sql = judge.sql;
    ArgumentList list(sql, judge.tokens, judge.partners, open);
    if (!list.done() && is_word(sql, list.token(), "XMLNAMESPACES")) {
        list.skip_to({});
        if (!list.done()) list.next();
    }
    const std::size_t begin = list.at();
    list.skip_to({"PASSING", "RETURNING", "COLUMNS"});
    if (auto refusal = judge(begin, list.at(), Program::Query, processor); !refusal.empty()) return refusal;
    if (processor != "XMLTABLE") return {};
    // A column's PATH: the word PATH where no column's name stands (after COLUMNS or ",").
    bool name_place = false;
    for (; !list.done(); list.next()) {
        const SqlSpan& token = list.token();
        if (!name_place && is_word(sql, token, "PATH")) {
            list.next();
            const std::size_t path = list.at();
            list.skip_to({"DEFAULT"});
            if (auto refusal = judge(path, list.at(), Program::Query, processor); !refusal.empty()) return refusal;
            if (list.done()) break;
        }
        name_place = is_word(sql, list.token(), "COLUMNS") || is_punctuation(sql, list.token(), ',');
    }
    return {};
}

bool is_path_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.' || c == '/' ||
           c == '$' || c == ':' || c == '@' || c == '*' || c == '[' || c == ']' || c == ' ' || c == '\t';
}

}  // namespace

bool is_transform_member(std::string_view sql, Tokens tokens, std::size_t k) {
    return k > 0 && k + 1 < tokens.size() && is_punctuation(sql, tokens[k - 1], '.') &&
           is_punctuation(sql, tokens[k + 1], '(') && query::name_of(sql, tokens[k]) == "TRANSFORM";
}

std::string built_program_refusal(std::string_view sql, Tokens tokens, const ColumnTest& is_column) {
    std::vector<std::size_t> partners;  // read once, when the statement hands the database a program
    for (std::size_t k = 0; k + 1 < tokens.size(); ++k) {
        if (!is_punctuation(sql, tokens[k + 1], '(')) continue;
        const std::string name = query::name_of(sql, tokens[k]);
        const bool member = is_transform_member(sql, tokens, k);
        const bool transform = name == "XMLTRANSFORM" || member;
        const bool query = name == "XMLQUERY" || name == "XMLEXISTS" || name == "XMLTABLE";
        if (!transform && !query) continue;
        if (partners.empty()) partners = query::parenthesis_partners(sql, tokens);
        const Judge judge{sql, tokens, partners, is_column};
        auto refusal = transform ? transform_refusal(judge, k + 1, member, name) : query_refusal(judge, k + 1, name);
        if (!refusal.empty()) return refusal;
    }
    return {};
}

std::string parsed_text_assembly(std::string_view text, bool& parses) {
    const std::string lower = ascii_lower(text);
    for (std::size_t at = 0; at < lower.size();) {
        const std::string_view name = next_name(lower, at);
        if (name != "parse-xml" && name != "parse-xml-fragment") continue;
        while (at < lower.size() && (lower[at] == ' ' || lower[at] == '\t'))
            ++at;
        if (at >= lower.size() || lower[at] != '(') continue;
        parses = true;
        // Its argument up to the first ")": a path, in which "()" may end a step ("text()"); anything else (a
        // call, a string, an operator, a character reference) makes text.
        for (++at; at < lower.size() && lower[at] != ')'; ++at) {
            if (lower.compare(at, 2, "()") == 0) {
                ++at;
                continue;
            }
            if (!is_path_char(lower[at])) return std::string(name) + "() over text the program assembles";
        }
    }
    return {};
}

}  // namespace qv::mcp

/*
 * Finds the calls in a statement that run a stylesheet or an XQuery program and refuses those
 * whose program text cannot be read from the statement. built_program_refusal walks the tokens and
 * hands each such call to transform_refusal or query_refusal, which cut out the program arguments
 * as token ranges for Judge to decide on. The first non-empty refusal ends the walk and goes back
 * to the caller. Literals and binds pass here unread, so their content has to be checked before,
 * as xml_parsing_refusal does.
 */
#include "mcp/tools/data/xml_programs.hpp"

#include <cstdint>

#include "mcp/tools/data/call_arguments.hpp"
#include "mcp/tools/data/name_chain.hpp"
#include "mcp/tools/data/select_check.hpp"

namespace qv::mcp {

namespace {

using query::is_punctuation;
using query::is_word;
using query::Lexeme;
using query::SqlSpan;
using Tokens = std::span<const SqlSpan>;
using Partners = std::span<const std::size_t>;

// Selects the exceptions Judge grants: a table column or a whole parse call passes for a
// stylesheet, but not for a query.
enum class Program : std::uint8_t { Stylesheet, Query };

struct Judge {
    std::string_view sql;
    Tokens tokens;
    Partners partners;
    // Held by reference, so the test must outlive the Judge. It also writes the index after the
    // name chain into its second argument.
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
            // `after == end` means the name chain is the whole argument. With "t.c || x" the chain
            // stops early, `how` stays empty and how_built names the cause instead.
            if (after == end && column && stylesheet) return {};
            // XQuery is written in the statement: no column holds it
            if (after == end) how = column ? "a column" : "a column the statement computes";
        }
        // The text inside the parse call is judged separately, as a text parser's input, in
        // xml_parsing_refusal.
        if (stylesheet && parse_open(sql, tokens, partners, begin, end) < end) return {};
        if (how.empty()) how = how_built(sql, argument);
        return text::built_program(processor, stylesheet ? "stylesheet" : "query", how);
    }
};

// XMLTRANSFORM(document, stylesheet [, parameters]) and value.TRANSFORM(stylesheet [, parameters]): the
// parameters are XPath expressions the stylesheet evaluates, judged as it is.
std::string transform_refusal(const Judge& judge, std::size_t open, bool member, std::string_view processor) {
    const auto arguments = call_arguments(judge.sql, judge.tokens, judge.partners, open);
    // A member call has its document before the dot, so argument 0 is already the stylesheet;
    // XMLTRANSFORM's argument 0 is the document and is skipped.
    for (std::size_t a = member ? 0 : 1; a < arguments.size(); ++a) {
        // The pointer difference is the argument's index in the statement, which holds as long as
        // the arguments are views into `judge.tokens`.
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
    const std::size_t begin = to_query_end(list);
    if (auto refusal = judge(begin, list.at(), Program::Query, processor); !refusal.empty()) return refusal;
    if (processor != "XMLTABLE") return {};
    // A column's PATH: the word PATH where no column's name stands (after COLUMNS or ",").
    bool name_place = false;
    // In "COLUMNS path VARCHAR2(9) PATH 'a'" the first PATH follows COLUMNS and is a name; the
    // second follows the type and starts a path.
    for (; !list.done(); list.next()) {
        const SqlSpan& token = list.token();
        if (!name_place && is_word(sql, token, "PATH")) {
            list.next();
            const std::size_t path = list.at();
            list.skip_to({"DEFAULT"});
            if (auto refusal = judge(path, list.at(), Program::Query, processor); !refusal.empty()) return refusal;
            if (list.done()) break;
        }
        // Set from the current token before the loop steps on, so it describes the place of the
        // next one. After a path, that token is the one that stopped skip_to.
        name_place = is_word(sql, list.token(), "COLUMNS") || is_punctuation(sql, list.token(), ',');
    }
    return {};
}

}  // namespace

// Returns the index of the parse call's "(", or `end` when the range is not exactly one such call.
// For "xmltype(t.c)" at tokens 4 to 9, `end` is 10, the "(" is 5 and its partner 9, so 5 is
// returned; with a member call after the ")", the partner no longer ends the range.
std::size_t parse_open(std::string_view sql, Tokens tokens, Partners partners, std::size_t begin, std::size_t end) {
    if (begin >= end || query::name_of(sql, tokens[begin]).empty()) return end;
    std::size_t after = begin;
    const auto parts = name_chain(sql, tokens, begin, after);
    if (after >= end || !is_punctuation(sql, tokens[after], '(') || partners[after] + 1 != end) return end;
    const std::string& last = parts.back();
    const bool created = last == "CREATEXML" && parts.size() >= 2 && parts[parts.size() - 2] == "XMLTYPE";
    return last == "XMLTYPE" || last == "XMLPARSE" || created ? after : end;
}

// Names win over joins wherever they stand: "'a' || f(x)" reports the function's name, and "||" is
// reported when no token has a name.
std::string how_built(std::string_view sql, Tokens argument) {
    for (const auto& token : argument)
        if (auto name = query::name_of(sql, token); !name.empty()) return name;
    for (const auto& token : argument)
        if (is_punctuation(sql, token, '|')) return "||";
    if (argument.size() == 1 && argument[0].kind == Lexeme::Literal) return "a literal";
    return "an expression";
}

// Returns where the query begins and leaves the list on the token that ends it, so callers read
// the end from `list.at()` afterwards.
std::size_t to_query_end(ArgumentList& list) {
    if (list.is_word("XMLNAMESPACES")) {
        list.skip_to({});
        if (!list.done()) list.next();
    }
    const std::size_t begin = list.at();
    list.skip_to({"PASSING", "RETURNING", "COLUMNS"});
    return begin;
}

bool is_transform_member(std::string_view sql, Tokens tokens, std::size_t k) {
    return k > 0 && k + 1 < tokens.size() && is_punctuation(sql, tokens[k - 1], '.') &&
           is_punctuation(sql, tokens[k + 1], '(') && query::name_of(sql, tokens[k]) == "TRANSFORM";
}

std::string built_program_refusal(const StatementReading& statement, const ColumnTest& is_column) {
    const std::string_view sql = statement.sql();
    const Tokens tokens = statement.tokens();
    const Judge judge{sql, tokens, statement.partners(), is_column};
    // Nested calls are reached too, as the walk visits every token rather than jumping past a
    // judged call. Writing the bound as `k + 1` also keeps an empty statement from wrapping below
    // zero.
    for (std::size_t k = 0; k + 1 < tokens.size(); ++k) {
        if (!is_punctuation(sql, tokens[k + 1], '(')) continue;
        const std::string name = query::name_of(sql, tokens[k]);
        const bool member = is_transform_member(sql, tokens, k);
        const bool transform = name == "XMLTRANSFORM" || member;
        const bool query = name == "XMLQUERY" || name == "XMLEXISTS" || name == "XMLTABLE";
        if (!transform && !query) continue;
        auto refusal = transform ? transform_refusal(judge, k + 1, member, name) : query_refusal(judge, k + 1, name);
        if (!refusal.empty()) return refusal;
    }
    return {};
}

}  // namespace qv::mcp

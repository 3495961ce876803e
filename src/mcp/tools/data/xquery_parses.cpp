#include "mcp/tools/data/xquery_parses.hpp"

#include <algorithm>
#include <iterator>
#include <unordered_map>
#include <vector>

#include "mcp/tools/data/call_arguments.hpp"
#include "mcp/tools/data/select_check.hpp"
#include "mcp/tools/data/text_names.hpp"

namespace qv::mcp {

namespace {

using query::is_punctuation;
using query::Lexeme;
using query::SqlSpan;
using Tokens = std::span<const SqlSpan>;

bool is_path_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.' || c == '/' ||
           c == '$' || c == ':' || c == '@' || c == '*' || c == '[' || c == ']' || c == ' ' || c == '\t';
}

constexpr std::string_view kParseXml = "parse-xml";
constexpr std::string_view kParseXmlFragment = "parse-xml-fragment";

// One parse of text in a program's lower-cased text: its function's name, its argument up to the first ")" (a
// "()" that ends a step, as in "text()", aside), and whether that argument is a path.
struct TextParse {
    std::string_view name;  // kParseXml or kParseXmlFragment
    std::size_t begin = 0;
    std::size_t end = 0;
    bool path = true;
};

std::vector<TextParse> text_parses(std::string_view lower) {
    std::vector<TextParse> parses;
    for (std::size_t at = 0; at < lower.size();) {
        const std::string_view found = next_name(lower, at);
        if (found != kParseXml && found != kParseXmlFragment) continue;
        const std::string_view name = found == kParseXml ? kParseXml : kParseXmlFragment;
        while (at < lower.size() && (lower[at] == ' ' || lower[at] == '\t'))
            ++at;
        if (at >= lower.size() || lower[at] != '(') continue;
        TextParse parse{name, at + 1, at + 1, true};
        for (++at; at < lower.size() && lower[at] != ')'; ++at) {
            if (lower.compare(at, 2, "()") == 0) {
                ++at;
                continue;
            }
            parse.path = parse.path && is_path_char(lower[at]);
        }
        parse.end = at;
        parses.push_back(parse);
    }
    return parses;
}

std::string assembles(std::string_view processor, const TextParse& parse) {
    return text::parses_built_text(processor, std::string(parse.name) + "() over text the program assembles");
}

// Whether the query binds variables of its own: a let, for, some or every clause, a window, a group-by
// binding, a declared variable or function, a typeswitch's or a catch's variable, an inline function's
// parameters. What such a variable holds is made in the query.
bool binds_variables(std::string_view lower) {
    static constexpr std::string_view kBinders[] = {"let",      "for",        "some",  "every", "declare",
                                                    "function", "typeswitch", "catch", "window"};
    if (lower.find(":=") != std::string_view::npos) return true;
    for (std::size_t at = 0; at < lower.size();) {
        const std::string_view name = next_name(lower, at);
        if (std::find(std::begin(kBinders), std::end(kBinders), name) != std::end(kBinders)) return true;
    }
    return false;
}

// The variable a parse's path starts from ("$d/r/text()": "d", as written), "" for the context item.
std::string_view root_variable(std::string_view text, const TextParse& parse) {
    std::string_view argument = text.substr(parse.begin, parse.end - parse.begin);
    while (!argument.empty() && (argument.front() == ' ' || argument.front() == '\t'))
        argument.remove_prefix(1);
    if (!argument.starts_with('$')) return {};
    const auto variable_char = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
               c == '.' || c == ':';
    };
    std::size_t n = 1;
    while (n < argument.size() && variable_char(argument[n]))
        ++n;
    return argument.substr(1, n - 1);
}

// What one item of a PASSING clause hands the query: tokens [begin, end), as the context item or as the
// variable it names.
struct Passed {
    std::size_t begin = 0;
    std::size_t end = 0;
    bool named = false;
    std::string variable;  // as the database compares names: a quoted one as written
};

// The items of the PASSING clause `list` stands at ([BY VALUE | BY REF] expression [AS name], …), none when it
// stands at none.
std::vector<Passed> passed_items(std::string_view sql, ArgumentList& list) {
    std::vector<Passed> items;
    if (!list.is_word("PASSING")) return items;
    list.next();
    while (!list.done()) {
        if (list.is_word("BY")) {
            list.next();
            if (!list.done()) list.next();
        }
        Passed item;
        item.begin = list.at();
        list.skip_to({"AS", "RETURNING", "COLUMNS"});
        item.end = list.at();
        if (list.is_word("AS")) {
            list.next();
            if (list.done()) break;
            item.named = true;
            item.variable = query::name_of(sql, list.token());
            list.next();
        }
        items.push_back(std::move(item));
        if (list.done() || !is_punctuation(sql, list.token(), ',')) break;
        list.next();
    }
    return items;
}

// Whether `tokens[begin, end)` hands the query what comes from outside the statement: a bind, a table's
// column, or one parse of either.
bool from_outside(const StatementReading& statement, const ColumnTest& is_column, std::size_t begin, std::size_t end) {
    const std::string_view sql = statement.sql();
    const Tokens tokens = statement.tokens();
    if (const std::size_t open = parse_open(sql, tokens, statement.partners(), begin, end); open < end) {
        begin = open + 1;
        end -= 1;
        if (begin < end &&
            (query::is_word(sql, tokens[begin], "DOCUMENT") || query::is_word(sql, tokens[begin], "CONTENT")))
            ++begin;
    }
    if (begin >= end) return false;
    if (end - begin == 1 && tokens[begin].kind == Lexeme::Bind) return true;
    if (query::name_of(sql, tokens[begin]).empty()) return false;
    std::size_t after = begin;
    return is_column(begin, after) && after == end;
}

// A query of XMLQUERY, XMLEXISTS or XMLTABLE: who runs it, and what its PASSING clause hands it, the context
// item first, then each variable by its name (the first item of a name, as the database takes it).
struct QueryCall {
    std::string_view processor;
    std::vector<Passed> passed;
    std::unordered_map<std::string, std::size_t> by_variable;
    std::size_t context = static_cast<std::size_t>(-1);

    QueryCall(std::string_view runner, std::vector<Passed> items) : processor(runner), passed(std::move(items)) {
        for (std::size_t i = 0; i < passed.size(); ++i) {
            if (!passed[i].named && context == static_cast<std::size_t>(-1)) context = i;
            if (passed[i].named) by_variable.try_emplace(passed[i].variable, i);
        }
    }
    const Passed* handed(std::string_view variable) const {
        if (variable.empty()) return context < passed.size() ? &passed[context] : nullptr;
        const auto found = by_variable.find(std::string(variable));
        return found == by_variable.end() ? nullptr : &passed[found->second];
    }
};

// The refusal for the first parse in the query text `text` of `call` that takes what the query is not handed
// from outside.
std::string parse_refusal(const StatementReading& statement, const ColumnTest& is_column, const QueryCall& call,
                          std::string_view text) {
    const std::string lower = ascii_lower(text);
    const auto parses = text_parses(lower);
    if (parses.empty()) return {};
    if (binds_variables(lower)) return assembles(call.processor, parses.front());
    for (const auto& parse : parses) {
        const Passed* item = call.handed(root_variable(text, parse));
        if (!parse.path || !item) return assembles(call.processor, parse);
        if (!from_outside(statement, is_column, item->begin, item->end))
            return text::parses_built_text(
                std::string(parse.name) + "()",
                how_built(statement.sql(), statement.tokens().subspan(item->begin, item->end - item->begin)));
    }
    return {};
}

}  // namespace

std::string parsed_text_assembly(std::string_view text, bool& parses) {
    for (const auto& parse : text_parses(ascii_lower(text))) {
        parses = true;
        if (!parse.path) return std::string(parse.name) + "() over text the program assembles";
    }
    return {};
}

std::string parsed_input_refusal(const StatementReading& statement, std::span<const std::string> binds,
                                 const ColumnTest& is_column, std::string_view parser) {
    const std::string_view sql = statement.sql();
    const Tokens tokens = statement.tokens();
    std::vector<bool> query_literal(tokens.size());
    std::vector<QueryCall> bind_queries;
    for (std::size_t k = 0; k + 1 < tokens.size(); ++k) {
        if (!is_punctuation(sql, tokens[k + 1], '(')) continue;
        const std::string name = query::name_of(sql, tokens[k]);
        if (name != "XMLQUERY" && name != "XMLEXISTS" && name != "XMLTABLE") continue;
        ArgumentList list(sql, tokens, statement.partners(), k + 1);
        const std::size_t query = to_query_end(list);
        // A query of more than one token is a program built in the statement (xml_programs.hpp).
        if (list.at() != query + 1) continue;
        QueryCall call{name == "XMLQUERY"    ? "XMLQUERY"
                       : name == "XMLEXISTS" ? "XMLEXISTS"
                                             : "XMLTABLE",
                       passed_items(sql, list)};
        if (tokens[query].kind == Lexeme::Bind) {
            bind_queries.push_back(std::move(call));
        } else if (tokens[query].kind == Lexeme::Literal) {
            query_literal[query] = true;
            const auto text = sql.substr(tokens[query].body_begin, tokens[query].body_end - tokens[query].body_begin);
            if (auto refusal = parse_refusal(statement, is_column, call, text); !refusal.empty()) return refusal;
        }
    }
    for (std::size_t k = 0; k < tokens.size(); ++k) {
        if (tokens[k].kind != Lexeme::Literal || query_literal[k]) continue;
        const auto text = sql.substr(tokens[k].body_begin, tokens[k].body_end - tokens[k].body_begin);
        if (const auto parses = text_parses(ascii_lower(text)); !parses.empty())
            return assembles(parser, parses.front());
    }
    // A bind value is judged as the query of the one call that takes a bind as its query; with none or more,
    // it cannot be tied to what it is handed.
    for (const auto& value : binds) {
        const auto parses = text_parses(ascii_lower(value));
        if (parses.empty()) continue;
        if (bind_queries.size() != 1) return assembles(parser, parses.front());
        if (auto refusal = parse_refusal(statement, is_column, bind_queries.front(), value); !refusal.empty())
            return refusal;
    }
    return {};
}

}  // namespace qv::mcp

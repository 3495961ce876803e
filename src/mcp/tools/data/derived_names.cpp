#include "mcp/tools/data/derived_names.hpp"

#include <algorithm>
#include <iterator>
#include <vector>

namespace qv::mcp {

namespace {

using query::is_punctuation;
using query::is_word;
using query::Lexeme;
using query::SqlSpan;

// Words that start or join the parts of a query: never a name of what it computes, and a name right after
// one of them in a select list is read, not given.
constexpr std::string_view kKeywords[] = {
    "SELECT",  "DISTINCT", "UNIQUE",    "ALL",     "FROM",      "WHERE",     "GROUP",    "ORDER",   "BY",
    "HAVING",  "UNION",    "MINUS",     "EXCEPT",  "INTERSECT", "CONNECT",   "START",    "PRIOR",   "FETCH",
    "OFFSET",  "JOIN",     "INNER",     "LEFT",    "RIGHT",     "FULL",      "CROSS",    "NATURAL", "OUTER",
    "APPLY",   "LATERAL",  "ON",        "USING",   "AND",       "OR",        "NOT",      "IS",      "IN",
    "LIKE",    "BETWEEN",  "ESCAPE",    "EXISTS",  "ANY",       "SOME",      "AS",       "WITH",    "CASE",
    "WHEN",    "THEN",     "ELSE",      "COLUMNS", "PASSING",   "RETURNING", "PATH",     "FOR",     "PIVOT",
    "UNPIVOT", "MODEL",    "PARTITION", "DATE",    "TIMESTAMP", "INTERVAL",  "MULTISET", "CURSOR",  "CONNECT_BY_ROOT",
};

bool is_keyword(std::string_view name) {
    return std::find(std::begin(kKeywords), std::end(kKeywords), name) != std::end(kKeywords);
}

// One level of parentheses (the statement itself is the first).
struct Level {
    bool select_list = false;        // after a SELECT at this level, before its FROM
    bool from_list = false;          // after a FROM at this level, before what follows it
    bool columns = false;            // inside the COLUMNS list of XMLTABLE or JSON_TABLE
    std::string opened_by;           // the name right before the "(" that opened it
    std::vector<std::string> names;  // the names directly inside it
};

// Whether the token ends an expression, so that a name right after it in a select list is an alias.
bool ends_expression(std::string_view sql, const SqlSpan& token, const std::string& name) {
    if (token.kind == Lexeme::Literal || token.kind == Lexeme::Number || token.kind == Lexeme::Bind) return true;
    if (is_punctuation(sql, token, ')')) return true;
    return !name.empty() && !is_keyword(name);
}

// Words after which a FROM clause's list of tables ends.
constexpr std::string_view kAfterFromList[] = {"WHERE", "GROUP",     "ORDER",  "HAVING", "CONNECT", "START",  "UNION",
                                               "MINUS", "INTERSECT", "EXCEPT", "FETCH",  "OFFSET",  "WINDOW", "MODEL"};

}  // namespace

DerivedNames derived_names(std::string_view sql, std::span<const SqlSpan> tokens) {
    DerivedNames found;
    auto& derived = found.names;
    derived.insert("COLUMN_VALUE");
    std::vector<Level> levels(1);
    std::string previous_name;  // the name of the token before, "" when it is none
    bool table_starts = false;  // the token before starts a table of a FROM clause
    for (std::size_t k = 0; k < tokens.size(); ++k) {
        const SqlSpan& token = tokens[k];
        const SqlSpan* previous = k > 0 ? &tokens[k - 1] : nullptr;
        const bool next_opens_as =
            k + 2 < tokens.size() && is_word(sql, tokens[k + 1], "AS") && is_punctuation(sql, tokens[k + 2], '(');
        const bool next_opens = k + 1 < tokens.size() && is_punctuation(sql, tokens[k + 1], '(');
        std::string name = query::name_of(sql, token);
        // A table that opens a parenthesis: an inline view or a table function ("table(…)", "xmltable(…)").
        if (table_starts && (is_punctuation(sql, token, '(') || (!name.empty() && next_opens)))
            found.computed_tables = true;
        if (next_opens_as) found.computed_tables = true;  // a WITH query
        if (name == "UNPIVOT" || (!name.empty() && k + 1 < tokens.size() && is_punctuation(sql, tokens[k + 1], '[')))
            found.computed_in_place = true;  // MODEL's cells ("c[1] = …") are named with "["
        table_starts = name == "FROM" || name == "JOIN" || name == "LATERAL" || name == "APPLY" ||
                       (levels.back().from_list && is_punctuation(sql, token, ','));
        if (std::find(std::begin(kAfterFromList), std::end(kAfterFromList), name) != std::end(kAfterFromList))
            levels.back().from_list = false;
        if (is_punctuation(sql, token, '(')) {
            Level opened;
            opened.columns = previous_name == "COLUMNS";
            opened.opened_by = previous_name;
            levels.push_back(std::move(opened));
        } else if (is_punctuation(sql, token, ')') && levels.size() > 1) {
            Level closed = std::move(levels.back());
            levels.pop_back();
            if (next_opens_as) {  // a WITH query's column list: "q (a, b) as ("
                found.computed_tables = true;
                if (!closed.opened_by.empty()) derived.insert(closed.opened_by);
                for (auto& column : closed.names)
                    derived.insert(std::move(column));
            }
        } else if (name == "SELECT") {
            levels.back().select_list = true;
            levels.back().from_list = false;
        } else if (name == "FROM") {
            levels.back().select_list = false;
            levels.back().from_list = true;
        } else if (name == "COLUMNS") {
            levels.back().columns = true;
        } else if (previous && !name.empty() && !is_keyword(name)) {
            Level& level = levels.back();
            const bool alias = is_punctuation(sql, *previous, ')')  // an inline view's or table function's
                               || previous_name == "AS"             // an alias, a WITH query's name
                               || next_opens_as                     // a WITH query's name
                               || (!previous_name.empty() && derived.contains(previous_name));  // a WITH query's alias
            const bool column =
                previous_name == "COLUMNS" ||  // XMLTABLE's and JSON_TABLE's columns
                (level.columns && (is_punctuation(sql, *previous, ',') || is_punctuation(sql, *previous, '(')));
            const bool select_alias = level.select_list && ends_expression(sql, *previous, previous_name);
            const bool given = alias || column || select_alias;
            if (given) derived.insert(name);
            level.names.push_back(name);
        }
        previous_name = std::move(name);
    }
    return found;
}

}  // namespace qv::mcp

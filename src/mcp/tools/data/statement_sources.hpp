// mcp/tools/data/statement_sources.hpp — what a statement reads from, read positively: its query blocks, the
// sources each names in its FROM clause (a table or view by its name, with an optional schema and any alias,
// or something the statement computes: a subquery, a WITH query, a table function, JSON_TABLE, XMLTABLE, a
// lateral view, or a source that PIVOT, UNPIVOT or MATCH_RECOGNIZE reshape), and what each place sees.
//
// Whether a name reads a table's column never rests on the scopes being read right. A qualifier makes a name
// a table's column only when every source the statement names with it, in any block at any depth, is a table
// or view (or a subquery that passes the table's column on, bare, from its select list), and when a source of
// that name is surely seen at the place; a FROM clause the reading does not understand, or an alias it may
// have taken for a keyword, makes every qualifier unknown, and unknown is computed. Scopes are read twice:
// surely (no wider than the database's, for what a qualified name may stand for) and at most (no narrower,
// for an unqualified name, which is a table's column only when every source it might belong to is a table).
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "query/sql_text.hpp"

namespace qv::mcp {

class StatementSources {
public:
    // `tokens` hold no comments; `partners`: their `query::parenthesis_partners`. Linear in their number.
    StatementSources(std::string_view sql, std::span<const query::SqlSpan> tokens,
                     std::span<const std::size_t> partners);

    // Whether the name chain `parts` (as the database compares names) that starts at `tokens[k]` reads a
    // column of a table or view. `alias.column`: a source called `alias` is surely seen there and every source
    // the statement calls so is a table or view, or a subquery whose select list passes such a column on bare;
    // `schema.table.column`: that table is surely seen there and no source is called `schema`. Undotted: every
    // source the place may see is a table or view, and in an ORDER BY, GROUP BY or HAVING it is not one of the
    // select lists' names. Nothing is a table's column in a statement the reading does not understand, nor
    // through a name whose folding is not certain, nor through a qualifier whose name stands anywhere the
    // reading did not take it for a source's or a WITH query's (qualifier_places.hpp).
    bool reads_table_column(std::size_t k, std::span<const std::string> parts) const;

    // Whether the two-part chain at `tokens[k]` reads a table's column (above) of tables and views only, each
    // of whose [schema,] name passes `table`, with no subquery between.
    bool reads_column_of(std::size_t k, std::span<const std::string> parts,
                         bool (*table)(std::span<const std::string> name)) const;

    // Whether the dotted chain `parts` at `tokens[k]` reads a column rather than naming a package: two parts
    // whose first is a source surely seen there, computed or not ("htp.invoice_id" from "ap_invoices_all htp"),
    // or three that are a schema, a table or view some FROM clause names and a column (a schema owns no
    // package of a table's name). Longer chains, and any in a statement the reading does not understand, name
    // the database's members.
    bool names_source(std::size_t k, std::span<const std::string> parts) const;

    // What the reading keeps; public for the reader that fills it.
    using Index = std::uint32_t;
    static constexpr Index kNone = static_cast<Index>(-1);
    struct Link {  // sources [from, limit) of a block, in FROM order; no block: none
        Index block = kNone;
        Index from = 0;
        Index limit = kNone;
    };
    struct Scope {            // what names at a place see: of `block`, the sources [from, limit) surely and [0, limit)
        Index block = kNone;  // at most; `from` kNone: none surely, nor beyond
        Index from = kNone;
        Index limit = 0;
    };
    struct Source {
        std::string alias;              // "" when none
        std::vector<std::string> name;  // a table's or view's [schema,] name; a WITH query's name; else empty
        bool computed = false;
        bool reshaped = false;  // PIVOT, UNPIVOT or MATCH_RECOGNIZE follow it
        Index query = kNone;    // an inline view's block, whose select list gives its columns
        bool compound = false;  // its subquery is a set operation
    };
    struct Column {           // a select list's item that is a bare name chain: its first token and its names
        Index token = kNone;  // kNone: two items go by the name
        std::vector<std::string> parts;
    };
    struct Block {
        Link outer;             // what its qualified names surely see beyond its own sources
        Link widest;            // what its unqualified names may see beyond its own sources
        std::size_t start = 0;  // the token of its SELECT
        std::vector<Source> sources;
        bool model = false;                                     // a MODEL clause computes its columns in place
        std::size_t tail_begin = static_cast<std::size_t>(-1);  // its GROUP BY, ORDER BY or HAVING
        std::unordered_map<std::string, Column> columns;        // its select list's bare items by name
        // Filled once the whole statement is read:
        std::unordered_map<std::string, std::vector<Index>> by_name;         // alias, or a table's own name
        std::unordered_map<std::string, std::vector<Index>> by_schema_name;  // schema and name, without alias
        Index first_computed = kNone;
        bool in_tail = false;      // it stands in an ORDER BY, GROUP BY or HAVING of a block it sees into
        bool outer_tables = true;  // every source it may see beyond its own is a table or view
        bool outer_has_source = false;
    };
    struct WithQuery {
        Index block = kNone;  // its body's block
        bool column_list = false;
        bool compound = false;
        bool defined_twice = false;
    };
    struct Reading {
        std::vector<Block> blocks;
        std::vector<Scope> place;  // per token: what its names see
        std::unordered_map<std::string, WithQuery> with_queries;
        std::unordered_set<std::string> select_names;    // the names in the select lists
        std::unordered_set<std::string> unsure_aliases;  // words read as keywords where an alias could stand
        std::vector<bool> recorded;  // per token: read as a source's name or alias, or a WITH query's name
        bool compound = false;       // a UNION, MINUS, INTERSECT or EXCEPT
        bool uncertain = false;      // a FROM clause holds what the reading does not understand
    };

private:
    struct Qualifier {                                    // the sources the statement calls by one name
        std::vector<std::pair<Index, Index>> tables;      // (block, source)
        std::vector<std::pair<Index, Index>> subqueries;  // inline views and WITH queries
        bool other_computed = false;
    };
    void index();
    bool column(std::size_t k, std::span<const std::string> parts, int depth) const;
    bool undotted_column(std::size_t k, const std::string& name) const;
    bool passes_column_on(std::pair<Index, Index> at, const std::string& column, int depth) const;
    bool sees(const Scope& at, const std::string& name, bool schema_name) const;
    bool unknown(std::string_view qualifier) const;

    std::string_view sql_;
    std::span<const query::SqlSpan> tokens_;
    Reading reading_;
    std::unordered_set<std::string> unaccounted_;  // qualifiers whose name stands where the reading did not see it
    std::unordered_map<std::string, Qualifier> qualifiers_;
    std::unordered_set<std::string> schema_tables_;            // schema and name of every table some FROM clause names
    mutable std::unordered_map<std::string, bool> passed_on_;  // (block, source, column): whether it passes on
};

}  // namespace qv::mcp

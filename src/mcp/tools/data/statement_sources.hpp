// mcp/tools/data/statement_sources.hpp — what a statement reads from, read positively: its query blocks, the
// sources each names in its FROM clause (a table or view by its name, with an optional schema and any alias,
// or something the statement computes: a subquery, a WITH query, a table function, JSON_TABLE, XMLTABLE, a
// lateral view, or a source that PIVOT, UNPIVOT or MATCH_RECOGNIZE reshape) and which of them each place in
// the statement sees. A name reads a table's column only when this reading shows that it does; whatever it
// does not understand it counts as computed.
#pragma once
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "query/sql_text.hpp"

namespace qv::mcp {

class StatementSources {
public:
    // `tokens` hold no comments. One pass over the tokens, then one over the blocks found.
    StatementSources(std::string_view sql, std::span<const query::SqlSpan> tokens);

    // Whether the name chain `parts` (as the database compares names) that starts at `tokens[k]` reads a
    // column of a table or view. Dotted, its qualifier is the alias, the name or the schema and name of a
    // table or view that the place sees, the nearest block first. Undotted, every source the place sees is a
    // table or view (its own block's and, through correlation, the enclosing ones'), and in an ORDER BY,
    // GROUP BY or HAVING it is not one of the select lists' names.
    bool reads_table_column(std::size_t k, std::span<const std::string> parts) const;

    // Whether the dotted chain `parts` at `tokens[k]` is qualified by a source the place sees, computed or
    // not: it reads a column ("htp.invoice_id" from "ap_invoices_all htp"), it names no package.
    bool names_source(std::size_t k, std::span<const std::string> parts) const;

    // What the reading keeps; public for the reader that fills it.
    struct Link {  // the block a place sees into, and how many of its sources (in FROM order) it sees
        std::size_t block = static_cast<std::size_t>(-1);
        std::size_t limit = static_cast<std::size_t>(-1);
    };
    struct Source {
        std::string alias;              // "" when none
        std::vector<std::string> name;  // a table's or view's [schema,] name; a WITH query's name; else empty
        bool computed = false;
        bool reshaped = false;  // PIVOT, UNPIVOT or MATCH_RECOGNIZE follow it
    };
    struct Visible {  // the sources of a block that go by one qualifier
        std::size_t first = static_cast<std::size_t>(-1);
        std::size_t first_computed = static_cast<std::size_t>(-1);
    };
    struct Block {
        Link link;              // what its correlated names see beyond its own sources; none for an inline view
        std::size_t start = 0;  // the token of its SELECT
        std::vector<Source> sources;
        bool model = false;      // a MODEL clause computes its columns in place
        bool uncertain = false;  // its FROM clause holds something the reading does not understand
        std::size_t tail_begin = static_cast<std::size_t>(-1);  // its GROUP BY, ORDER BY or HAVING
        // Filled once the whole statement is read:
        std::unordered_map<std::string, Visible> by_name;         // alias, or a table's name without alias
        std::unordered_map<std::string, Visible> by_schema_name;  // a table's schema and name without alias
        std::size_t first_computed = static_cast<std::size_t>(-1);
        bool in_tail = false;      // it stands in an ORDER BY, GROUP BY or HAVING of a block it sees into
        bool outer_tables = true;  // every source it sees beyond its own is a table or view
        bool outer_has_source = false;
    };
    struct Reading {
        std::vector<Block> blocks;
        std::vector<Link> place;  // per token: the block its names belong to and how many sources they see
        std::unordered_set<std::string> with_names;
        std::unordered_set<std::string> select_names;  // the names in the select lists
        bool compound = false;                         // a UNION, MINUS, INTERSECT or EXCEPT
    };

private:
    struct Match {
        bool found = false;
        bool table = false;
    };
    Match qualifier(std::size_t k, std::span<const std::string> parts) const;

    Reading reading_;
};

}  // namespace qv::mcp

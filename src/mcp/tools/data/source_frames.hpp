// mcp/tools/data/source_frames.hpp — one level of parentheses as the source reader (source_reader.cpp) reads
// it: where its FROM clause's or WITH clause's reading stands, which block its clauses belong to, and what a
// block that starts in it, and its names, see surely and at most; and the sources the reader makes.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "mcp/tools/data/select_items.hpp"
#include "mcp/tools/data/statement_sources.hpp"

namespace qv::mcp::source_reading {

using Index = StatementSources::Index;
using Link = StatementSources::Link;
using Scope = StatementSources::Scope;
using Source = StatementSources::Source;
inline constexpr Index kNone = StatementSources::kNone;

// A source the statement computes, called `alias` ("" for none yet).
inline Source computed_source(std::string alias = {}) {
    Source source;
    source.alias = std::move(alias);
    source.computed = true;
    return source;
}

// A table or view by its [schema,] name; a longer chain is not understood and counts as computed.
inline Source named_source(std::vector<std::string> name) {
    Source source;
    source.computed = name.size() > 2;
    source.name = std::move(name);
    return source;
}

// Where a FROM clause's reading stands at its block's level.
enum class From : std::uint8_t {
    None,       // not in a FROM clause: the select list, WHERE, GROUP BY, …
    Item,       // a source may start here
    After,      // after a source: its modifiers, its alias, a join, a comma or the clause's end
    Modifier,   // after PARTITION, SAMPLE, SEED, PIVOT, …: the "(" that belongs to the source
    Condition,  // after ON, USING or a join's PARTITION BY: up to the next join, comma or the clause's end
    Opaque,     // something not understood: up to the next join, comma or the clause's end
};

// Where a WITH clause's reading stands.
enum class WithStep : std::uint8_t { None, Name, AfterName, Body, AfterBody };

// One level of parentheses (the statement itself is the first).
struct Frame {
    Link outer;           // surely: what a block that starts in it sees beyond its own sources
    Link widest;          // at most: what a block that starts in it may see beyond its own sources
    Scope names;          // what names directly in it see while it holds no block
    Index block = kNone;  // the block whose clauses stand in it
    From from = From::None;
    WithStep with = WithStep::None;
    bool first = true;         // no token read at this level yet
    bool select_list = false;  // after its block's SELECT, before its FROM
    bool lateral = false;      // the next source sees the sources before it (LATERAL, APPLY)
    bool after_set_operator = false;
    bool set_operator = false;     // a set operator stood at this level
    bool model = false;            // after its block's MODEL: the model's names are no source's
    bool compound_order = false;   // in the ORDER BY of a set operation, which sees no branch's sources
    bool group = false;            // a parenthesised join: its sources are its block's
    bool view = false;             // holds a subquery, or the branches of one, and nothing else
    bool after_group = false;      // the last item was a parenthesised join: no alias may follow
    bool comma_item = true;        // the item being read follows FROM or a comma, not a join
    bool defined = false;          // the subquery it holds has started
    std::uint8_t pending = 0;      // joins still waiting for their ON or USING
    Index join_from = 0;           // the first source of the join being read: what its ON sees
    Index left_from = 0;           // the first source its items have to their left (a group's own)
    Index arguments_from = kNone;  // a table function's "(" follows: the sources its arguments see
    Index arguments_limit = 0;
    Index defines_block = kNone;  // the inline view whose subquery it holds: its block and source
    Index defines_source = kNone;
    std::string defines_with;  // the WITH query whose body it holds
    SelectItem item;
};

}  // namespace qv::mcp::source_reading

#include "mcp/tools/data/statement_sources.hpp"

#include <algorithm>

#include "mcp/tools/data/source_reader.hpp"

namespace qv::mcp {

namespace {

using Link = StatementSources::Link;
using Block = StatementSources::Block;
using Source = StatementSources::Source;

constexpr std::size_t kNone = static_cast<std::size_t>(-1);
// How many enclosing blocks a dotted name is looked up in: deeper correlation is taken for no table's (it
// keeps every lookup short however deep a statement nests).
constexpr std::size_t kDeepestLookup = 32;

std::string schema_name_key(std::string_view schema, std::string_view name) {
    return std::to_string(schema.size()) + ':' + std::string(schema) + std::string(name);
}

void note(std::unordered_map<std::string, StatementSources::Visible>& names, std::string key, std::size_t at,
          bool computed) {
    auto& visible = names[std::move(key)];
    visible.first = std::min(visible.first, at);
    if (computed) visible.first_computed = std::min(visible.first_computed, at);
}

// Whether the first `limit` sources of the block are all tables or views whose columns it does not compute.
bool tables_only(const Block& block, std::size_t limit) {
    return !block.model && !block.uncertain && block.first_computed >= std::min(limit, block.sources.size());
}

// What the reading found, made ready for lookups: a WITH query named as a source is computed, each block
// indexes its sources by qualifier, and knows what it sees beyond itself.
void index_blocks(StatementSources::Reading& reading) {
    for (auto& block : reading.blocks) {
        for (std::size_t i = 0; i < block.sources.size(); ++i) {
            Source& source = block.sources[i];
            if (source.name.size() == 1 && reading.with_names.contains(source.name[0])) source.computed = true;
            if (source.computed) block.first_computed = std::min(block.first_computed, i);
            if (!source.alias.empty()) {
                note(block.by_name, source.alias, i, source.computed);
            } else if (!source.name.empty()) {
                note(block.by_name, source.name.back(), i, source.computed);
                if (source.name.size() == 2)
                    note(block.by_schema_name, schema_name_key(source.name[0], source.name[1]), i, source.computed);
            }
        }
    }
    for (auto& block : reading.blocks) {  // a block's link is to one read before it
        if (block.link.block == kNone) continue;
        const Block& outer = reading.blocks[block.link.block];
        const std::size_t seen = std::min(block.link.limit, outer.sources.size());
        block.outer_tables = tables_only(outer, seen) && outer.outer_tables;
        block.outer_has_source = seen > 0 || outer.outer_has_source;
        block.in_tail = outer.tail_begin < block.start || outer.in_tail;
    }
}

}  // namespace

StatementSources::StatementSources(std::string_view sql, std::span<const query::SqlSpan> tokens)
    : reading_(read_sources(sql, tokens)) {
    index_blocks(reading_);
}

StatementSources::Match StatementSources::qualifier(std::size_t k, std::span<const std::string> parts) const {
    if (k >= reading_.place.size() || parts.size() < 2) return {};
    Link at = reading_.place[k];
    for (std::size_t depth = 0; at.block != kNone && depth < kDeepestLookup; ++depth) {
        const Block& block = reading_.blocks[at.block];
        Match match{false, true};
        const auto take = [&](const std::unordered_map<std::string, Visible>& names, const std::string& key) {
            const auto found = names.find(key);
            if (found == names.end() || found->second.first >= at.limit) return;
            match.found = true;
            match.table = match.table && found->second.first_computed >= at.limit;
        };
        take(block.by_name, parts[0]);
        if (parts.size() >= 3) take(block.by_schema_name, schema_name_key(parts[0], parts[1]));
        if (match.found) return {true, match.table && !block.model && !block.uncertain};
        at = block.link;
    }
    return {};
}

bool StatementSources::reads_table_column(std::size_t k, std::span<const std::string> parts) const {
    if (parts.empty() || k >= reading_.place.size()) return false;
    if (parts.size() >= 2) return qualifier(k, parts).table;
    const Link at = reading_.place[k];
    if (at.block == kNone) return false;
    const Block& block = reading_.blocks[at.block];
    const std::size_t seen = std::min(at.limit, block.sources.size());
    if (!tables_only(block, seen) || !block.outer_tables || (seen == 0 && !block.outer_has_source)) return false;
    // In an ORDER BY, GROUP BY or HAVING a name may be what a select list calls an expression, or a column of
    // what a set operation computes.
    const bool in_tail = block.tail_begin < k || block.in_tail;
    return !(in_tail && (reading_.compound || reading_.select_names.contains(parts[0])));
}

bool StatementSources::names_source(std::size_t k, std::span<const std::string> parts) const {
    return parts.size() >= 2 && qualifier(k, parts).found;
}

}  // namespace qv::mcp

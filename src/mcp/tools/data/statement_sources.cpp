#include "mcp/tools/data/statement_sources.hpp"

#include <algorithm>

#include "mcp/tools/data/name_chain.hpp"
#include "mcp/tools/data/qualifier_places.hpp"
#include "mcp/tools/data/source_reader.hpp"

namespace qv::mcp {

namespace {

using Index = StatementSources::Index;
using Block = StatementSources::Block;
using Source = StatementSources::Source;
constexpr Index kNone = StatementSources::kNone;

// How many enclosing blocks a qualifier is looked up in: deeper correlation is taken for no table's (it keeps
// every lookup short however deep a statement nests).
constexpr std::size_t kDeepestLookup = 32;
// How many subqueries that pass a column on may go by one qualifier, and how deep they may pass it: beyond
// either, the column counts as computed (every lookup stays short).
constexpr std::size_t kMostSubqueries = 16;
constexpr int kDeepestPassing = 8;

std::string schema_name_key(std::string_view schema, std::string_view name) {
    return std::to_string(schema.size()) + ':' + std::string(schema) + std::string(name);
}

// Whether the first `limit` sources of the block are all tables or views whose columns it does not compute.
bool tables_only(const Block& block, std::size_t limit) {
    return !block.model && block.first_computed >= std::min(limit, block.sources.size());
}

}  // namespace

StatementSources::StatementSources(std::string_view sql, std::span<const query::SqlSpan> tokens,
                                   std::span<const std::size_t> partners)
    : sql_(sql),
      tokens_(tokens),
      reading_(read_sources(sql, tokens, partners)),
      unaccounted_(unaccounted_qualifiers(sql, tokens, reading_.recorded)) {
    index();
}

// What the reading found, made ready for lookups: a WITH query named as a source, and every source of a block
// with MODEL, is computed; each block indexes its sources by qualifier and knows what it may see beyond itself;
// the statement knows every source by its qualifier.
void StatementSources::index() {
    auto& blocks = reading_.blocks;
    for (Index b = 0; b < blocks.size(); ++b) {
        Block& block = blocks[b];
        for (Index i = 0; i < block.sources.size(); ++i) {
            Source& source = block.sources[i];
            if (source.name.size() == 1) {
                if (const auto with = reading_.with_queries.find(source.name[0]); with != reading_.with_queries.end()) {
                    const WithQuery& query = with->second;
                    source.computed = true;
                    const bool passes = !query.column_list && !query.compound && !query.defined_twice;
                    source.query = passes ? query.block : kNone;
                }
            }
            if (block.model) {
                source.computed = true;
                source.query = kNone;
            }
            if (source.computed) block.first_computed = std::min(block.first_computed, i);
            if (source.name.size() == 2) schema_tables_.insert(schema_name_key(source.name[0], source.name[1]));
            const std::string& key = !source.alias.empty() ? source.alias
                                     : source.name.empty() ? ""
                                                           : source.name.back();
            if (key.empty()) continue;
            block.by_name[key].push_back(i);
            if (source.alias.empty() && source.name.size() == 2)
                block.by_schema_name[schema_name_key(source.name[0], source.name[1])].push_back(i);
            Qualifier& qualifier = qualifiers_[key];
            if (!source.computed)
                qualifier.tables.emplace_back(b, i);
            else if (source.query != kNone && !source.compound && !source.reshaped)
                qualifier.subqueries.emplace_back(b, i);
            else
                qualifier.other_computed = true;
        }
        if (block.widest.block == kNone) continue;  // a block's widest link is to one read before it
        const Block& outer = blocks[block.widest.block];
        const std::size_t seen = std::min<std::size_t>(block.widest.limit, outer.sources.size());
        block.outer_tables = tables_only(outer, seen) && outer.outer_tables;
        block.outer_has_source = seen > 0 || outer.outer_has_source;
        block.in_tail = outer.tail_begin < block.start || outer.in_tail;
    }
}

bool StatementSources::unknown(std::string_view qualifier) const {
    const std::string name(qualifier);
    return reading_.uncertain || reading_.unsure_aliases.contains(name) || unaccounted_.contains(name);
}

// Whether a source called `name` (or, with `schema_name`, the schema-and-name key) is surely seen at the
// place: among the sources it sees of its own block, or of a block it is surely correlated with.
bool StatementSources::sees(const Scope& at, const std::string& name, bool schema_name) const {
    if (at.block == kNone || at.from == kNone) return false;
    Link link{at.block, at.from, at.limit};
    for (std::size_t depth = 0; link.block != kNone && depth < kDeepestLookup; ++depth) {
        const Block& block = reading_.blocks[link.block];
        const auto& names = schema_name ? block.by_schema_name : block.by_name;
        if (const auto found = names.find(name); found != names.end()) {
            const auto first = std::lower_bound(found->second.begin(), found->second.end(), link.from);
            if (first != found->second.end() && *first < link.limit) return true;
        }
        link = block.outer;
    }
    return false;
}

bool StatementSources::reads_table_column(std::size_t k, std::span<const std::string> parts) const {
    return column(k, parts, 0);
}

bool StatementSources::column(std::size_t k, std::span<const std::string> parts, int depth) const {
    if (parts.empty() || k >= reading_.place.size() || reading_.uncertain) return false;
    if (!chain_folds_certainly(sql_, tokens_, k, parts.size())) return false;
    if (parts.size() == 1) return undotted_column(k, parts[0]);
    if (parts.size() > 3 || unknown(parts[0])) return false;
    const Scope& at = reading_.place[k];
    if (parts.size() == 3)  // schema.table.column; with an alias first it would be a column's attribute
        return !qualifiers_.contains(parts[0]) && sees(at, schema_name_key(parts[0], parts[1]), true);
    if (!sees(at, parts[0], false)) return false;
    const auto found = qualifiers_.find(parts[0]);
    if (found == qualifiers_.end() || found->second.other_computed) return false;
    const auto& subqueries = found->second.subqueries;
    if (subqueries.size() > kMostSubqueries) return false;
    return std::all_of(subqueries.begin(), subqueries.end(),
                       [&](const auto& source) { return passes_column_on(source, parts[1], depth); });
}

// Whether the subquery `at` (block, source) passes `column` on from a table: its select list's item of that
// name is a bare name chain that reads a table's column inside it, and it is no set operation.
bool StatementSources::passes_column_on(std::pair<Index, Index> at, const std::string& column, int depth) const {
    if (depth >= kDeepestPassing) return false;
    const std::string key = std::to_string(at.first) + ':' + std::to_string(at.second) + ':' + column;
    if (const auto known = passed_on_.find(key); known != passed_on_.end()) return known->second;
    passed_on_[key] = false;  // while it is asked: a subquery that passes its own column on passes nothing
    const Source& source = reading_.blocks[at.first].sources[at.second];
    const Block& query = reading_.blocks[source.query];
    const auto item = query.columns.find(column);
    const bool passes = item != query.columns.end() && item->second.token != kNone &&
                        this->column(item->second.token, item->second.parts, depth + 1);
    passed_on_[key] = passes;
    return passes;
}

bool StatementSources::undotted_column(std::size_t k, const std::string& name) const {
    const Scope& at = reading_.place[k];
    if (at.block == kNone) return false;
    const Block& block = reading_.blocks[at.block];
    const std::size_t seen = std::min<std::size_t>(at.limit, block.sources.size());
    if (!tables_only(block, seen) || !block.outer_tables || (seen == 0 && !block.outer_has_source)) return false;
    // In an ORDER BY, GROUP BY or HAVING a name may be what a select list calls an expression, or a column of
    // what a set operation computes.
    const bool in_tail = block.tail_begin < k || block.in_tail;
    return !(in_tail && (reading_.compound || reading_.select_names.contains(name)));
}

bool StatementSources::reads_column_of(std::size_t k, std::span<const std::string> parts,
                                       bool (*table)(std::span<const std::string> name)) const {
    if (parts.size() != 2 || !reads_table_column(k, parts)) return false;
    const Qualifier& qualifier = qualifiers_.at(parts[0]);
    if (!qualifier.subqueries.empty() || qualifier.tables.size() > kMostSubqueries) return false;
    return std::all_of(qualifier.tables.begin(), qualifier.tables.end(), [&](const auto& source) {
        return table(reading_.blocks[source.first].sources[source.second].name);
    });
}

bool StatementSources::names_source(std::size_t k, std::span<const std::string> parts) const {
    if (parts.size() < 2 || parts.size() > 3 || k >= reading_.place.size() || unknown(parts[0])) return false;
    if (!chain_folds_certainly(sql_, tokens_, k, parts.size())) return false;
    if (parts.size() == 3) return schema_tables_.contains(schema_name_key(parts[0], parts[1]));
    return sees(reading_.place[k], parts[0], false);
}

}  // namespace qv::mcp

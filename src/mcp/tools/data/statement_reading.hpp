// mcp/tools/data/statement_reading.hpp — one statement as the gate's rules read it: its tokens, the partners of
// its parentheses and its sources (statement_sources.hpp). Each is read once per statement and shared by the
// call rule, the argument rules and the XML rules, so that no rule reads the statement again.
#pragma once
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "mcp/tools/data/statement_sources.hpp"
#include "query/sql_text.hpp"

namespace qv::mcp {

class StatementReading {
public:
    // `tokens` hold no comments and outlive the reading.
    StatementReading(std::string_view sql, std::span<const query::SqlSpan> tokens)
        : sql_(sql), tokens_(tokens), partners_(query::parenthesis_partners(sql, tokens)) {}

    std::string_view sql() const { return sql_; }
    std::span<const query::SqlSpan> tokens() const { return tokens_; }
    std::span<const std::size_t> partners() const { return partners_; }

    // The statement's sources, read when a rule first asks for them.
    const StatementSources& sources() const {
        if (!sources_) sources_.emplace(sql_, tokens_, partners_);
        return *sources_;
    }

private:
    std::string_view sql_;
    std::span<const query::SqlSpan> tokens_;
    std::vector<std::size_t> partners_;
    mutable std::optional<StatementSources> sources_;
};

}  // namespace qv::mcp

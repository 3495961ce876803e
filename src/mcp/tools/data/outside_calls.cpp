#include "mcp/tools/data/outside_calls.hpp"

#include <algorithm>
#include <iterator>

#include "mcp/tools/data/argument_rules.hpp"
#include "mcp/tools/data/name_chain.hpp"
#include "mcp/tools/data/select_check.hpp"
#include "mcp/tools/data/supplied_calls.hpp"

namespace qv::mcp {

namespace {

using query::is_punctuation;
using query::is_word;
using query::SqlSpan;
using Tokens = std::span<const SqlSpan>;

// The refusal for the reference that starts at `tokens[k]` when it calls into a supplied namespace: a member
// that is not known to only read, or one given an argument its rule forbids; "" otherwise. Named without an
// argument list, a column qualified by a source the statement names ("htp.invoice_id" from "ap_invoices_all
// htp") and a sequence's CURRVAL read a value; its NEXTVAL moves the sequence. `end`: the index after the
// reference's names.
std::string supplied_call_refusal(const StatementReading& statement, const ArgumentRules& rules, std::size_t k,
                                  std::size_t& end) {
    const std::string_view sql = statement.sql();
    const Tokens tokens = statement.tokens();
    const auto call = supplied_call(sql, tokens, k, end);
    if (!call) return {};
    const bool called = call->open < tokens.size() && is_punctuation(sql, tokens[call->open], '(');
    if (!called) {
        std::size_t chain_end = k;
        const auto parts = name_chain(sql, tokens, k, chain_end);
        if (parts.back() == "NEXTVAL") return std::string(text::kNextval);
        if (parts.back() == "CURRVAL" || statement.sources().names_source(k, parts)) return {};
    }
    if (!call->allowed && !call->outside.empty()) return call->outside + std::string(text::kActsOutside);
    if (!call->allowed) return text::not_read_only_member(call->name);
    return rules.refusal(*call);
}

// Whether `name` is a view of the diagnostic repository that reads its files.
bool reads_server_files(std::string_view name) {
    if (!matches_any(kServerFileViews, name)) return false;
    const std::size_t diag = name.find("DIAG_");
    if (diag == std::string_view::npos) return true;
    const std::string_view rest = name.substr(diag + 5);
    return std::find(std::begin(kDiagnosticLists), std::end(kDiagnosticLists), rest) == std::end(kDiagnosticLists);
}

// Whether `tokens[k]` starts SELECT AI, a natural-language prompt that an Autonomous Database sends to its
// AI provider: SELECT and the word AI, unless AI qualifies a name ("select ai.amount from invoices ai") or
// is one item of a list.
bool select_ai(std::string_view sql, Tokens tokens, std::size_t k) {
    if (k + 1 >= tokens.size() || !is_word(sql, tokens[k], "SELECT") || !is_word(sql, tokens[k + 1], "AI"))
        return false;
    return k + 2 >= tokens.size() ||
           (!is_punctuation(sql, tokens[k + 2], '.') && !is_punctuation(sql, tokens[k + 2], ','));
}

}  // namespace

std::string outside_call(const StatementReading& statement, std::span<const std::string> binds) {
    const std::string_view sql = statement.sql();
    const Tokens tokens = statement.tokens();
    std::size_t reference_end = 0;  // the names up to here belong to a reference already judged
    const ArgumentRules rules(statement, binds);
    for (std::size_t k = 0; k < tokens.size(); ++k) {
        const SqlSpan& token = tokens[k];
        const SqlSpan* next = k + 1 < tokens.size() ? &tokens[k + 1] : nullptr;
        if (is_punctuation(sql, token, '@')) return std::string(text::kDatabaseLink);
        if (select_ai(sql, tokens, k)) return std::string(text::kSelectAi);
        const std::string name = widest_name(sql, token);
        if (name.empty()) continue;
        if (matches_any(kOutsideNames, name)) return name + std::string(text::kActsOutside);
        if (name == "NEXTVAL") return std::string(text::kNextval);
        if (reads_server_files(name)) return name + std::string(text::kServerFiles);
        const bool next_opens = next && is_punctuation(sql, *next, '(');
        if (next_opens && std::find(std::begin(kOtherDatabaseReaders), std::end(kOtherDatabaseReaders), name) !=
                              std::end(kOtherDatabaseReaders))
            return name + std::string(text::kOtherDatabases);
        if (name == "EXTERNAL" && next && (is_punctuation(sql, *next, '(') || is_word(sql, *next, "MODIFY")))
            return std::string(text::kExternalTable);
        // A reference starts at a name no "." stands before: a member called on what a call gives back
        // ("xmltype(t.c).extract(…)") is a method of its type, not a package's.
        const bool starts_reference = k >= reference_end && (k == 0 || !is_punctuation(sql, tokens[k - 1], '.'));
        if (!starts_reference) continue;
        if (auto refusal = supplied_call_refusal(statement, rules, k, reference_end); !refusal.empty()) return refusal;
    }
    return {};
}

}  // namespace qv::mcp

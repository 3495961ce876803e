#include "mcp/tools/data/outside_calls.hpp"

#include <algorithm>
#include <iterator>
#include <optional>
#include <vector>

#include "mcp/tools/data/call_arguments.hpp"
#include "mcp/tools/data/name_chain.hpp"
#include "mcp/tools/data/select_check.hpp"
#include "mcp/tools/data/statement_sources.hpp"
#include "mcp/tools/data/supplied_calls.hpp"

namespace qv::mcp {

namespace {

using query::is_punctuation;
using query::is_word;
using query::Lexeme;
using query::SqlSpan;
using Tokens = std::span<const SqlSpan>;
using Partners = std::span<const std::size_t>;

// The parameters of DBMS_XPLAN's displays, in order, for the rule each display keeps: DISPLAY and
// DISPLAY_PLAN read the plan table with a query built from the table name and the filter they are given,
// DISPLAY_CURSOR reads the cursor cache with one built from the statement's id.
constexpr std::string_view kPlanTableParameters[] = {"TABLE_NAME", "STATEMENT_ID", "FORMAT", "FILTER_PREDS", "TYPE"};
constexpr std::string_view kCursorCacheParameters[] = {"SQL_ID", "CURSOR_CHILD_NO", "FORMAT"};

std::span<const std::string_view> display_parameters(ArgumentRule rule) {
    if (rule == ArgumentRule::CursorDisplay) return kCursorCacheParameters;
    return kPlanTableParameters;
}

// The text of a closed literal standing alone as the argument.
std::optional<std::string_view> lone_literal(std::string_view sql, Tokens argument) {
    if (argument.size() != 1 || argument[0].kind != Lexeme::Literal || !argument[0].closed) return std::nullopt;
    return sql.substr(argument[0].body_begin, argument[0].body_end - argument[0].body_begin);
}

bool is_plain_table_name(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '$' ||
               c == '#' || c == '.';
    });
}

// Whether a display may be given the argument: NULL, or a plain text with no quote in it; no filter at all,
// a table by its plain name, and a cursor's child by its number.
bool harmless_argument(std::string_view sql, std::string_view parameter, Tokens value) {
    if (value.size() == 1 && is_word(sql, value[0], "NULL")) return true;
    if (parameter == "CURSOR_CHILD_NO") return value.size() == 1 && value[0].kind == Lexeme::Number;
    const auto text = lone_literal(sql, value);
    if (!text || parameter == "FILTER_PREDS") return false;
    if (parameter == "TABLE_NAME") return is_plain_table_name(*text);
    return text->find('\'') == std::string_view::npos;
}

// Whether the display called at `tokens[open]` ("(") is given an argument it could paste into its query.
bool pastes_arguments(std::string_view sql, Tokens tokens, Partners partners, std::size_t open, ArgumentRule rule) {
    const auto parameters = display_parameters(rule);
    const auto arguments = call_arguments(sql, tokens, partners, open);
    if (arguments.size() == 1 && arguments[0].empty()) return false;  // "()"
    for (std::size_t k = 0; k < arguments.size(); ++k) {
        const Tokens argument = arguments[k];
        const bool named =
            argument.size() >= 3 && is_punctuation(sql, argument[1], '=') && is_punctuation(sql, argument[2], '>');
        if (!named && k >= parameters.size()) return true;
        const std::string parameter = named ? query::name_of(sql, argument[0]) : std::string(parameters[k]);
        if (!harmless_argument(sql, parameter, named ? argument.subspan(3) : argument)) return true;
    }
    return false;
}

// Whether APEX_DATA_PARSER.PARSE, called at `tokens[open]` ("("), is asked to store what it found: its
// P_STORE_PROFILE_TO_COLLECTION by name, or any argument after the first four (the content, the file's name,
// type and profile) by position.
bool stores_profile(std::string_view sql, Tokens tokens, Partners partners, std::size_t open) {
    const auto arguments = call_arguments(sql, tokens, partners, open);
    for (std::size_t k = 0; k < arguments.size(); ++k) {
        const Tokens argument = arguments[k];
        const bool named =
            argument.size() >= 3 && is_punctuation(sql, argument[1], '=') && is_punctuation(sql, argument[2], '>');
        if (named ? query::name_of(sql, argument[0]) == "P_STORE_PROFILE_TO_COLLECTION" : k >= 4) return true;
    }
    return false;
}

// Whether the names from `tokens[k]`, called without arguments, read a value rather than call a member: a
// column qualified by a table, view or alias of the statement ("htp.invoice_id" from "ap_invoices_all htp"),
// or a sequence's CURRVAL. The statement's sources are read once, when first asked for.
bool reads_value(std::string_view sql, Tokens tokens, std::size_t k, std::optional<StatementSources>& sources) {
    std::size_t end = k + 1;
    const auto parts = name_chain(sql, tokens, k, end);
    if (parts.back() == "CURRVAL") return true;
    if (!sources) sources.emplace(sql, tokens);
    return sources->names_source(k, parts);
}

// The refusal for the reference that starts at `tokens[k]` when it calls into a supplied namespace: a member
// that is not known to only read, or a display given an argument it could paste; "" otherwise. Named
// without an argument list, a display pastes nothing. `end`: the index after the reference's names.
std::string supplied_call_refusal(std::string_view sql, Tokens tokens, Partners partners, std::size_t k,
                                  std::size_t& end, std::optional<StatementSources>& sources) {
    const auto call = supplied_call(sql, tokens, k, end);
    if (!call) return {};
    const bool called = call->open < tokens.size() && is_punctuation(sql, tokens[call->open], '(');
    if (!called && reads_value(sql, tokens, k, sources)) return {};
    if (!call->allowed && !call->outside.empty()) return call->outside + std::string(text::kActsOutside);
    if (!call->allowed) return text::not_read_only_member(call->name);
    const ArgumentRule rule = call->allowed->rule;
    const bool display = rule == ArgumentRule::PlanDisplay || rule == ArgumentRule::CursorDisplay;
    if (display && called && pastes_arguments(sql, tokens, partners, call->open, rule))
        return text::pastes_arguments(call->name);
    if (rule == ArgumentRule::NoStoredProfile && called && stores_profile(sql, tokens, partners, call->open))
        return text::not_read_only_member(call->name + " storing its profile");
    return {};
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

std::string outside_call(std::string_view sql, Tokens tokens) {
    const auto partners = query::parenthesis_partners(sql, tokens);  // read once: the argument rules step through them
    std::size_t reference_end = 0;  // the names up to here belong to a reference already judged
    std::optional<StatementSources> sources;
    for (std::size_t k = 0; k < tokens.size(); ++k) {
        const SqlSpan& token = tokens[k];
        const SqlSpan* next = k + 1 < tokens.size() ? &tokens[k + 1] : nullptr;
        if (is_punctuation(sql, token, '@')) return std::string(text::kDatabaseLink);
        if (select_ai(sql, tokens, k)) return std::string(text::kSelectAi);
        const std::string name = query::name_of(sql, token);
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
        if (auto refusal = supplied_call_refusal(sql, tokens, partners, k, reference_end, sources); !refusal.empty())
            return refusal;
    }
    return {};
}

}  // namespace qv::mcp

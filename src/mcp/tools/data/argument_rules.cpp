#include "mcp/tools/data/argument_rules.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>

#include "mcp/tools/data/call_arguments.hpp"
#include "mcp/tools/data/name_chain.hpp"
#include "mcp/tools/data/select_check.hpp"

namespace qv::mcp {

namespace {

using query::is_punctuation;
using query::is_word;
using query::Lexeme;
using query::SqlSpan;
using Tokens = std::span<const SqlSpan>;

// What a parameter may be given besides NULL.
enum class Accepts : std::uint8_t {
    Nothing,    // a filter, pasted into the query as it is
    PlainText,  // a text with no quote in it
    TableName,  // a table's plain name: letters, digits, "_", "$", "#" and "."
    Name,       // a name or a version: a table name's characters and spaces, so no URL
    CursorId,   // a plain text, or the id column of the database's own cursor views
    Number,     // a number, a bind or a table's column: the parameter is a number whatever it is given
    Ddl,        // the transform DDL itself: any other names a stylesheet to load
};
constexpr std::size_t kAcceptsKinds = static_cast<std::size_t>(Accepts::Ddl) + 1;
}  // namespace

struct ArgumentRules::Parameter {
    std::string_view name;
    Accepts accepts;
};

namespace {

using Parameter = ArgumentRules::Parameter;

// DISPLAY and DISPLAY_PLAN read the plan table with a query built from the table name and the filter they are
// given, DISPLAY_CURSOR reads the cursor cache with one built from the statement's id; DBMS_METADATA's reads
// take names and a transform.
constexpr Parameter kPlanTable[] = {{"TABLE_NAME", Accepts::TableName},
                                    {"STATEMENT_ID", Accepts::PlainText},
                                    {"FORMAT", Accepts::PlainText},
                                    {"FILTER_PREDS", Accepts::Nothing},
                                    {"TYPE", Accepts::PlainText}};
constexpr Parameter kCursorCache[] = {
    {"SQL_ID", Accepts::CursorId}, {"CURSOR_CHILD_NO", Accepts::Number}, {"FORMAT", Accepts::PlainText}};
constexpr Parameter kDdl[] = {{"OBJECT_TYPE", Accepts::Name}, {"NAME", Accepts::Name},  {"SCHEMA", Accepts::Name},
                              {"VERSION", Accepts::Name},     {"MODEL", Accepts::Name}, {"TRANSFORM", Accepts::Ddl}};
constexpr Parameter kDependentDdl[] = {{"OBJECT_TYPE", Accepts::Name},
                                       {"BASE_OBJECT_NAME", Accepts::Name},
                                       {"BASE_OBJECT_SCHEMA", Accepts::Name},
                                       {"VERSION", Accepts::Name},
                                       {"MODEL", Accepts::Name},
                                       {"TRANSFORM", Accepts::Ddl},
                                       {"OBJECT_COUNT", Accepts::Number}};
constexpr Parameter kGrantedDdl[] = {{"OBJECT_TYPE", Accepts::Name}, {"GRANTEE", Accepts::Name},
                                     {"VERSION", Accepts::Name},     {"MODEL", Accepts::Name},
                                     {"TRANSFORM", Accepts::Ddl},    {"OBJECT_COUNT", Accepts::Number}};

std::span<const Parameter> parameters_of(const SuppliedCall& call) {
    const std::string_view member = call.allowed->member;
    if (member == "DISPLAY_CURSOR") return kCursorCache;
    if (member == "GET_DEPENDENT_DDL") return kDependentDdl;
    if (member == "GET_GRANTED_DDL") return kGrantedDdl;
    if (member == "GET_DDL") return kDdl;
    return kPlanTable;
}

bool is_name_char(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '$' ||
           c == '#' || c == '.';
}

// Whether the text (a literal's or a bind's) may be given where `accepts`.
bool harmless_text(Accepts accepts, std::string_view text) {
    switch (accepts) {
        case Accepts::PlainText:
        case Accepts::CursorId:
            return text.find('\'') == std::string_view::npos;
        case Accepts::TableName:
            return !text.empty() && std::all_of(text.begin(), text.end(), is_name_char);
        case Accepts::Name:
            return !text.empty() &&
                   std::all_of(text.begin(), text.end(), [](char c) { return is_name_char(c) || c == ' '; });
        case Accepts::Ddl:
            return text == "DDL";
        default:
            return false;
    }
}

// Whether the table or view is one of the database's dynamic views (V$SQL, GV$SESSION, …), whose statement
// ids the database makes itself.
bool is_dynamic_view(std::span<const std::string> name) {
    const std::string& view = name.back();
    const bool dynamic =
        view.starts_with("V$") || view.starts_with("GV$") || view.starts_with("V_$") || view.starts_with("GV_$");
    return dynamic && (name.size() == 1 || name[0] == "SYS");
}

// The value's names when it is one name chain and nothing else, with the index of its first token.
std::optional<std::vector<std::string>> lone_chain(const StatementReading& statement, Tokens value, std::size_t& k) {
    if (value.empty() || query::name_of(statement.sql(), value[0]).empty()) return std::nullopt;
    k = static_cast<std::size_t>(value.data() - statement.tokens().data());
    std::size_t end = k;
    auto parts = name_chain(statement.sql(), statement.tokens(), k, end);
    if (end - k != value.size()) return std::nullopt;
    return parts;
}

// Whether APEX_DATA_PARSER.PARSE, called at `tokens[open]` ("("), is asked to store what it found: its
// P_STORE_PROFILE_TO_COLLECTION by name, or any argument after the first four (the content, the file's name,
// type and profile) by position.
bool stores_profile(const StatementReading& statement, std::size_t open) {
    const std::string_view sql = statement.sql();
    const auto arguments = call_arguments(sql, statement.tokens(), statement.partners(), open);
    for (std::size_t k = 0; k < arguments.size(); ++k) {
        const Tokens argument = arguments[k];
        const bool named =
            argument.size() >= 3 && is_punctuation(sql, argument[1], '=') && is_punctuation(sql, argument[2], '>');
        if (named ? query::name_of(sql, argument[0]) == "P_STORE_PROFILE_TO_COLLECTION" : k >= 4) return true;
    }
    return false;
}

}  // namespace

bool ArgumentRules::binds_harmless(std::size_t kind) const {
    if (binds_harmless_.empty()) binds_harmless_.assign(kAcceptsKinds, -1);
    signed char& judged = binds_harmless_[kind];
    if (judged < 0) {
        const auto accepts = static_cast<Accepts>(kind);
        const bool harmless = std::all_of(binds_.begin(), binds_.end(),
                                          [&](const std::string& text) { return harmless_text(accepts, text); });
        judged = harmless ? 1 : 0;
    }
    return judged == 1;
}

// Whether the argument `value` may be given where a parameter accepts `kind`.
bool ArgumentRules::harmless_argument(std::size_t kind, Tokens value) const {
    const auto accepts = static_cast<Accepts>(kind);
    const std::string_view sql = statement_.sql();
    if (value.size() == 1 && is_word(sql, value[0], "NULL")) return true;
    if (value.size() == 1 && value[0].kind == Lexeme::Bind) return accepts == Accepts::Number || binds_harmless(kind);
    if (value.size() == 1 && value[0].kind == Lexeme::Literal && value[0].closed)
        return harmless_text(accepts, sql.substr(value[0].body_begin, value[0].body_end - value[0].body_begin));
    if (accepts == Accepts::Number && value.size() == 1 && value[0].kind == Lexeme::Number) return true;
    if (accepts != Accepts::Number && accepts != Accepts::CursorId) return false;
    std::size_t k = 0;
    const auto parts = lone_chain(statement_, value, k);
    if (!parts) return false;
    if (accepts == Accepts::Number) return statement_.sources().reads_table_column(k, *parts);
    const std::string& column = parts->back();
    const bool id = column == "SQL_ID" || column.ends_with("_SQL_ID");
    return id && statement_.sources().reads_column_of(k, *parts, is_dynamic_view);
}

// Whether the call at `tokens[open]` ("(") is given an argument its parameters forbid: one they do not
// accept, one too many, or one named for no parameter.
bool ArgumentRules::forbidden_argument(std::span<const Parameter> parameters, std::size_t open) const {
    const std::string_view sql = statement_.sql();
    const auto arguments = call_arguments(sql, statement_.tokens(), statement_.partners(), open);
    if (arguments.size() == 1 && arguments[0].empty()) return false;  // "()"
    for (std::size_t k = 0; k < arguments.size(); ++k) {
        const Tokens argument = arguments[k];
        const bool named =
            argument.size() >= 3 && is_punctuation(sql, argument[1], '=') && is_punctuation(sql, argument[2], '>');
        const Parameter* parameter = nullptr;
        if (named) {
            const std::string name = query::name_of(sql, argument[0]);
            const auto found =
                std::find_if(parameters.begin(), parameters.end(), [&](const Parameter& p) { return p.name == name; });
            if (found != parameters.end()) parameter = &*found;
        } else if (k < parameters.size()) {
            parameter = &parameters[k];
        }
        const Tokens value = named ? argument.subspan(3) : argument;
        if (!parameter || !harmless_argument(static_cast<std::size_t>(parameter->accepts), value)) return true;
    }
    return false;
}

std::string ArgumentRules::refusal(const SuppliedCall& call) const {
    const auto tokens = statement_.tokens();
    const bool called = call.open < tokens.size() && is_punctuation(statement_.sql(), tokens[call.open], '(');
    if (!called || !call.allowed) return {};  // named without an argument list, a member is given nothing
    switch (call.allowed->rule) {
        case ArgumentRule::PlanDisplay:
        case ArgumentRule::CursorDisplay:
            if (forbidden_argument(parameters_of(call), call.open)) return text::pastes_arguments(call.name);
            return {};
        case ArgumentRule::DefinitionRead:
            if (forbidden_argument(parameters_of(call), call.open))
                return text::not_read_only_member(call.name +
                                                  " given more than NULL or a name, or a transform but DDL");
            return {};
        case ArgumentRule::NoStoredProfile:
            if (stores_profile(statement_, call.open))
                return text::not_read_only_member(call.name + " storing its profile");
            return {};
        case ArgumentRule::None:
            return {};
    }
    return {};
}

}  // namespace qv::mcp

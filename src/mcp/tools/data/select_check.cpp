#include "mcp/tools/data/select_check.hpp"

#include <array>
#include <vector>

#include "core/unicode/text.hpp"
#include "core/unicode/utf8.hpp"
#include "mcp/tools/data/outside_calls.hpp"
#include "mcp/tools/data/statement_reading.hpp"
#include "mcp/tools/data/xml_parsing.hpp"
#include "query/sql_text.hpp"

namespace qv::mcp {

namespace {

using query::Lexeme;
using query::SqlSpan;

// Pass 1: the statement without its comments. A line comment leaves its line break (which is not part of
// it) behind; a block comment, closed or not, leaves one space.
std::string without_comments(std::string_view sql) {
    std::string out;
    out.reserve(sql.size());
    for (const auto& span : query::scan_statement(sql)) {
        if (span.kind == Lexeme::LineComment) continue;
        if (span.kind == Lexeme::BlockComment)
            out += ' ';
        else
            out += sql.substr(span.begin, span.end - span.begin);
    }
    return out;
}

// Pass 3: the first entity the text holds, in the order they are looked for, anywhere (literals too).
std::string_view first_entity(std::string_view sql) {
    static constexpr std::array<std::string_view, 5> kEntities = {"&lt;", "&gt;", "&amp;", "&quot;", "&apos;"};
    for (const auto entity : kEntities)
        if (sql.find(entity) != std::string_view::npos) return entity;
    return {};
}

// Pass 5: the first piece of the text between Unicode white space and "(", ASCII letters in upper case.
std::string first_word(std::string_view sql) {
    std::string word;
    bool started = false;
    for (std::size_t at = 0; at < sql.size();) {
        const std::size_t begin = at;
        const char32_t c = unicode::next_code_point(sql, at);
        const bool separator = c == U'(' || unicode::is_white_space(c);
        if (separator && started) break;
        if (separator) continue;
        started = true;
        for (std::size_t k = begin; k < at; ++k) {
            const char b = sql[k];
            word += (b >= 'a' && b <= 'z') ? static_cast<char>(b - 'a' + 'A') : b;
        }
    }
    return word;
}

// The length of the line end at `at`: CRLF, CR, LF, VT, FF, NEL (U+0085), LS (U+2028) or PS (U+2029); 0
// when none starts there. A script runner may end a line at any of them.
std::size_t line_end_length(std::string_view text, std::size_t at) {
    const std::string_view rest = text.substr(at);
    if (rest.starts_with("\r\n")) return 2;
    if (rest.starts_with('\r') || rest.starts_with('\n') || rest.starts_with('\v') || rest.starts_with('\f')) return 1;
    if (rest.starts_with("\u0085")) return 2;
    if (rest.starts_with("\u2028") || rest.starts_with("\u2029")) return 3;
    return 0;
}

bool holds_line_break(std::string_view text) {
    for (std::size_t at = 0; at < text.size(); ++at)
        if (line_end_length(text, at) > 0) return true;
    return false;
}

// A line holding only "/" (blanks around it allowed) outside literals: a script runner's "run the buffer"
// line, after which a second statement would follow. Between two tokens there is only white space.
bool holds_slash_line(std::string_view sql, const std::vector<SqlSpan>& tokens) {
    for (std::size_t k = 0; k < tokens.size(); ++k) {
        const auto& token = tokens[k];
        if (token.kind != Lexeme::Punctuation || sql[token.begin] != '/') continue;
        const std::size_t gap_before = k == 0 ? 0 : tokens[k - 1].end;
        const std::size_t gap_after = k + 1 == tokens.size() ? sql.size() : tokens[k + 1].begin;
        const bool line_starts = k == 0 || holds_line_break(sql.substr(gap_before, token.begin - gap_before));
        const bool line_ends = k + 1 == tokens.size() || holds_line_break(sql.substr(token.end, gap_after - token.end));
        if (line_starts && line_ends) return true;
    }
    return false;
}

// WITH FUNCTION or WITH PROCEDURE: PL/SQL declared inside the query, which may do anything.
bool declares_plsql(std::string_view sql, const std::vector<SqlSpan>& tokens) {
    for (std::size_t k = 0; k + 1 < tokens.size(); ++k)
        if (query::is_word(sql, tokens[k], "WITH") &&
            (query::is_word(sql, tokens[k + 1], "FUNCTION") || query::is_word(sql, tokens[k + 1], "PROCEDURE")))
            return true;
    return false;
}

// The text on one line: each line end becomes one space (the caller has made sure that none stands inside
// a literal or quoted name).
std::string on_one_line(std::string_view sql) {
    std::string out;
    out.reserve(sql.size());
    for (std::size_t at = 0; at < sql.size();) {
        if (const std::size_t n = line_end_length(sql, at); n > 0) {
            out += ' ';
            at += n;
        } else {
            out += sql[at++];
        }
    }
    return out;
}

std::unexpected<std::string> not_a_query(std::string_view what) {
    return fail(std::string(text::kOnlySelect) + std::string(what));
}

}  // namespace

namespace text {

std::string parses_built_text(std::string_view parser, std::string_view how) {
    return std::string(parser) + " of a text built in the statement (" + std::string(how) +
           ") can act outside the query";
}

std::string loads_document(std::string_view parser, std::string_view loader) {
    return std::string(parser) + " of a text that loads another document (" + std::string(loader) +
           ") can act outside the query";
}

std::string writes_markup(std::string_view parser, std::string_view writer) {
    return std::string(parser) + " of a text that writes markup or documents of its own (" + std::string(writer) +
           ") can act outside the query";
}

std::string names_text_parse(std::string_view parser, std::string_view name) {
    const std::string subject = parser.empty() ? "a text" : std::string(parser) + " of a text";
    return subject + " naming " + std::string(name) +
           "() can act outside the query; a read needs none of XQuery's parse-xml, parse-xml-fragment and "
           "function-lookup";
}

std::string built_program(std::string_view processor, std::string_view program, std::string_view how) {
    return std::string(processor) + " of a " + std::string(program) + " built in the statement (" + std::string(how) +
           ") can act outside the query";
}

std::string pastes_arguments(std::string_view call) {
    return std::string(call) +
           " pastes its arguments into a statement it runs: give no filter, the table by its plain name, and "
           "anything else only as NULL or a plain text";
}

std::string not_read_only_member(std::string_view name) {
    return std::string(name) +
           " is not on the list of the database's own functions that only read; a query may call only those "
           "(such as DBMS_LOB's reads, DBMS_XPLAN's displays and UTL_RAW's conversions)";
}

}  // namespace text

Result<std::string> check_select_sql(std::string_view sql, std::span<const std::string> bind_values) {
    const std::string uncommented = without_comments(sql);
    std::string_view statement = unicode::trim_white_space(uncommented);
    if (statement.ends_with(';')) statement = unicode::trim_white_space(statement.substr(0, statement.size() - 1));
    if (statement.empty()) return fail(text::kSqlEmpty);

    if (const auto entity = first_entity(statement); !entity.empty())
        return fail("the SQL contains the HTML/XML entity `" + std::string(entity) +
                    "`; write the character itself (<, >, &, quotes) — the SQL is sent as-is, not as markup");

    const std::size_t semicolon = query::first_semicolon(statement);
    if (semicolon != std::string_view::npos && !unicode::trim_white_space(statement.substr(semicolon + 1)).empty())
        return fail(text::kExtraSemicolon);

    const std::string word = first_word(statement);
    if (word.empty()) return fail(text::kSqlEmpty);
    if (word != "SELECT" && word != "WITH") return not_a_query("this one starts with " + word);

    const auto tokens = query::scan_tokens(statement);
    if (holds_slash_line(statement, tokens)) return fail(text::kSlashLine);
    for (const auto& token : tokens) {
        const bool quoted = token.kind == Lexeme::Literal || token.kind == Lexeme::QuotedName;
        if (quoted && holds_line_break(statement.substr(token.begin, token.end - token.begin)))
            return not_a_query(text::kSpansLines);
    }
    if (declares_plsql(statement, tokens)) return not_a_query(text::kDeclaresPlsql);
    if (query::holds_for_update(statement, tokens)) return not_a_query(text::kLocksRows);
    const StatementReading reading(statement, tokens);  // read once, shared by the rules below
    if (const auto reach = outside_call(reading, bind_values); !reach.empty()) return not_a_query(reach);
    if (const auto xml = xml_parsing_refusal(reading, bind_values); !xml.empty()) return not_a_query(xml);
    return on_one_line(statement);
}

}  // namespace qv::mcp

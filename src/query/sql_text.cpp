#include "query/sql_text.hpp"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <optional>
#include <unordered_set>

#include "core/json/errors.hpp"
#include "core/unicode/text.hpp"

namespace qv::query {

namespace {

using unicode::trim_white_space;

bool is_ascii_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

char ascii_lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool is_name_start(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

bool is_word_char(char c) {
    return is_name_start(c) || (c >= '0' && c <= '9');
}

bool is_identifier_char(char c) {
    return is_word_char(c) || c == '$' || c == '#';
}

// Whether the character just before `at` is a letter, digit, "_", "$" or "#": an identifier then runs
// on, so no literal prefix (N, q, nq) starts at `at`.
bool identifier_goes_on(std::string_view text, std::size_t at) {
    if (at == 0) return false;
    const char last = text[at - 1];
    if (static_cast<unsigned char>(last) < 0x80) return is_identifier_char(last);
    const auto c = unicode::code_point_before(text, at);
    return c && unicode::is_letter_or_number(*c);
}

// A literal or quoted name from `begin` whose quote stands at `quote`; a doubled quote does not close it.
SqlSpan quoted(std::string_view sql, std::size_t begin, std::size_t quote, Lexeme kind) {
    const char q = sql[quote];
    SqlSpan span{begin, sql.size(), kind, false, quote + 1, sql.size()};
    for (std::size_t at = sql.find(q, quote + 1); at != std::string_view::npos; at = sql.find(q, at + 2)) {
        if (at + 1 < sql.size() && sql[at + 1] == q) continue;
        span.end = at + 1;
        span.body_end = at;
        span.closed = true;
        break;
    }
    return span;
}

// A q-quote from `begin` whose quote stands at `quote`: it ends at the closing delimiter followed by "'".
SqlSpan q_quoted(std::string_view sql, std::size_t begin, std::size_t quote) {
    SqlSpan span{begin, sql.size(), Lexeme::Literal, false, sql.size(), sql.size()};
    const std::size_t open_at = quote + 1;
    if (open_at >= sql.size()) return span;
    const std::string_view open = sql.substr(open_at, unicode::code_point_length(sql, open_at));
    std::string closer;
    switch (open.front()) {
        case '[':
            closer = "]";
            break;
        case '{':
            closer = "}";
            break;
        case '(':
            closer = ")";
            break;
        case '<':
            closer = ">";
            break;
        default:
            closer = open;
    }
    closer += '\'';
    span.body_begin = open_at + open.size();
    const std::size_t at = sql.find(closer, span.body_begin);
    if (at == std::string_view::npos) return span;
    span.body_end = at;
    span.end = at + closer.size();
    span.closed = true;
    return span;
}

// The piece that starts at `i`, when one other than code does.
std::optional<SqlSpan> token_at(std::string_view sql, std::size_t i) {
    const char c = sql[i];
    const char next = i + 1 < sql.size() ? sql[i + 1] : '\0';
    if (c == '-' && next == '-') {
        const std::size_t lf = sql.find('\n', i + 2);
        const std::size_t end = lf == std::string_view::npos ? sql.size() : lf;
        return SqlSpan{i, end, Lexeme::LineComment, true, i + 2, end};
    }
    if (c == '/' && next == '*') {
        const std::size_t close = sql.find("*/", i + 2);
        if (close == std::string_view::npos)
            return SqlSpan{i, sql.size(), Lexeme::BlockComment, false, i + 2, sql.size()};
        return SqlSpan{i, close + 2, Lexeme::BlockComment, true, i + 2, close};
    }
    if (c == '\'') return quoted(sql, i, i, Lexeme::Literal);
    if (c == '"') return quoted(sql, i, i, Lexeme::QuotedName);
    if (c == ':' && is_name_start(next)) {
        std::size_t end = i + 2;
        while (end < sql.size() && is_word_char(sql[end]))
            ++end;
        return SqlSpan{i, end, Lexeme::Bind, true, i + 1, end};
    }
    const char lower = ascii_lower(c);
    if ((lower != 'q' && lower != 'n') || identifier_goes_on(sql, i)) return std::nullopt;
    if (lower == 'q' && next == '\'') return q_quoted(sql, i, i + 1);
    if (lower == 'n' && next == '\'') return quoted(sql, i, i + 1, Lexeme::Literal);
    if (lower == 'n' && ascii_lower(next) == 'q' && i + 2 < sql.size() && sql[i + 2] == '\'')
        return q_quoted(sql, i, i + 2);
    return std::nullopt;
}

bool is_comment(Lexeme kind) {
    return kind == Lexeme::LineComment || kind == Lexeme::BlockComment;
}

// The statement with each literal's and quoted name's inside blanked (prefix and quotes kept, one space
// per character) and each comment turned into one space.
std::string blank_literals_and_comments(std::string_view sql) {
    std::string out;
    out.reserve(sql.size());
    for (const auto& span : scan_statement(sql)) {
        if (is_comment(span.kind)) {
            out += ' ';
        } else if (span.kind == Lexeme::Literal || span.kind == Lexeme::QuotedName) {
            out += sql.substr(span.begin, span.body_begin - span.begin);
            for (std::size_t k = span.body_begin; k < span.body_end; k += unicode::code_point_length(sql, k))
                out += ' ';
            out += sql.substr(span.body_end, span.end - span.body_end);
        } else {
            out += sql.substr(span.begin, span.end - span.begin);
        }
    }
    return out;
}

std::string_view drop_trailing_semicolons(std::string_view text) {
    while (!text.empty() && text.back() == ';')
        text.remove_suffix(1);
    return text;
}

// Where the statement ends once trailing comments and white space are left out: just after its last
// character that is neither white space nor inside a comment.
std::size_t code_end(std::string_view text, const std::vector<SqlSpan>& spans) {
    std::size_t end = 0;
    for (const auto& span : spans) {
        if (is_comment(span.kind)) continue;
        for (std::size_t k = span.end; k > span.begin; --k) {
            if (!is_ascii_space(text[k - 1])) {
                end = std::max(end, k);
                break;
            }
        }
    }
    return end;
}

// A FOR UPDATE clause: the words "for" and "update", apart only by white space (comments are blanked).
bool has_for_update(std::string_view lower) {
    for (std::size_t at = lower.find("for"); at != std::string_view::npos; at = lower.find("for", at + 1)) {
        if (at > 0 && is_identifier_char(lower[at - 1])) continue;
        std::size_t k = at + 3;
        if (k >= lower.size() || !is_ascii_space(lower[k])) continue;
        while (k < lower.size() && is_ascii_space(lower[k]))
            ++k;
        if (lower.substr(k, 6) != "update") continue;
        k += 6;
        if (k == lower.size() || !is_identifier_char(lower[k])) return true;
    }
    return false;
}

}  // namespace

std::vector<SqlSpan> scan_statement(std::string_view sql) {
    std::vector<SqlSpan> spans;
    std::size_t code_start = 0;
    auto flush_code = [&](std::size_t upto) {
        if (upto > code_start) spans.push_back({code_start, upto, Lexeme::Code, true, code_start, upto});
    };
    for (std::size_t i = 0; i < sql.size();) {
        const auto span = token_at(sql, i);
        if (!span) {
            ++i;
            continue;
        }
        flush_code(i);
        spans.push_back(*span);
        i = code_start = span->end;
    }
    flush_code(sql.size());
    return spans;
}

std::vector<std::string> bind_names(std::string_view sql) {
    std::vector<std::string> names;
    std::unordered_set<std::string_view> seen;
    for (const auto& span : scan_statement(sql)) {
        if (span.kind != Lexeme::Bind) continue;
        const std::string_view name = sql.substr(span.body_begin, span.body_end - span.body_begin);
        if (seen.insert(name).second) names.emplace_back(name);
    }
    return names;
}

std::string terminate_statement(std::string_view statement) {
    const std::string_view text = trim_white_space(statement);
    std::string out(text);
    if (out.ends_with(';')) return out;
    const auto spans = scan_statement(text);
    const std::size_t end = code_end(text, spans);
    if (end > 0 && text[end - 1] == ';') return out;  // closed before a trailing comment
    // After a closing line comment a ";" would be part of the comment: it goes on a line of its own.
    const bool line_comment_last = !spans.empty() && spans.back().kind == Lexeme::LineComment;
    out += line_comment_last ? "\n;" : ";";
    return out;
}

std::string paged_sql(std::string_view statement, std::int64_t offset, std::int64_t count) {
    std::string_view text = trim_white_space(statement);
    text = drop_trailing_semicolons(text.substr(0, code_end(text, scan_statement(text))));
    return "select * from (" + std::string(text) + ") offset " + std::to_string(offset) + " rows fetch next " +
           std::to_string(count >= 1 ? count : 1) + " rows only";
}

bool is_pageable_query(std::string_view statement) {
    const std::string blanked = blank_literals_and_comments(statement);
    const std::string_view text = drop_trailing_semicolons(trim_white_space(blanked));
    if (text.empty() || text.find(';') != std::string_view::npos) return false;
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(), ascii_lower);
    if (has_for_update(lower)) return false;
    std::size_t start = 0;
    while (start < lower.size() && !is_word_char(lower[start]))
        ++start;
    std::size_t end = start;
    while (end < lower.size() && is_word_char(lower[end]))
        ++end;
    const std::string_view word = std::string_view(lower).substr(start, end - start);
    return word == "select" || word == "with";
}

Result<std::string> plain_oracle_name(std::string_view name) {
    const std::string_view trimmed = trim_white_space(name);
    std::string upper;
    icu::UnicodeString::fromUTF8(icu::StringPiece(trimmed.data(), static_cast<std::int32_t>(trimmed.size())))
        .toUpper(icu::Locale::getRoot())
        .toUTF8String(upper);
    const bool plain = !upper.empty() && std::all_of(upper.begin(), upper.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$' || c == '#' || c == '%';
    });
    if (plain) return upper;
    return fail(json::debug_quoted(name) + " is not a plain Oracle name (letters, digits, _ $ # and % as a wildcard)");
}

}  // namespace qv::query

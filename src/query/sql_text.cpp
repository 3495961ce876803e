#include "query/sql_text.hpp"

#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <optional>
#include <unordered_set>

#include "core/json/errors.hpp"
#include "core/unicode/text.hpp"
#include "core/unicode/utf8.hpp"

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

bool is_ascii_digit(char c) {
    return c >= '0' && c <= '9';
}

// How the run of letters, digits, "_", "$" and "#" before a place reads, carried forward one character at a
// time so that asking at every place costs one pass over the text. The database reads such a run from its
// start: a number ends where its digits, exponent and "f" or "d" suffix (BINARY_FLOAT and BINARY_DOUBLE
// literals) end and a name starts after it. A literal prefix (N, q, nq) starts only where no name runs on
// up to it: right after a number ("1q'[x]'", "1fq'[x]'") it starts a literal, while after a name ("xq'…'",
// "1eq'…'") it does not.
class NameRun {
public:
    explicit NameRun(std::string_view text) : text_(text) {}

    // Whether a name runs on up to `at`; `at` never goes back between calls.
    bool goes_on_at(std::size_t at) {
        for (; read_ < at; ++read_)
            step(text_[read_]);
        return state_ == State::ExponentMark || state_ == State::Name;
    }

private:
    enum class State : std::uint8_t {
        Between,         // at the start of a run or right after a whole number
        Digits,          // in a number's digits
        ExponentMark,    // right after a number's "e": it is a name until a digit follows
        ExponentDigits,  // in an exponent's digits
        Name,            // a name has started: it runs on to the end of the run
    };

    // Reads the byte at `read_`: an ASCII character, or a byte of one outside ASCII, which belongs to the
    // run when the character that ends with it is a letter or a number (a name, as no number holds it).
    void step(char c) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            const auto cp = unicode::code_point_before(text_, read_ + 1);
            state_ = cp && unicode::is_letter_or_number(*cp) ? State::Name : State::Between;
            return;
        }
        if (!is_identifier_char(c)) {
            state_ = State::Between;
            return;
        }
        const bool digit = is_ascii_digit(c);
        const bool suffix = c == 'f' || c == 'F' || c == 'd' || c == 'D';
        switch (state_) {
            case State::Between:
                state_ = digit ? State::Digits : State::Name;
                break;
            case State::Digits:
                state_ = digit                  ? State::Digits
                         : c == 'e' || c == 'E' ? State::ExponentMark
                         : suffix               ? State::Between
                                                : State::Name;
                break;
            case State::ExponentMark:
                state_ = digit ? State::ExponentDigits : State::Name;
                break;
            case State::ExponentDigits:
                state_ = digit ? State::ExponentDigits : suffix ? State::Between : State::Name;
                break;
            case State::Name:
                break;
        }
    }

    std::string_view text_;
    std::size_t read_ = 0;
    State state_ = State::Between;
};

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

// The piece that starts at `i`, when one other than code does; `run` has read the text up to `i` or less.
std::optional<SqlSpan> token_at(std::string_view sql, std::size_t i, NameRun& run) {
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
    if ((lower != 'q' && lower != 'n') || run.goes_on_at(i)) return std::nullopt;
    if (lower == 'q' && next == '\'') return q_quoted(sql, i, i + 1);
    if (lower == 'n' && next == '\'') return quoted(sql, i, i + 1, Lexeme::Literal);
    if (lower == 'n' && ascii_lower(next) == 'q' && i + 2 < sql.size() && sql[i + 2] == '\'')
        return q_quoted(sql, i, i + 2);
    return std::nullopt;
}

bool is_comment(Lexeme kind) {
    return kind == Lexeme::LineComment || kind == Lexeme::BlockComment;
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

// The end of the word that starts at `at`: identifier characters, and letters and numbers of any script.
std::size_t word_end(std::string_view sql, std::size_t at, std::size_t end) {
    while (at < end) {
        if (static_cast<unsigned char>(sql[at]) < 0x80) {
            if (!is_identifier_char(sql[at])) break;
            ++at;
            continue;
        }
        std::size_t next = at;
        if (!unicode::is_letter_or_number(unicode::next_code_point(sql, next))) break;
        at = std::min(next, end);
    }
    return at;
}

std::size_t digits_end(std::string_view sql, std::size_t at, std::size_t end) {
    while (at < end && is_ascii_digit(sql[at]))
        ++at;
    return at;
}

// The end of the number that starts at `at` (a digit, or "." before a digit).
std::size_t number_end(std::string_view sql, std::size_t at, std::size_t end) {
    at = digits_end(sql, at, end);
    if (at < end && sql[at] == '.') at = digits_end(sql, at + 1, end);
    if (at < end && (sql[at] == 'e' || sql[at] == 'E')) {
        std::size_t k = at + 1;
        if (k < end && (sql[k] == '+' || sql[k] == '-')) ++k;
        if (k < end && is_ascii_digit(sql[k])) at = digits_end(sql, k, end);
    }
    return at;
}

// Cuts the code between `begin` and `end` into words, numbers and punctuation.
void cut_code(std::string_view sql, std::size_t begin, std::size_t end, std::vector<SqlSpan>& tokens) {
    auto push = [&](std::size_t from, std::size_t to, Lexeme kind) {
        tokens.push_back({from, to, kind, true, from, to});
    };
    for (std::size_t at = begin; at < end;) {
        const char c = sql[at];
        if (static_cast<unsigned char>(c) < 0x80) {
            if (is_ascii_space(c)) {
                ++at;
            } else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
                const std::size_t to = word_end(sql, at, end);
                push(at, to, Lexeme::Word);
                at = to;
            } else if (is_ascii_digit(c) || (c == '.' && at + 1 < end && is_ascii_digit(sql[at + 1]))) {
                const std::size_t to = number_end(sql, at, end);
                push(at, to, Lexeme::Number);
                at = to;
            } else {
                push(at, at + 1, Lexeme::Punctuation);
                ++at;
            }
            continue;
        }
        std::size_t next = at;
        const char32_t cp = unicode::next_code_point(sql, next);
        next = std::min(next, end);
        if (unicode::is_white_space(cp)) {
            at = next;
        } else if (unicode::is_letter_or_number(cp)) {
            const std::size_t to = word_end(sql, at, end);
            push(at, to, Lexeme::Word);
            at = to;
        } else {
            push(at, next, Lexeme::Punctuation);
            at = next;
        }
    }
}

// The statement as `paged_sql` wraps it: trimmed, without its trailing comments, white space and
// semicolons, so neither a closing line comment nor a ";" can swallow or break the wrapper.
std::string_view wrapped_query(std::string_view statement) {
    const std::string_view text = trim_white_space(statement);
    return drop_trailing_semicolons(text.substr(0, code_end(text, scan_statement(text))));
}

}  // namespace

std::vector<SqlSpan> scan_statement(std::string_view sql) {
    std::vector<SqlSpan> spans;
    std::size_t code_start = 0;
    auto flush_code = [&](std::size_t upto) {
        if (upto > code_start) spans.push_back({code_start, upto, Lexeme::Code, true, code_start, upto});
    };
    NameRun run(sql);
    for (std::size_t i = 0; i < sql.size();) {
        const auto span = token_at(sql, i, run);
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

std::vector<SqlSpan> scan_tokens(std::string_view sql) {
    std::vector<SqlSpan> tokens;
    for (const auto& span : scan_statement(sql)) {
        if (span.kind == Lexeme::Code)
            cut_code(sql, span.begin, span.end, tokens);
        else
            tokens.push_back(span);
    }
    return tokens;
}

std::string folded_word(std::string_view word) {
    const bool ascii =
        std::all_of(word.begin(), word.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (ascii) return unicode::upper_case(word);
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* compatible_folding = icu::Normalizer2::getNFKCCasefoldInstance(status);
    icu::UnicodeString text =
        icu::UnicodeString::fromUTF8(icu::StringPiece(word.data(), static_cast<std::int32_t>(word.size())));
    if (U_SUCCESS(status)) text = compatible_folding->normalize(text, status);
    std::string folded;
    text.toUpper(icu::Locale::getRoot()).toUTF8String(folded);
    return folded;
}

std::string name_of(std::string_view sql, const SqlSpan& token) {
    if (token.kind == Lexeme::QuotedName)
        return std::string(sql.substr(token.body_begin, token.body_end - token.body_begin));
    if (token.kind != Lexeme::Word) return {};
    return folded_word(sql.substr(token.begin, token.end - token.begin));
}

bool is_word(std::string_view sql, const SqlSpan& token, std::string_view upper) {
    if (token.kind != Lexeme::Word) return false;
    const std::string_view word = sql.substr(token.begin, token.end - token.begin);
    const bool same =
        word.size() == upper.size() && std::equal(word.begin(), word.end(), upper.begin(),
                                                  [](char a, char b) { return ascii_lower(a) == ascii_lower(b); });
    if (same) return true;
    // A word outside ASCII may still fold to the keyword ("ſelect").
    return std::any_of(word.begin(), word.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; }) &&
           folded_word(word) == upper;
}

bool is_punctuation(std::string_view sql, const SqlSpan& token, char c) {
    return token.kind == Lexeme::Punctuation && token.end == token.begin + 1 && sql[token.begin] == c;
}

std::size_t closing_parenthesis(std::string_view sql, std::span<const SqlSpan> tokens, std::size_t open) {
    std::size_t depth = 0;
    for (std::size_t k = open; k < tokens.size(); ++k) {
        if (is_punctuation(sql, tokens[k], '(')) ++depth;
        if (is_punctuation(sql, tokens[k], ')') && --depth == 0) return k;
    }
    return tokens.size();
}

std::size_t opening_parenthesis(std::string_view sql, std::span<const SqlSpan> tokens, std::size_t close) {
    std::size_t depth = 0;
    for (std::size_t k = close + 1; k-- > 0;) {
        if (is_punctuation(sql, tokens[k], ')')) ++depth;
        if (is_punctuation(sql, tokens[k], '(') && --depth == 0) return k;
    }
    return tokens.size();
}

std::vector<std::size_t> parenthesis_partners(std::string_view sql, std::span<const SqlSpan> tokens) {
    std::vector<std::size_t> partners(tokens.size(), tokens.size());
    std::vector<std::size_t> open;
    for (std::size_t k = 0; k < tokens.size(); ++k) {
        if (is_punctuation(sql, tokens[k], '(')) open.push_back(k);
        if (is_punctuation(sql, tokens[k], ')') && !open.empty()) {
            partners[k] = open.back();
            partners[open.back()] = k;
            open.pop_back();
        }
    }
    return partners;
}

std::size_t first_semicolon(std::string_view sql) {
    for (const auto& span : scan_statement(sql)) {
        if (span.kind != Lexeme::Code) continue;
        const std::size_t at = sql.substr(span.begin, span.end - span.begin).find(';');
        if (at != std::string_view::npos) return span.begin + at;
    }
    return std::string_view::npos;
}

bool holds_for_update(std::string_view sql, std::span<const SqlSpan> tokens) {
    const SqlSpan* before = nullptr;  // the token before, comments left out
    for (const auto& token : tokens) {
        if (is_comment(token.kind)) continue;
        if (before && is_word(sql, *before, "FOR") && is_word(sql, token, "UPDATE")) return true;
        before = &token;
    }
    return false;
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
    return "select * from (" + std::string(wrapped_query(statement)) + ") offset " + std::to_string(offset) +
           " rows fetch next " + std::to_string(count >= 1 ? count : 1) + " rows only";
}

bool is_pageable_query(std::string_view statement) {
    const std::string_view body = wrapped_query(statement);
    if (first_semicolon(body) != std::string_view::npos) return false;
    const auto tokens = scan_tokens(body);
    if (holds_for_update(body, tokens)) return false;
    for (const auto& token : tokens) {
        if (is_comment(token.kind) || (token.kind == Lexeme::Punctuation && body[token.begin] == '(')) continue;
        return is_word(body, token, "SELECT") || is_word(body, token, "WITH");
    }
    return false;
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

/*
 * Turns a statement, its bind parameters and a connection's settings into the URL and JSON body of
 * an ORDS SQL call, and reads column metadata and bind refusals from the answer. The statement is
 * first split by scan_statement into code, literals and comments; the paging test relies on that
 * split to ignore semicolons and keywords inside quotes or comments. is_pageable_query tells which
 * statements paged_sql can wrap, and both cut closing semicolons with the same helper. Bind values
 * pass through atp_bind_object, where json_number_text must accept a NUMBER before
 * ords_bind_request_body writes it unquoted.
 */
#include "query/ords_text.hpp"

#include "core/json/errors.hpp"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <charconv>
#include <cmath>

#include "core/http/encoding.hpp"
#include "core/json/writer.hpp"
#include "core/unicode/text.hpp"

namespace qv::query {

namespace {

using unicode::trim_white_space;

// The length in bytes of the UTF-8 character at `text[i]` (a stray byte counts as one).
std::size_t char_length(std::string_view text, std::size_t i) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t n = 1;
    if ((lead & 0xE0) == 0xC0)
        n = 2;
    else if ((lead & 0xF0) == 0xE0)
        n = 3;
    else if ((lead & 0xF8) == 0xF0)
        n = 4;
    // A character cut short at the end of the text counts only the bytes that are left, so a
    // caller stepping by this length lands on the end and not past it.
    return std::min(n, text.size() - i);
}

bool is_ascii_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Only ASCII letters change. The bytes of multi-byte characters pass through, so the lowered text
// keeps its length and its offsets.
char ascii_lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string ascii_upper(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

// Where a statement's literals and comments lie, as the paging rules read them: a quote opens a
// literal that a doubled quote does not close; "--" runs to the line feed; "/*" to "*/" or the end.
enum class Lexeme { Code, Literal, Comment };
// A half-open byte range, `begin` included and `end` not, into the text that was scanned; it holds
// no text itself, so it must be used with that same text.
struct Span {
    std::size_t begin;
    std::size_t end;
    Lexeme kind;
    bool closed = true;  // a literal ends with its closing quote
};

// The spans come in order, without gaps or overlaps, and together cover the whole text; empty code
// between two others gets no span. For `a'b''c'--x` they are Code 0 to 1, Literal 1 to 7 and
// Comment 7 to 10.
std::vector<Span> scan_statement(std::string_view sql) {
    std::vector<Span> spans;
    std::size_t i = 0;
    std::size_t code_start = 0;
    auto flush_code = [&](std::size_t upto) {
        if (upto > code_start) spans.push_back({code_start, upto, Lexeme::Code});
    };
    while (i < sql.size()) {
        const char c = sql[i];
        const char next = i + 1 < sql.size() ? sql[i + 1] : '\0';
        if (c == '\'' || c == '"') {
            flush_code(i);
            const std::size_t start = i++;
            bool closed = false;
            while (i < sql.size() && !closed) {
                // The doubled quote has to be tested before the closing one, and both its bytes
                // are skipped together. Otherwise the first quote of `''` would end the literal
                // and the second would open a new one.
                if (sql[i] == c && i + 1 < sql.size() && sql[i + 1] == c)
                    i += 2;
                else
                    closed = sql[i++] == c;
            }
            spans.push_back({start, i, Lexeme::Literal, closed});
            code_start = i;
        } else if (c == '-' && next == '-') {
            flush_code(i);
            const std::size_t start = i;
            const std::size_t lf = sql.find('\n', i);
            // The line feed itself is left out of the comment and starts the next code span, so it
            // still separates words once the comment is blanked.
            i = lf == std::string_view::npos ? sql.size() : lf;
            spans.push_back({start, i, Lexeme::Comment});
            code_start = i;
        } else if (c == '/' && next == '*') {
            flush_code(i);
            const std::size_t start = i;
            const std::size_t close = sql.find("*/", i + 2);
            i = close == std::string_view::npos ? sql.size() : close + 2;
            spans.push_back({start, i, Lexeme::Comment});
            code_start = i;
        } else {
            ++i;
        }
    }
    flush_code(sql.size());
    return spans;
}

// The statement with each literal's inside blanked (quotes kept, one space per character) and each
// comment turned into one space.
std::string blank_literals_and_comments(std::string_view sql) {
    std::string out;
    out.reserve(sql.size());
    for (const auto& span : scan_statement(sql)) {
        const std::string_view text = sql.substr(span.begin, span.end - span.begin);
        if (span.kind == Lexeme::Code) {
            out += text;
        } else if (span.kind == Lexeme::Comment) {
            out += ' ';
        } else {
            const char quote = text.front();
            out += quote;
            // The last byte cannot tell whether the literal is closed: in `'a''` the final two
            // quotes are a doubled pair and the literal still runs on. The scanner's flag decides
            // whether a last byte is cut off here and a quote is added below.
            const bool closed = span.closed;
            const std::string_view inside = text.substr(1, text.size() - 1 - (closed ? 1 : 0));
            for (std::size_t k = 0; k < inside.size();) {
                k += char_length(inside, k);
                out += ' ';
            }
            if (closed) out += quote;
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
std::size_t code_end(std::string_view text, const std::vector<Span>& spans) {
    // Stays 0 when there is nothing but comments and white space, which callers must allow for
    // before they look at the byte in front. For `a ; -- x` the code span is 0 to 4, its last
    // space is skipped and the result is 3.
    std::size_t end = 0;
    for (const auto& span : spans) {
        if (span.kind == Lexeme::Comment) continue;
        for (std::size_t k = span.end; k > span.begin; --k) {
            if (!is_ascii_space(text[k - 1])) {
                end = std::max(end, k);
                break;
            }
        }
    }
    return end;
}

bool is_word_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// A FOR UPDATE clause: the words "for" and "update", apart only by white space (comments are blanked).
bool has_for_update(std::string_view lower) {
    // Expects text that is already lower case and blanked. A failed candidate moves the search on
    // by one byte, so a later clause is still found.
    for (std::size_t at = lower.find("for"); at != std::string_view::npos; at = lower.find("for", at + 1)) {
        // An identifier may hold `$` and `#` besides word characters, so a `for` that follows one
        // of these is the tail of a longer name, as in `wait_for update`.
        if (at > 0 && (is_word_char(lower[at - 1]) || lower[at - 1] == '$' || lower[at - 1] == '#')) continue;
        std::size_t k = at + 3;
        if (k >= lower.size() || !is_ascii_space(lower[k])) continue;
        while (k < lower.size() && is_ascii_space(lower[k]))
            ++k;
        if (lower.substr(k, 6) != "update") continue;
        k += 6;
        // The word must end here too: `for update of x` counts, while `for update_log` does not.
        if (k == lower.size() || !(is_word_char(lower[k]) || lower[k] == '$' || lower[k] == '#')) return true;
    }
    return false;
}

// The decimal text of a NUMBER bind as a JSON number token, when the value reads as a finite number
// ("+5", ".5" and "5." included). The digits are kept as they are: no trip through a double.
std::optional<std::string> json_number_text(std::string_view v) {
    std::size_t i = 0;
    bool negative = false;
    if (i < v.size() && (v[i] == '+' || v[i] == '-')) negative = v[i++] == '-';
    const std::size_t int_start = i;
    while (i < v.size() && v[i] >= '0' && v[i] <= '9')
        ++i;
    std::string_view int_digits = v.substr(int_start, i - int_start);
    std::string_view frac_digits;
    if (i < v.size() && v[i] == '.') {
        const std::size_t frac_start = ++i;
        while (i < v.size() && v[i] >= '0' && v[i] <= '9')
            ++i;
        frac_digits = v.substr(frac_start, i - frac_start);
    }
    // One side of the point may be empty but not both, so a lone sign or "." is refused.
    if (int_digits.empty() && frac_digits.empty()) return std::nullopt;
    std::string_view exponent;
    long long exponent_value = 0;  // saturated: only its sign and rough size matter
    if (i < v.size() && (v[i] == 'e' || v[i] == 'E')) {
        const std::size_t exp_start = i++;
        bool exp_negative = false;
        if (i < v.size() && (v[i] == '+' || v[i] == '-')) exp_negative = v[i++] == '-';
        const std::size_t digits_start = i;
        // The value stops growing once it reaches 1000000, which keeps a very long exponent from
        // overflowing, but the loop still consumes its digits so that the end check below holds.
        for (; i < v.size() && v[i] >= '0' && v[i] <= '9'; ++i)
            if (exponent_value < 1000000) exponent_value = exponent_value * 10 + (v[i] - '0');
        if (i == digits_start) return std::nullopt;
        if (exp_negative) exponent_value = -exponent_value;
        exponent = v.substr(exp_start, i - exp_start);
    }
    if (i != v.size()) return std::nullopt;

    // JSON allows no leading zeros, but one digit has to remain: "007" becomes "7" and "000"
    // becomes "0". As a whole, "+007.50e2" comes out as "7.50e2", with the trailing zero of the
    // fraction kept.
    while (int_digits.size() > 1 && int_digits.front() == '0')
        int_digits.remove_prefix(1);
    std::string out;
    if (negative) out += '-';
    out += int_digits.empty() ? "0" : int_digits;
    if (!frac_digits.empty()) {
        out += '.';
        out += frac_digits;
    }
    out += exponent;

    // Finite as a double? An underflow reads as zero and counts; an overflow does not.
    double value = 0;
    // The leading "+" is already gone, which matters because from_chars does not accept one. It
    // reports overflow and underflow with the same error code, hence the magnitude estimate that
    // follows.
    const auto res = std::from_chars(out.data(), out.data() + out.size(), value);
    if (res.ec == std::errc::result_out_of_range) {
        // The decimal magnitude: integer digits, or minus the leading zeros of the fraction.
        long long magnitude = 0;
        // "1e400" has one integer digit, so 1 + 400 is above zero and it is refused as an
        // overflow. "0.001e-400" has two leading zeros in its fraction, so -2 - 400 is below zero
        // and the text is kept.
        if (int_digits.find_first_not_of('0') != std::string_view::npos) {
            magnitude = static_cast<long long>(int_digits.size());
        } else {
            const std::size_t first = frac_digits.find_first_not_of('0');
            magnitude = -static_cast<long long>(first == std::string_view::npos ? frac_digits.size() : first);
        }
        if (magnitude + exponent_value > 0) return std::nullopt;
    } else if (res.ec != std::errc() || !std::isfinite(value)) {
        return std::nullopt;
    }
    return out;
}

// The pointer leads into the object and holds only as long as the object lives unchanged; null
// means that the key is absent, not that its value is a JSON null.
const boost::json::value* member(const boost::json::object& o, std::string_view key) {
    const auto it = o.find(key);
    return it == o.end() ? nullptr : &it->value();
}

const boost::json::string* string_member(const boost::json::object& o, std::string_view key) {
    const auto* v = member(o, key);
    return v && v->is_string() ? &v->get_string() : nullptr;
}

// A value stored as a double is not taken, even a whole one such as 30.0, and an unsigned value
// above INT64_MAX counts as absent rather than wrapping to a negative number.
std::optional<std::int64_t> integer_member(const boost::json::object& o, std::string_view key) {
    const auto* v = member(o, key);
    if (!v) return std::nullopt;
    if (v->is_int64()) return v->get_int64();
    if (v->is_uint64() && v->get_uint64() <= static_cast<std::uint64_t>(INT64_MAX))
        return static_cast<std::int64_t>(v->get_uint64());
    return std::nullopt;
}

// An entry that is not an object is read as an empty one and still gives a column, with an empty
// name and the label "UNKNOWN". A member of the wrong JSON type is treated as missing, so the
// fallback key gets its turn.
ColumnMeta column_from_ords(const boost::json::value& entry) {
    static const boost::json::object kEmpty;
    const auto& o = entry.is_object() ? entry.get_object() : kEmpty;
    ColumnMeta meta;
    if (const auto* s = string_member(o, "jsonColumnName"))
        meta.name = std::string(*s);
    else if (const auto* c = string_member(o, "columnName"))
        meta.name = std::string(*c);
    if (const auto* s = string_member(o, "columnTypeName"))
        meta.type_name = std::string(*s);
    else if (const auto* c = string_member(o, "columnType"))
        meta.type_name = std::string(*c);
    std::optional<std::int64_t> size = integer_member(o, "precision");
    if (!size) size = integer_member(o, "columnSize");
    meta.max_len = size;
    if (!meta.type_name) {
        meta.type_label = "UNKNOWN";
        meta.family = family::kOther;
        return meta;
    }
    // The trimmed upper-case copy serves for matching and for the label; `type_name` keeps the
    // spelling that was received.
    const std::string t = ascii_upper(trim_white_space(*meta.type_name));
    auto sized = [&](std::string_view fam) {
        meta.family = fam;
        // "varchar2" with size 30 gets the label "VARCHAR2(30)"; a missing, zero or negative size
        // leaves the bare type name, though `max_len` still carries the number.
        meta.type_label = size && *size > 0 ? t + "(" + std::to_string(*size) + ")" : t;
    };
    auto plain = [&](std::string_view fam) {
        meta.family = fam;
        meta.type_label = t;
    };
    auto one_of = [&](std::initializer_list<std::string_view> names) {
        return std::find(names.begin(), names.end(), t) != names.end();
    };
    // Names in the lists must match in full, so "LONG RAW" does not fall under "LONG". Timestamps
    // and intervals go by prefix because their names carry more words, as in "TIMESTAMP WITH TIME
    // ZONE".
    if (t.empty())
        plain(family::kOther);
    else if (one_of({"CHAR", "NCHAR", "VARCHAR", "VARCHAR2", "NVARCHAR2", "LONG"}))
        sized(family::kText);
    else if (t == "RAW")
        sized(family::kBinary);
    else if (one_of({"LONG RAW", "ROWID", "UROWID"}))
        plain(family::kBinary);
    else if (one_of({"NUMBER", "FLOAT", "INTEGER", "DECIMAL", "BINARY_FLOAT", "BINARY_DOUBLE"}))
        plain(family::kNumber);
    else if (t == "DATE")
        plain(family::kDate);
    else if (one_of({"CLOB", "NCLOB", "BLOB", "BFILE"}))
        plain(family::kLob);
    else if (t.starts_with("TIMESTAMP"))
        plain(family::kTimestamp);
    else if (t.starts_with("INTERVAL"))
        plain(family::kInterval);
    else
        plain(family::kOther);
    return meta;
}

}  // namespace

std::string ords_sql_url(const connections::Connection& connection) {
    std::string_view base = connection.base_url;
    while (!base.empty() && base.back() == '/')
        base.remove_suffix(1);
    // White space goes first, or it would hide the outer slashes from the two loops: " /hr/ "
    // becomes "hr".
    std::string_view schema = trim_white_space(connection.atp_schema);
    while (!schema.empty() && schema.front() == '/')
        schema.remove_prefix(1);
    while (!schema.empty() && schema.back() == '/')
        schema.remove_suffix(1);
    return std::string(base) + "/ords/" + http::percent_encode_segment(schema) + "/_/sql";
}

std::string terminate_statement(std::string_view statement) {
    const std::string_view text = trim_white_space(statement);
    std::string out(text);
    if (out.ends_with(';')) return out;
    const auto spans = scan_statement(text);
    const std::size_t end = code_end(text, spans);
    if (end > 0 && text[end - 1] == ';') return out;  // closed before a trailing comment
    // After a closing line comment a ";" would be part of the comment: it goes on a line of its own.
    const bool line_comment_last =
        !spans.empty() && spans.back().kind == Lexeme::Comment && text.substr(spans.back().begin).starts_with("--");
    out += line_comment_last ? "\n;" : ";";
    return out;
}

std::string paged_sql(std::string_view statement, std::int64_t offset, std::int64_t count) {
    std::string_view text = trim_white_space(statement);
    // The cut at the last code character comes first because a trailing comment would hide the
    // semicolon from the helper: "select 1 ; -- x" becomes "select 1 ;" and then "select 1 ".
    text = drop_trailing_semicolons(text.substr(0, code_end(text, scan_statement(text))));
    return "select * from (" + std::string(text) + ") offset " + std::to_string(offset) + " rows fetch next " +
           std::to_string(count >= 1 ? count : 1) + " rows only";
}

bool is_pageable_query(std::string_view statement) {
    const std::string blanked = blank_literals_and_comments(statement);
    const std::string_view text = drop_trailing_semicolons(trim_white_space(blanked));
    // One run of closing semicolons has been dropped by now, so one that is left separates
    // statements or stands apart, as in "select 1; ;". paged_sql would carry it into its brackets.
    if (text.empty() || text.find(';') != std::string_view::npos) return false;
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(), ascii_lower);
    if (has_for_update(lower)) return false;
    std::size_t start = 0;
    // Opening brackets and other characters that cannot start a word are passed over, so "(select"
    // still counts. The whole word is compared, so "selected" does not.
    while (start < lower.size() && !is_word_char(lower[start]))
        ++start;
    std::size_t end = start;
    while (end < lower.size() && is_word_char(lower[end]))
        ++end;
    const std::string_view word = std::string_view(lower).substr(start, end - start);
    return word == "select" || word == "with";
}

// The type is matched without regard to ASCII case, and any type but DATE and NUMBER binds as
// VARCHAR2. The name goes on as written, with or without its colon.
OrdsBind atp_bind_object(const QueryParam& param) {
    OrdsBind bind;
    bind.name = param.name;
    const std::string type = ascii_upper(param.param_type);
    if (type == "DATE") {
        bind.data_type = "DATE";
        bind.value = param.value;
    } else if (type == "NUMBER") {
        bind.data_type = "NUMBER";
        if (auto number = json_number_text(trim_white_space(param.value))) {
            bind.value = std::move(*number);
            bind.number = true;
        } else {
            // Text that does not read as a number keeps the NUMBER type but goes untrimmed and as
            // a JSON string, since `number` stays false.
            bind.value = param.value;
        }
    } else {
        bind.data_type = "VARCHAR2";
        bind.value = param.value;
    }
    return bind;
}

std::vector<OrdsBind> ords_binds(const std::vector<QueryParam>& params) {
    std::vector<OrdsBind> binds;
    binds.reserve(params.size());
    for (const auto& p : params)
        binds.push_back(atp_bind_object(p));
    return binds;
}

std::string ords_bind_request_body(std::string_view statement, const std::vector<QueryParam>& params) {
    json::Writer w(json::Layout::Compact);
    w.begin_object();
    w.key("binds");
    w.begin_array();
    for (const auto& bind : ords_binds(params)) {
        w.begin_object();
        w.key("data_type");
        w.string(bind.data_type);
        w.key("name");
        w.string(bind.name);
        w.key("value");
        // The raw value is written without quotes or escapes, so `number` may be set only for text
        // that json_number_text produced; anything else could break the JSON.
        if (bind.number)
            w.raw(bind.value);
        else
            w.string(bind.value);
        w.end_object();
    }
    w.end_array();
    w.key("statementText");
    w.string(terminate_statement(statement));
    w.end_object();
    return w.take();
}

// Entry i always gives column i, even for a malformed entry, so positions stay in step with the
// metadata.
std::vector<ColumnMeta> column_meta_from_ords(const std::vector<boost::json::value>& metadata) {
    std::vector<ColumnMeta> columns;
    columns.reserve(metadata.size());
    for (const auto& entry : metadata)
        columns.push_back(column_from_ords(entry));
    return columns;
}

// Success is not ruled out here: a 200 whose body mentions "statementText" also gives true, so
// only a failed answer should be passed in.
bool ords_refused_binds(std::uint16_t status, std::string_view body) {
    if (status == 400 || status == 405 || status == 406 || status == 415) return true;
    std::string lower(body);
    std::transform(lower.begin(), lower.end(), lower.begin(), ascii_lower);
    return lower.find("statementtext") != std::string::npos ||
           lower.find("unsupported media type") != std::string::npos;
}

Result<std::string> plain_oracle_name(std::string_view name) {
    const std::string_view trimmed = trim_white_space(name);
    std::string upper;
    // The root locale keeps the result independent of the machine's language settings; under
    // Turkish rules "i" would become a dotted capital and fail the test below.
    icu::UnicodeString::fromUTF8(icu::StringPiece(trimmed.data(), static_cast<std::int32_t>(trimmed.size())))
        .toUpper(icu::Locale::getRoot())
        .toUTF8String(upper);
    // An empty name is refused explicitly, as all_of is true for no characters. Position does not
    // matter, so a leading digit or a lone "%" passes.
    const bool plain = !upper.empty() && std::all_of(upper.begin(), upper.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$' || c == '#' || c == '%';
    });
    if (plain) return upper;
    return fail(json::debug_quoted(name) + " is not a plain Oracle name (letters, digits, _ $ # and % as a wildcard)");
}

}  // namespace qv::query

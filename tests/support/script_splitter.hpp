// tests/support/script_splitter.hpp — how a script runner cuts a script into statements, written apart
// from the program's SQL lexer so that each checks the other: a statement ends at a ";" outside quotes,
// q-quotes and comments, at a line holding only "/", and at a blank line (CR, LF, CRLF, VT, FF, NEL, LS
// and PS end lines: all of a regular expression's \R).
// Meant for well-formed UTF-8.
// Statements that hold nothing but white space are left out. The local ORDS stand-in runs scripts with it
// too, so the program's statements meet the same cuts there.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/unicode/text.hpp"

namespace qv::test {

// One statement of a script: its text runs over [begin, end), up to the ";", the "/" line or the blank line
// that ends it (a ";" stands at `end`), or up to the end of the script.
struct ScriptStatement {
    std::size_t begin = 0;
    std::size_t end = 0;
};

inline std::vector<ScriptStatement> script_statements(std::string_view script) {
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    // The bytes of the line end at `at` in `s`, 0 when none starts there.
    auto line_end = [](std::string_view s, std::size_t at) -> std::size_t {
        const std::string_view rest = s.substr(at);
        if (rest.starts_with("\r\n")) return 2;
        if (rest.starts_with('\r') || rest.starts_with('\n') || rest.starts_with('\v') || rest.starts_with('\f'))
            return 1;
        if (rest.starts_with("\u0085")) return 2;
        return rest.starts_with("\u2028") || rest.starts_with("\u2029") ? 3 : 0;
    };
    auto is_blank_text = [&](std::string_view s) {
        for (std::size_t k = 0; k < s.size();) {
            if (const std::size_t e = line_end(s, k); e > 0)
                k += e;
            else if (blank(s[k]))
                ++k;
            else
                return false;
        }
        return true;
    };
    // Whether a line end stops right before `at` (the CR of a CRLF does not).
    auto after_line_end = [&](std::size_t at) {
        for (std::size_t length = 1; length <= 3 && length <= at; ++length)
            if (line_end(script, at - length) == length) return true;
        return false;
    };
    // Whether a name runs up to `at` (then no q-quote or N'…' starts there). Names are made of letters and
    // digits of any script, "_", "$" and "#"; a run of them that starts with a digit is a number first
    // (digits, "e" and digits, an "f" or "d" suffix), and whatever follows the number is a name again.
    // Asked at places further on each time: a run that reaches back to the place asked before holds its q
    // or n, which no number holds, so a name runs on; the run is read back no further than that place.
    std::size_t asked = std::string_view::npos;
    auto identifier_before = [&](std::size_t at) {
        auto in_name = [&](std::size_t end) -> std::size_t {  // the bytes of the name character before `end`
            if (end == 0) return 0;
            const char c = script[end - 1];
            if (static_cast<unsigned char>(c) < 0x80)
                return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                               c == '$' || c == '#'
                           ? 1
                           : 0;
            const auto before = unicode::code_point_before(script, end);
            if (!before || !unicode::is_letter_or_number(*before)) return 0;
            return *before < 0x800 ? 2 : *before < 0x10000 ? 3 : 4;
        };
        const std::size_t asked_before = std::exchange(asked, at);
        std::size_t from = at;
        while (const std::size_t n = in_name(from)) {
            from -= n;
            if (from == asked_before) return true;
        }
        auto digit = [&](std::size_t k) { return k < at && script[k] >= '0' && script[k] <= '9'; };
        while (from < at) {
            if (!digit(from)) return true;
            while (digit(from))
                ++from;
            if (from + 1 < at && (script[from] == 'e' || script[from] == 'E') && digit(from + 1)) {
                from += 2;
                while (digit(from))
                    ++from;
            }
            if (from < at && std::string_view("fFdD").find(script[from]) != std::string_view::npos) ++from;
        }
        return false;
    };
    // The length of the UTF-8 character whose lead byte is `c` (well-formed input only).
    auto char_length = [](char c) {
        const unsigned char u = static_cast<unsigned char>(c);
        return u >= 0xF0 ? 4u : u >= 0xE0 ? 3u : u >= 0xC0 ? 2u : 1u;
    };
    std::vector<ScriptStatement> statements;
    std::size_t start = 0;  // of the statement being read
    // Ends the statement before `at`; the next one starts at `next`.
    auto close = [&](std::size_t at, std::size_t next) {
        if (!is_blank_text(script.substr(start, at - start))) statements.push_back({start, at});
        start = next;
    };
    enum class In { Code, Quote, QQuote, LineComment, BlockComment } in = In::Code;
    char quote = 0;
    std::string closer;  // of a q-quote: its closing delimiter and "'"
    const std::size_t n = script.size();
    for (std::size_t i = 0; i < n;) {
        const bool line_start = i == 0 || after_line_end(i);
        if (in == In::Code && line_start) {
            std::size_t end = i;
            while (end < n && line_end(script, end) == 0)
                ++end;
            std::string_view line = script.substr(i, end - i);
            while (!line.empty() && blank(line.front()))
                line.remove_prefix(1);
            while (!line.empty() && blank(line.back()))
                line.remove_suffix(1);
            if (line == "/" || (line.empty() && end < n && i > 0)) {
                const std::size_t at = i;
                i = end + line_end(script, end);
                close(at, i);
                continue;
            }
        }
        const char c = script[i];
        const char next = i + 1 < n ? script[i + 1] : '\0';
        switch (in) {
            case In::Code:
                if (c == ';') {
                    close(i, i + 1);
                    ++i;
                    continue;
                }
                if (c == '-' && next == '-') in = In::LineComment;
                if (c == '/' && next == '*') {
                    in = In::BlockComment;
                    i += 2;
                    continue;
                }
                if (c == ':' && ((next >= 'a' && next <= 'z') || (next >= 'A' && next <= 'Z') || next == '_')) {
                    // a bind's name: a letter after it starts no q-quote
                    std::size_t end = i + 2;
                    while (end < n &&
                           ((script[end] >= 'a' && script[end] <= 'z') || (script[end] >= 'A' && script[end] <= 'Z') ||
                            (script[end] >= '0' && script[end] <= '9') || script[end] == '_'))
                        ++end;
                    i = end;
                    continue;
                }
                if (c == '\'' || c == '"') {
                    in = In::Quote;
                    quote = c;
                } else if ((c == 'q' || c == 'Q' || c == 'n' || c == 'N') && !identifier_before(i)) {
                    std::size_t at = i + 1;
                    if ((c == 'n' || c == 'N') && (next == 'q' || next == 'Q')) ++at;
                    const bool q = (c == 'q' || c == 'Q') || at == i + 2;
                    if (q && at + 1 < n && script[at] == '\'') {
                        const std::string_view open = script.substr(at + 1, char_length(script[at + 1]));
                        const char c1 = open.front();
                        closer = c1 == '['   ? "]"
                                 : c1 == '{' ? "}"
                                 : c1 == '(' ? ")"
                                 : c1 == '<' ? ">"
                                             : std::string(open);
                        closer += '\'';
                        i = at + 1 + open.size();
                        in = In::QQuote;
                        continue;
                    }
                    if (!q && next == '\'') {  // N'…' is a plain literal after its letter
                        ++i;
                        continue;
                    }
                }
                break;
            case In::Quote:
                if (c == quote) in = In::Code;  // a doubled quote closes and opens again: same text
                break;
            case In::QQuote:
                if (script.substr(i, closer.size()) == closer) {
                    i += closer.size();
                    in = In::Code;
                    continue;
                }
                break;
            case In::LineComment:
                if (line_end(script, i) > 0) in = In::Code;
                break;
            case In::BlockComment:
                if (c == '*' && next == '/') {
                    i += 2;
                    in = In::Code;
                    continue;
                }
                break;
        }
        ++i;
    }
    close(n, n);
    return statements;
}

// The statements' texts, in order.
inline std::vector<std::string> split_script(std::string_view script) {
    std::vector<std::string> texts;
    for (const auto& s : script_statements(script))
        texts.emplace_back(script.substr(s.begin, s.end - s.begin));
    return texts;
}

}  // namespace qv::test

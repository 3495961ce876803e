/*
 * Cuts SQL text into tokens and uses them both to turn Oracle row limiting and empty literals into
 * SQLite's forms and to sort statements by their first word. The tokens cover the input without
 * gaps or overlaps, so whatever is not replaced is copied byte for byte, comments and spacing
 * included. The rewrite matches clause shapes on the tokens that are neither space nor comment,
 * gathers replacements in ascending order and splices them in at the end. No state outlives a
 * call.
 */
#include "fakes/oracle_sql.hpp"

#include <algorithm>
#include <optional>
#include <vector>

namespace qv::fakes {

namespace {

enum class Kind { Word, Number, Bind, Literal, Quoted, Comment, Space, Symbol };

// Half-open range [begin, end) of offsets into the tokenized text; the token holds no characters,
// so that text is needed to read it.
struct Token {
    Kind kind;
    std::size_t begin;
    std::size_t end;
};

bool is_word_start(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
bool is_word_char(char c) {
    return is_word_start(c) || (c >= '0' && c <= '9') || c == '$' || c == '#';
}
bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Each branch moves `i` forward by at least one character, which is what ends the loop. An
// unclosed literal, quoted name or block comment runs to the end of the input instead of failing.
std::vector<Token> tokenize(std::string_view s) {
    std::vector<Token> tokens;
    std::size_t i = 0;
    while (i < s.size()) {
        const std::size_t start = i;
        const char c = s[i];
        const char next = i + 1 < s.size() ? s[i + 1] : '\0';
        Kind kind = Kind::Symbol;
        if (is_space(c)) {
            while (i < s.size() && is_space(s[i]))
                ++i;
            kind = Kind::Space;
        } else if (c == '-' && next == '-') {
            // The line feed stays outside the comment and starts the next Space token.
            const auto lf = s.find('\n', i);
            i = lf == std::string_view::npos ? s.size() : lf;
            kind = Kind::Comment;
        } else if (c == '/' && next == '*') {
            const auto close = s.find("*/", i + 2);
            i = close == std::string_view::npos ? s.size() : close + 2;
            kind = Kind::Comment;
        } else if (c == '\'' || c == '"') {
            ++i;
            while (i < s.size()) {
                // A doubled delimiter belongs to the content, so 'it''s' is one token of seven
                // characters. Otherwise the step below moves past one character and stops just
                // after the closing quote.
                if (s[i] == c && i + 1 < s.size() && s[i + 1] == c) {
                    i += 2;
                } else if (s[i++] == c) {
                    break;
                }
            }
            kind = c == '\'' ? Kind::Literal : Kind::Quoted;
        } else if (c == ':' && is_word_char(next)) {
            // Digits may follow the colon too, so :1 is a bind, while the colon of := stays a
            // Symbol.
            ++i;
            while (i < s.size() && is_word_char(s[i]))
                ++i;
            kind = Kind::Bind;
        } else if (c >= '0' && c <= '9') {
            while (i < s.size() && ((s[i] >= '0' && s[i] <= '9') || s[i] == '.'))
                ++i;
            kind = Kind::Number;
        } else if (is_word_start(c)) {
            while (i < s.size() && is_word_char(s[i]))
                ++i;
            kind = Kind::Word;
        } else {
            ++i;
        }
        tokens.push_back({kind, start, i});
    }
    return tokens;
}

bool iequals(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

struct Replacement {
    std::size_t begin;
    std::size_t end;
    std::string text;
};

}  // namespace

std::string oracle_to_sqlite(std::string_view s) {
    const auto tokens = tokenize(s);
    // The significant tokens (no white space, no comments), for matching clause shapes.
    std::vector<std::size_t> sig;
    for (std::size_t i = 0; i < tokens.size(); ++i)
        if (tokens[i].kind != Kind::Space && tokens[i].kind != Kind::Comment) sig.push_back(i);
    // `k` counts in `sig`, not in `tokens`, and is not range-checked here; word_is checks it
    // first, so looking past the last token is just a mismatch.
    auto text = [&](std::size_t k) {
        return s.substr(tokens[sig[k]].begin, tokens[sig[k]].end - tokens[sig[k]].begin);
    };
    auto word_is = [&](std::size_t k, std::string_view w) {
        return k < sig.size() && tokens[sig[k]].kind == Kind::Word && iequals(text(k), w);
    };
    // A row count: a number (Oracle takes a negative offset as 0, and so does SQLite) or a bind.
    auto count_at = [&](std::size_t k) -> std::size_t {
        // Returns the position after the count, or 0 for no match; a real result is at least 1, so
        // 0 is free to mean that. The minus sign is a Symbol of its own, hence the extra step.
        if (k < sig.size() && tokens[sig[k]].kind == Kind::Symbol && text(k) == "-") ++k;
        return k < sig.size() && (tokens[sig[k]].kind == Kind::Number || tokens[sig[k]].kind == Kind::Bind) ? k + 1 : 0;
    };
    auto count_text = [&](std::size_t from, std::size_t to) {
        return std::string(s.substr(tokens[sig[from]].begin, tokens[sig[to - 1]].end - tokens[sig[from]].begin));
    };

    std::vector<Replacement> replacements;
    for (std::size_t k = 0; k < sig.size(); ++k) {
        const Token& t = tokens[sig[k]];
        // A length of 2 is the two quotes and nothing else. An empty quoted name "" has another
        // kind and is left alone.
        if (t.kind == Kind::Literal && t.end - t.begin == 2) {
            replacements.push_back({t.begin, t.end, "NULL"});
            continue;
        }
        // [OFFSET n ROW[S]] [FETCH {FIRST|NEXT} m ROW[S] ONLY]
        std::optional<std::string> offset;
        std::optional<std::string> fetch;
        // `j` moves only over a clause matched in full, so a fetch is looked for either right
        // after a complete offset clause or at `k` itself.
        std::size_t j = k;
        if (word_is(j, "offset")) {
            const std::size_t after = count_at(j + 1);
            if (after && (word_is(after, "rows") || word_is(after, "row"))) {
                offset = count_text(j + 1, after);
                j = after + 1;
            }
        }
        if (word_is(j, "fetch") && (word_is(j + 1, "first") || word_is(j + 1, "next"))) {
            const std::size_t after = count_at(j + 2);
            if (after && (word_is(after, "rows") || word_is(after, "row")) && word_is(after + 1, "only")) {
                fetch = count_text(j + 2, after);
                j = after + 2;
            }
        }
        // A column called offset, as in "select offset from t", has no count after it and leaves
        // here unchanged.
        if (!offset && !fetch) continue;
        const std::size_t end = tokens[sig[j - 1]].end;
        // SQLite wants LIMIT before OFFSET, so the two swap places: "offset 20 rows fetch next 21
        // rows only" gives "LIMIT 21 OFFSET 20". A lone offset needs a LIMIT as well, and -1 means
        // no limit.
        replacements.push_back({t.begin, end, "LIMIT " + fetch.value_or("-1") + " OFFSET " + offset.value_or("0")});
        // The loop's own increment then lands on the first token after the clause, which keeps the
        // replacements from overlapping.
        k = j - 1;
    }

    std::string out;
    std::size_t at = 0;
    for (const auto& r : replacements) {
        out.append(s.substr(at, r.begin - at));
        out += r.text;
        at = r.end;
    }
    out.append(s.substr(at));
    return out;
}

std::string statement_type(std::string_view statement) {
    for (const auto& t : tokenize(statement)) {
        // Symbols are skipped so that "(select 1 from dual)" is told by the word inside the
        // parenthesis.
        if (t.kind == Kind::Space || t.kind == Kind::Comment || t.kind == Kind::Symbol) continue;
        if (t.kind != Kind::Word) return "other";
        std::string w(statement.substr(t.begin, t.end - t.begin));
        std::transform(w.begin(), w.end(), w.begin(), [](unsigned char c) { return std::tolower(c); });
        if (w == "select" || w == "with") return "query";
        if (w == "insert" || w == "update" || w == "delete" || w == "merge") return "dml";
        if (w == "create" || w == "drop" || w == "alter" || w == "truncate") return "ddl";
        if (w == "begin" || w == "declare") return "plsql";
        return "other";
    }
    return "other";
}

}  // namespace qv::fakes

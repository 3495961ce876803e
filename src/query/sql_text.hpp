// query/sql_text.hpp — the one Oracle SQL lexer and the statement text work built on it: where a
// statement's literals (plain, N'…', q'[…]', nq'…'), quoted names, comments, bind names, words, numbers
// and punctuation lie, closing a statement for ORDS, wrapping a query for one page, whether a statement
// may be wrapped (the ";" and FOR UPDATE tests the read-only gate shares), and plain Oracle names. All
// pure. The page's bind scanner follows the same rules (tests/fixtures/sql_lexing.json).
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"

namespace qv::query {

enum class Lexeme : std::uint8_t {
    Code,          // anything else: words, operators, white space and line breaks, ";"
    Literal,       // '…', N'…', q'<d>…<d>', nq'<d>…<d>' (any letter case)
    QuotedName,    // "…"
    LineComment,   // "--" up to, not including, the line feed
    BlockComment,  // "/*" through "*/" (not nested)
    Bind,          // ":" and a name: an ASCII letter or "_", then ASCII letters, digits or "_"
    // Only `scan_tokens` cuts code into these:
    Word,         // a letter, then letters, digits, "_", "$" or "#" (letters and digits of any script)
    Number,       // ASCII digits with an optional fraction and exponent: "7", "1.5", ".5", "2e-3"
    Punctuation,  // any other character that is not white space, one at a time
};

// One piece of a statement, as byte offsets into it. The spans of a statement follow each other and
// cover it whole. `body_begin`..`body_end` is the piece without its markers: the text between a literal's
// or quoted name's quotes (a doubled quote stays doubled), a comment's text, a bind's name.
struct SqlSpan {
    std::size_t begin = 0;
    std::size_t end = 0;
    Lexeme kind = Lexeme::Code;
    bool closed = true;  // false for a literal, quoted name or block comment that runs to the end
    std::size_t body_begin = 0;
    std::size_t body_end = 0;
    bool operator==(const SqlSpan&) const = default;
};

// The statement's pieces. A quote opens a literal or quoted name that a doubled quote does not close. A
// q-quote, N'…' or nq'…' starts only where no name runs on up to its prefix: a number right before it
// ends first ("1q'[x]'" is the number 1 and a q-quote, as the database reads it). A q-quote's delimiter
// is the character after its quote, closed by "]", "}", ")" or ">" for "[", "{", "(" and "<" and by
// itself otherwise, and the literal ends at that closer followed by "'". Whatever is left open runs to
// the end.
std::vector<SqlSpan> scan_statement(std::string_view sql);

// The statement's tokens: the pieces of `scan_statement`, each code span cut into words, numbers and
// punctuation with its white space (Unicode White_Space) left out. A number takes no "f" or "d" suffix:
// a letter after it starts a word, so a keyword written right after a number ("1for") is still seen.
std::vector<SqlSpan> scan_tokens(std::string_view sql);

// A word as the database folds an unquoted name: in upper case. Outside ASCII the folding is the widest
// reading of it: compatibility forms and case folding first, then full upper-casing, so that "ı" and "ſ"
// fold to "I" and "S", "ﬁ" to "FI" and the Kelvin sign to "K" ("HTTPURıTYPE" is HTTPURITYPE).
std::string folded_word(std::string_view word);

// The name a token stands for, as the database compares names: a quoted name exactly as written between
// its quotes, a word by `folded_word`; "" for any other token.
std::string name_of(std::string_view sql, const SqlSpan& token);

// Whether the token is the word `upper` (ASCII, given in upper case) in any letter case, also when it
// only folds to it (`folded_word`).
bool is_word(std::string_view sql, const SqlSpan& token, std::string_view upper);

// Whether the token is the punctuation character `c`.
bool is_punctuation(std::string_view sql, const SqlSpan& token, char c);

// The index of the ")" that closes the "(" at `tokens[open]`, or of the "(" that opens the ")" there, the
// parentheses between counted; `tokens.size()` when there is none.
std::size_t closing_parenthesis(std::string_view sql, std::span<const SqlSpan> tokens, std::size_t open);
std::size_t opening_parenthesis(std::string_view sql, std::span<const SqlSpan> tokens, std::size_t close);

// For each token, the index of the parenthesis that pairs with it as `closing_parenthesis` and
// `opening_parenthesis` find it, read in one pass; `tokens.size()` for an unpaired one and any other token.
std::vector<std::size_t> parenthesis_partners(std::string_view sql, std::span<const SqlSpan> tokens);

// Where the first ";" outside literals, quoted names and comments stands; npos when there is none.
std::size_t first_semicolon(std::string_view sql);

// Whether the tokens of `sql` hold a FOR UPDATE clause: the words FOR and UPDATE one right after the
// other, with nothing but white space or comments between them.
bool holds_for_update(std::string_view sql, std::span<const SqlSpan> tokens);

// The distinct bind names (without the colon) outside literals, quoted names and comments, in order of
// first occurrence.
std::vector<std::string> bind_names(std::string_view sql);

// The trimmed statement, with one ";" added when it does not end with one ("" gives ";"). After a closing
// line comment the ";" goes on a line of its own; a statement already closed before its trailing
// comment ("…; -- done") is left as it is.
std::string terminate_statement(std::string_view statement);

// "select * from (<statement>) offset <offset> rows fetch next <n> rows only", n = count or at least 1.
// Trailing comments, white space and semicolons of the statement are dropped first, so neither a
// closing line comment nor a ";" can swallow or break the wrapper.
std::string paged_sql(std::string_view statement, std::int64_t offset, std::int64_t count);

// Whether the statement is one query (SELECT or WITH) that may be wrapped by `paged_sql`: literals and
// comments aside, it holds no ";" but at its end and no FOR UPDATE clause in any form.
bool is_pageable_query(std::string_view statement);

// The trimmed, upper-cased name when it is made of ASCII letters, digits, "_", "$", "#" and "%" only.
Result<std::string> plain_oracle_name(std::string_view name);

}  // namespace qv::query

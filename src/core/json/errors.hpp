// core/json/errors.hpp — the JSON reader's error texts: syntax errors, and the type, value, length and
// field errors of the record layer. Stored files, the page and the command layer match on these words.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace qv::json {

enum class ErrorCode {
    EofWhileParsingList,
    EofWhileParsingObject,
    EofWhileParsingString,
    EofWhileParsingValue,
    ExpectedColon,
    ExpectedListCommaOrEnd,
    ExpectedObjectCommaOrEnd,
    ExpectedSomeIdent,
    ExpectedSomeValue,
    InvalidEscape,
    InvalidNumber,
    NumberOutOfRange,
    ControlCharacterWhileParsingString,
    KeyMustBeAString,
    LoneLeadingSurrogateInHexEscape,
    TrailingComma,
    TrailingCharacters,
    UnexpectedEndOfHexEscape,
    RecursionLimitExceeded,
};

std::string_view error_code_text(ErrorCode code);

// One reader error. A text source places it; a value source has no positions.
struct Error {
    std::string message;
    std::size_t line = 0;  // 0: not placed
    std::size_t column = 0;

    bool placed() const { return line != 0; }
    // "<message> at line L column C", or the bare message when not placed.
    std::string text() const;
};

// The JSON value that was met where something else was wanted.
struct Found {
    enum class Kind { Null, Bool, Unsigned, Signed, Float, Str, Seq, Map };
    Kind kind = Kind::Null;
    bool boolean = false;
    std::uint64_t unsigned_value = 0;
    std::int64_t signed_value = 0;
    double float_value = 0;
    std::string_view str;

    static Found null() { return {}; }
    static Found of_bool(bool b) {
        Found f;
        f.kind = Kind::Bool;
        f.boolean = b;
        return f;
    }
    static Found of_unsigned(std::uint64_t u) {
        Found f;
        f.kind = Kind::Unsigned;
        f.unsigned_value = u;
        return f;
    }
    static Found of_signed(std::int64_t i) {
        Found f;
        f.kind = Kind::Signed;
        f.signed_value = i;
        return f;
    }
    static Found of_float(double d) {
        Found f;
        f.kind = Kind::Float;
        f.float_value = d;
        return f;
    }
    static Found of_str(std::string_view s) {
        Found f;
        f.kind = Kind::Str;
        f.str = s;
        return f;
    }
    static Found seq() {
        Found f;
        f.kind = Kind::Seq;
        return f;
    }
    static Found map() {
        Found f;
        f.kind = Kind::Map;
        return f;
    }
};

// A string in double quotes with its quotes, backslashes and control characters escapes ("a\"b\n").
std::string debug_quoted(std::string_view text);

// "null", "boolean `true`", "integer `5`", "floating point `1.5`", "string \"x\"", "sequence", "map".
std::string describe(const Found& found);

std::string invalid_type(const Found& found, std::string_view expected);
std::string invalid_value(const Found& found, std::string_view expected);
std::string invalid_length(std::size_t length, std::string_view expected);
std::string missing_field(std::string_view key);
std::string duplicate_field(std::string_view key);
// A forgiving field's value that did not read: "`<key>` taken as <taken>: <message>".
std::string forgiven_field(std::string_view key, std::string_view message, std::string_view taken = "absent");
// An element of a forgiving list that did not read: "`<key>` element <index> left out: <message>".
std::string forgiven_element(std::string_view key, std::size_t index, std::string_view message);
std::string unknown_variant(std::string_view value, std::span<const std::string_view> variants);

}  // namespace qv::json

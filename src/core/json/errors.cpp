/*
 * Builds the wording of JSON read errors. Syntax errors take a fixed text per code from a table,
 * and an Error adds its position to its message when it has one. Type and value errors first put
 * the value that was met into words through describe, which relies on format_double and
 * debug_quoted, and then add what was expected. The other builders set keys, counts or variant
 * names into fixed sentences; none of them keeps state.
 */
#include "core/json/errors.hpp"

#include <array>
#include <cstdio>

#include "core/json/double_format.hpp"

namespace qv::json {

namespace {

// Each row names its code, so the table need not follow the order of the enumeration.
struct CodeText {
    ErrorCode code;
    std::string_view text;
};

// The array takes its size from the rows, so a code added without a row still compiles and reads
// as "unknown error".
constexpr std::array kCodeTexts{
    CodeText{ErrorCode::EofWhileParsingList, "EOF while parsing a list"},
    CodeText{ErrorCode::EofWhileParsingObject, "EOF while parsing an object"},
    CodeText{ErrorCode::EofWhileParsingString, "EOF while parsing a string"},
    CodeText{ErrorCode::EofWhileParsingValue, "EOF while parsing a value"},
    CodeText{ErrorCode::ExpectedColon, "expected `:`"},
    CodeText{ErrorCode::ExpectedListCommaOrEnd, "expected `,` or `]`"},
    CodeText{ErrorCode::ExpectedObjectCommaOrEnd, "expected `,` or `}`"},
    CodeText{ErrorCode::ExpectedSomeIdent, "expected ident"},
    CodeText{ErrorCode::ExpectedSomeValue, "expected value"},
    CodeText{ErrorCode::InvalidEscape, "invalid escape"},
    CodeText{ErrorCode::InvalidNumber, "invalid number"},
    CodeText{ErrorCode::NumberOutOfRange, "number out of range"},
    CodeText{ErrorCode::ControlCharacterWhileParsingString,
             "control character (\\u0000-\\u001F) found while parsing a string"},
    CodeText{ErrorCode::KeyMustBeAString, "key must be a string"},
    CodeText{ErrorCode::LoneLeadingSurrogateInHexEscape, "lone leading surrogate in hex escape"},
    CodeText{ErrorCode::TrailingComma, "trailing comma"},
    CodeText{ErrorCode::TrailingCharacters, "trailing characters"},
    CodeText{ErrorCode::UnexpectedEndOfHexEscape, "unexpected end of hex escape"},
    CodeText{ErrorCode::RecursionLimitExceeded, "recursion limit exceeded"},
};

}  // namespace

std::string debug_quoted(std::string_view s) {
    std::string out = "\"";
    // Unsigned, because a signed char would make bytes from 0x80 up negative and the test below
    // 0x20 would escape them; this way UTF-8 text passes through unchanged.
    for (unsigned char c : s) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\0':
                out += "\\0";
                break;
            default:
                if (c < 0x20 || c == 0x7f) {
                    char buf[12];
                    std::snprintf(buf, sizeof buf, "\\u{%x}", c);
                    out += buf;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    out += '"';
    return out;
}

// The view points at a string literal, so it stays valid after the call.
std::string_view error_code_text(ErrorCode code) {
    for (const auto& entry : kCodeTexts)
        if (entry.code == code) return entry.text;
    return "unknown error";
}

// `taken` says what the field counts as instead of the unread value; the declaration's default is
// "absent".
std::string forgiven_field(std::string_view key, std::string_view message, std::string_view taken) {
    return "`" + std::string(key) + "` taken as " + std::string(taken) + ": " + std::string(message);
}

std::string forgiven_element(std::string_view key, std::size_t index, std::string_view message) {
    return "`" + std::string(key) + "` element " + std::to_string(index) + " left out: " + std::string(message);
}

std::string Error::text() const {
    if (!placed()) return message;
    return message + " at line " + std::to_string(line) + " column " + std::to_string(column);
}

// Reads only the member that belongs to `kind`. For Str that is a view, so the text behind it must
// still be alive here; the returned string is a copy.
std::string describe(const Found& found) {
    switch (found.kind) {
        case Found::Kind::Null:
            return "null";
        case Found::Kind::Bool:
            return found.boolean ? "boolean `true`" : "boolean `false`";
        case Found::Kind::Unsigned:
            return "integer `" + std::to_string(found.unsigned_value) + "`";
        case Found::Kind::Signed:
            return "integer `" + std::to_string(found.signed_value) + "`";
        case Found::Kind::Float:
            return "floating point `" + format_double(found.float_value) + "`";
        case Found::Kind::Str:
            return "string " + debug_quoted(found.str);
        case Found::Kind::Seq:
            return "sequence";
        case Found::Kind::Map:
            return "map";
    }
    // Every listed kind has returned by now; this is left for a value outside the enumeration.
    return "value";
}

// For a value of the wrong kind: take_integer meeting the string "5" for a u8 gives: invalid type:
// string "5", expected u8.
std::string invalid_type(const Found& found, std::string_view expected) {
    return "invalid type: " + describe(found) + ", expected " + std::string(expected);
}

// For the right kind with a value that does not fit: 300 read into a u8 gives "invalid value:
// integer `300`, expected u8".
std::string invalid_value(const Found& found, std::string_view expected) {
    return "invalid value: " + describe(found) + ", expected " + std::string(expected);
}

std::string invalid_length(std::size_t length, std::string_view expected) {
    return "invalid length " + std::to_string(length) + ", expected " + std::string(expected);
}

// The key goes in as it is, without the escaping that describe gives to strings.
std::string missing_field(std::string_view key) {
    return "missing field `" + std::string(key) + "`";
}

std::string duplicate_field(std::string_view key) {
    return "duplicate field `" + std::string(key) + "`";
}

std::string unknown_variant(std::string_view value, std::span<const std::string_view> variants) {
    std::string out = "unknown variant `";
    out.append(value).append("`, expected ");
    if (variants.empty()) return out.append("there are no variants");
    // One variant reads "expected `a`", two read "expected `a` or `b`", and three read "expected
    // one of `a`, `b`, `c`".
    if (variants.size() > 2) out.append("one of ");
    for (std::size_t i = 0; i < variants.size(); ++i) {
        if (i > 0) out.append(variants.size() == 2 ? " or " : ", ");
        out.append("`").append(variants[i]).append("`");
    }
    return out;
}

}  // namespace qv::json

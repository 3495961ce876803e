/*
 * Scans JSON text through a single cursor, index_, and turns it into strings, numbers and skipped
 * or captured values. Scanners that return bool leave the reason for a false in error_, and
 * callers stop there. skip_ws shows the next byte without taking it; strings and literals are then
 * scanned after their first byte has been eaten, numbers from their first byte. For a container
 * the caller runs enter, eats the bracket, asks has_next_key or has_next_element before each item,
 * then calls leave and end_map or end_seq.
 */
#include "core/json/text_reader.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace qv::json {

namespace {

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// Bytes that end the plain run of a string: the quote, the backslash and control characters.
// clang-format off
constexpr bool kStopsString[256] = {
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
    0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1,
};
// clang-format on

// The index of the first 8-byte word from `i` on that may hold a byte stopping a string (a quote, a
// backslash, a control character), checked a word at a time; the byte loop finds which one.
std::size_t skip_plain_words(std::string_view text, std::size_t i) {
    // Multiplying kOnes by a byte value repeats that byte in all eight lanes, so one subtraction
    // or xor tests eight bytes at once. Masking with the complement drops lanes of 0x80 and up, so
    // UTF-8 text does not stop the scan.
    constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
    constexpr std::uint64_t kHighs = 0x8080808080808080ULL;
    for (; i + 8 <= text.size(); i += 8) {
        std::uint64_t word;
        // memcpy reads the word at any alignment. Fewer than eight remaining bytes are left to the
        // caller's byte loop.
        std::memcpy(&word, text.data() + i, 8);
        const std::uint64_t quote = word ^ (kOnes * '"');
        const std::uint64_t backslash = word ^ (kOnes * '\\');
        // A byte below 0x20, or a byte equal to the quote or the backslash (a zero byte after the xor).
        const std::uint64_t stops =
            ((word - kOnes * 0x20) & ~word) | ((quote - kOnes) & ~quote) | ((backslash - kOnes) & ~backslash);
        // A borrow can flag a lane above a real stop as well, so the mask says only that this word
        // holds one, not where. That is why the start of the word is returned.
        if (stops & kHighs) break;
    }
    return i;
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Expects a code point up to 0x10FFFF that is not a surrogate; the escape parser refuses or
// combines those first. For example, 0x20AC takes the three-byte branch and gives E2 82 AC.
void push_utf8(std::uint32_t cp, std::string& out) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Whether a decimal token too large or too small for a double overflows (rather than underflows).
bool overflows(std::string_view token) {
    if (!token.empty() && token[0] == '-') token.remove_prefix(1);
    // Tracks the decimal exponent of the first nonzero digit, so that the value is 0.d... times
    // ten to magnitude plus exponent. 1e400 gives 1 + 400, an overflow; 0.001e-400 gives -2 - 400,
    // an underflow.
    long long magnitude = 0;
    std::size_t i = 0;
    bool seen_nonzero = false;
    for (; i < token.size() && is_digit(token[i]); ++i) {
        if (token[i] != '0') seen_nonzero = true;
        if (seen_nonzero) ++magnitude;
    }
    if (i < token.size() && token[i] == '.') {
        for (++i; i < token.size() && is_digit(token[i]); ++i) {
            // Digits after the first nonzero one add precision but do not change the scale.
            if (seen_nonzero) continue;
            if (token[i] != '0')
                seen_nonzero = true;
            else
                --magnitude;
        }
    }
    long long exponent = 0;
    if (i < token.size() && (token[i] == 'e' || token[i] == 'E')) {
        ++i;
        bool negative = false;
        if (i < token.size() && (token[i] == '+' || token[i] == '-')) negative = token[i++] == '-';
        // Further exponent digits are still consumed but no longer added once the value reaches
        // 100000, so it stays at or below 999999 and cannot overflow.
        for (; i < token.size() && is_digit(token[i]); ++i)
            if (exponent < 100000) exponent = exponent * 10 + (token[i] - '0');
        if (negative) exponent = -exponent;
    }
    return magnitude + exponent > 0;
}

}  // namespace

Found Number::found() const {
    switch (kind) {
        case Kind::Unsigned:
            return Found::of_unsigned(u);
        case Kind::Signed:
            return Found::of_signed(i);
        case Kind::Float:
            return Found::of_float(f);
    }
    return Found::null();
}

// Returns the next byte that is not JSON whitespace and leaves the cursor on it, or nothing at the
// end of the text.
std::optional<char> TextReader::skip_ws() {
    while (index_ < text_.size()) {
        char c = text_[index_];
        if (c != ' ' && c != '\n' && c != '\t' && c != '\r') return c;
        ++index_;
    }
    return std::nullopt;
}

std::optional<char> TextReader::peek() const {
    if (index_ < text_.size()) return text_[index_];
    return std::nullopt;
}

void TextReader::set_error(std::string message, std::size_t at_index, bool placed) {
    error_.message = std::move(message);
    error_.line = 0;
    error_.column = 0;
    if (!placed) return;
    const TextPosition at = positions_.at(at_index);
    error_.line = at.line;
    error_.column = at.column;
}

void TextReader::forgive(std::string message) {
    // The current error is set aside while error_ is borrowed to place and format the note, then
    // put back, so forgiving something does not make the reader look failed. For a captured field
    // the cursor, and so the note, is just past its value.
    Error kept = std::move(error_);
    set_error(std::move(message), index_, true);
    forgiven_.push_back(error_.text());
    error_ = std::move(kept);
}

// Places the error at the cursor, for cases where the offending byte has already been consumed or
// the text has run out.
bool TextReader::fail(ErrorCode code) {
    set_error(std::string(error_code_text(code)), index_, true);
    return false;
}

bool TextReader::fail_peek(ErrorCode code) {
    // The offending byte was only looked at, so one is added to count it, but never past the end
    // of the text. In "[1 x" the cursor is at index 3 and the error gets column 4.
    set_error(std::string(error_code_text(code)), std::min(text_.size(), index_ + 1), true);
    return false;
}

// Leaves the error without a place; the record and container readers give it one later, after
// stepping over the closing bracket.
bool TextReader::fail_custom(std::string message) {
    set_error(std::move(message), 0, false);
    return false;
}

bool TextReader::fail_placed(std::string message) {
    set_error(std::move(message), index_, true);
    return false;
}

void TextReader::place() {
    // An error that already has a place keeps it, so the innermost position wins. The message is
    // moved into a by-value parameter first, so set_error can assign it back to the same field.
    if (failed() && !error_.placed()) set_error(std::move(error_.message), index_, true);
}

// Must be called with the cursor on the value's first byte. A scalar is read in full so that the
// message can say what was found, which means malformed JSON inside it is reported instead of the
// wrong type. A container is named by its bracket alone and not consumed, so its error is placed
// at the bracket.
bool TextReader::fail_invalid_type(std::string_view expected) {
    auto c = peek();
    Found found;
    if (!c) return fail_peek(ErrorCode::ExpectedSomeValue);
    switch (*c) {
        case 'n':
            eat();
            if (!parse_ident("ull")) return false;
            found = Found::null();
            break;
        case 't':
            eat();
            if (!parse_ident("rue")) return false;
            found = Found::of_bool(true);
            break;
        case 'f':
            eat();
            if (!parse_ident("alse")) return false;
            found = Found::of_bool(false);
            break;
        case '"': {
            eat();
            std::string_view s;
            if (!parse_str(s)) return false;
            found = Found::of_str(s);
            break;
        }
        case '[':
            found = Found::seq();
            break;
        case '{':
            found = Found::map();
            break;
        default: {
            if (*c != '-' && !is_digit(*c)) return fail_peek(ErrorCode::ExpectedSomeValue);
            Number n;
            if (!parse_number(n)) return false;
            found = n.found();
        }
    }
    set_error(invalid_type(found, expected), index_, true);
    return false;
}

// Matches the rest of a literal whose first letter the caller has eaten. A wrong byte is consumed
// before failing, so "nux" is reported at column 3. What follows the literal is left for the next
// step to judge.
bool TextReader::parse_ident(std::string_view rest) {
    for (char want : rest) {
        if (index_ >= text_.size()) return fail(ErrorCode::EofWhileParsingValue);
        char got = text_[index_++];
        if (got != want) return fail(ErrorCode::ExpectedSomeIdent);
    }
    return true;
}

bool TextReader::decode_hex_escape(std::uint16_t& out) {
    // The cursor is never past the end here, so the subtraction cannot wrap. It moves to the end
    // first so that the error is placed there.
    if (text_.size() - index_ < 4) {
        index_ = text_.size();
        return fail(ErrorCode::EofWhileParsingString);
    }
    int value = 0;
    bool ok = true;
    for (int k = 0; k < 4; ++k) {
        int h = hex_value(text_[index_ + k]);
        // A bad digit does not stop the loop: all four bytes are consumed before the escape is
        // refused, so the error is placed after the whole group.
        if (h < 0) ok = false;
        value = value * 16 + (h < 0 ? 0 : h);
    }
    index_ += 4;
    if (!ok) return fail(ErrorCode::InvalidEscape);
    out = static_cast<std::uint16_t>(value);
    return true;
}

bool TextReader::parse_unicode_escape(std::string& scratch) {
    std::uint16_t n = 0;
    if (!decode_hex_escape(n)) return false;
    // A trailing surrogate cannot come first, so it is refused before any pairing is tried.
    if (n >= 0xDC00 && n <= 0xDFFF) return fail(ErrorCode::LoneLeadingSurrogateInHexEscape);
    if (n < 0xD800 || n > 0xDBFF) {
        push_utf8(n, scratch);
        return true;
    }
    // A leading surrogate must be followed by an escaped trailing one.
    if (index_ >= text_.size()) return fail(ErrorCode::EofWhileParsingString);
    if (text_[index_] != '\\') {
        // The byte that should have been a backslash is consumed so that the error position counts
        // it; the check for 'u' below does the same.
        ++index_;
        return fail(ErrorCode::UnexpectedEndOfHexEscape);
    }
    ++index_;
    if (index_ >= text_.size()) return fail(ErrorCode::EofWhileParsingString);
    if (text_[index_] != 'u') {
        ++index_;
        return fail(ErrorCode::UnexpectedEndOfHexEscape);
    }
    ++index_;
    std::uint16_t n2 = 0;
    if (!decode_hex_escape(n2)) return false;
    if (n2 < 0xDC00 || n2 > 0xDFFF) return fail(ErrorCode::LoneLeadingSurrogateInHexEscape);
    // Each surrogate carries ten bits, and the pair counts from 0x10000. For D83D DE00, 0x3D
    // shifted by ten is 0xF400, or 0x200 is 0xF600, and the sum is 0x1F600.
    std::uint32_t cp = ((static_cast<std::uint32_t>(n - 0xD800) << 10) | (n2 - 0xDC00)) + 0x10000;
    push_utf8(cp, scratch);
    return true;
}

// Starts just after the backslash and appends the decoded character to scratch; an unknown escape
// letter is consumed before it is refused.
bool TextReader::parse_escape(std::string& scratch) {
    if (index_ >= text_.size()) return fail(ErrorCode::EofWhileParsingString);
    char c = text_[index_++];
    switch (c) {
        case '"':
            scratch += '"';
            break;
        case '\\':
            scratch += '\\';
            break;
        case '/':
            scratch += '/';
            break;
        case 'b':
            scratch += '\b';
            break;
        case 'f':
            scratch += '\f';
            break;
        case 'n':
            scratch += '\n';
            break;
        case 'r':
            scratch += '\r';
            break;
        case 't':
            scratch += '\t';
            break;
        case 'u':
            return parse_unicode_escape(scratch);
        default:
            return fail(ErrorCode::InvalidEscape);
    }
    return true;
}

// Starts just after the opening quote and consumes the closing one. Without escapes the result is
// a view into the text itself; with one it is a view into scratch_, which the next string holding
// an escape overwrites. A caller that needs the string beyond that must copy it first.
bool TextReader::parse_str(std::string_view& out) {
    const std::size_t start = index_;
    bool copied = false;
    for (;;) {
        const std::size_t run = index_;
        const std::size_t n = text_.size();
        // Skips whole words without a stop, then goes byte by byte to the exact one.
        index_ = skip_plain_words(text_, index_);
        while (index_ < n && !kStopsString[static_cast<unsigned char>(text_[index_])])
            ++index_;
        if (index_ == n) return fail(ErrorCode::EofWhileParsingString);
        char c = text_[index_];
        if (c == '"') {
            if (!copied) {
                out = text_.substr(start, index_ - start);
            } else {
                scratch_.append(text_.data() + run, index_ - run);
                out = scratch_;
            }
            ++index_;
            return true;
        }
        if (c == '\\') {
            // The first escape switches to copying. At that point run still equals start, so the
            // append below also brings over everything before the escape: for ab\ncd it copies ab,
            // then the newline is added, and cd follows at the closing quote.
            if (!copied) {
                scratch_.clear();
                copied = true;
            }
            scratch_.append(text_.data() + run, index_ - run);
            ++index_;
            if (!parse_escape(scratch_)) return false;
            continue;
        }
        ++index_;
        return fail(ErrorCode::ControlCharacterWhileParsingString);
    }
}

// Converts the token from start to the cursor, whose grammar has already been checked. The sign is
// taken off and applied again at the end, so "-0" gives negative zero.
bool TextReader::finish_float(bool positive, std::size_t start, Number& out) {
    out.kind = Number::Kind::Float;
    out.text = text_.substr(start, index_ - start);
    std::string_view digits = out.text;
    if (!positive) digits.remove_prefix(1);
    double value = 0;
    auto res = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // from_chars gives the same code for too large and too small and leaves value untouched, so
    // the token itself must tell them apart: 1e400 is refused, 1e-400 reads as 0.
    if (res.ec == std::errc::result_out_of_range) {
        if (overflows(digits)) return fail(ErrorCode::NumberOutOfRange);
        value = 0;
    }
    if (std::isinf(value)) return fail(ErrorCode::NumberOutOfRange);
    out.f = positive ? value : -value;
    return true;
}

// After the integer digits: a fraction and an exponent, each checked as the grammar wants.
bool TextReader::scan_fraction_and_exponent(bool& is_float) {
    is_float = false;
    if (index_ < text_.size() && text_[index_] == '.') {
        is_float = true;
        ++index_;
        bool any = false;
        while (index_ < text_.size() && is_digit(text_[index_])) {
            ++index_;
            any = true;
        }
        if (!any) {
            // At least one digit must follow the point. The byte in its place has not been
            // consumed, so fail_peek counts it; the exponent below consumes its byte first and
            // uses fail, which comes to the same position.
            if (index_ < text_.size()) return fail_peek(ErrorCode::InvalidNumber);
            return fail_peek(ErrorCode::EofWhileParsingValue);
        }
    }
    if (index_ < text_.size() && (text_[index_] == 'e' || text_[index_] == 'E')) {
        is_float = true;
        ++index_;
        if (index_ < text_.size() && (text_[index_] == '+' || text_[index_] == '-')) ++index_;
        if (index_ >= text_.size()) return fail(ErrorCode::EofWhileParsingValue);
        if (!is_digit(text_[index_++])) return fail(ErrorCode::InvalidNumber);
        while (index_ < text_.size() && is_digit(text_[index_]))
            ++index_;
    }
    return true;
}

// Expects the cursor past any minus sign, with start still on it, so that the token text includes
// the sign.
bool TextReader::parse_integer(bool positive, Number& out, std::size_t start) {
    if (index_ >= text_.size()) return fail(ErrorCode::EofWhileParsingValue);
    char first = text_[index_++];
    std::uint64_t significand = 0;
    bool too_long = false;
    if (first == '0') {
        // A zero may not be followed by another digit, so "01" is refused while "0", "0.5" and
        // "0e1" go on.
        if (index_ < text_.size() && is_digit(text_[index_])) return fail_peek(ErrorCode::InvalidNumber);
    } else if (first >= '1' && first <= '9') {
        significand = static_cast<std::uint64_t>(first - '0');
        while (index_ < text_.size() && is_digit(text_[index_])) {
            auto digit = static_cast<std::uint64_t>(text_[index_] - '0');
            if (!too_long) {
                // Tests before multiplying, so the sum cannot wrap. With 1844674407370955161 read
                // so far, a 5 gives exactly the largest 64-bit value, while a 6 sets too_long.
                if (significand > (std::numeric_limits<std::uint64_t>::max() - digit) / 10)
                    too_long = true;
                else
                    significand = significand * 10 + digit;
            }
            // Digits are still consumed after too_long is set, because the floating-point
            // conversion needs the whole token.
            ++index_;
        }
    } else {
        return fail(ErrorCode::InvalidNumber);
    }
    bool is_float = false;
    if (!scan_fraction_and_exponent(is_float)) return false;
    if (is_float || too_long) return finish_float(positive, start, out);

    out.text = text_.substr(start, index_ - start);
    if (positive) {
        out.kind = Number::Kind::Unsigned;
        out.u = significand;
        return true;
    }
    // "-0" and negatives beyond 64 signed bits read as floating point.
    constexpr std::uint64_t kMinMagnitude = std::uint64_t{1} << 63;
    if (significand == 0 || significand > kMinMagnitude) return finish_float(false, start, out);
    out.kind = Number::Kind::Signed;
    // The magnitude 2^63 has no positive int64 counterpart, so it cannot be cast and negated like
    // the others. -9223372036854775808 is therefore still Signed, and one below it becomes Float.
    out.i = significand == kMinMagnitude ? std::numeric_limits<std::int64_t>::min()
                                         : -static_cast<std::int64_t>(significand);
    return true;
}

bool TextReader::parse_number(Number& out) {
    const std::size_t start = index_;
    bool positive = true;
    if (index_ < text_.size() && text_[index_] == '-') {
        positive = false;
        ++index_;
    }
    return parse_integer(positive, out, start);
}

// Skipping takes exactly what reading takes: strings and numbers go through the readers' own scanners
// (a lone surrogate escape or a number beyond the double range is refused here too), so a value that is
// skipped or captured here can always be read.
bool TextReader::ignore_value() {
    // Nesting is kept in this string rather than by recursion, so deep input does not grow the
    // call stack; enter still applies the depth limit.
    std::string open;  // the containers we are inside, innermost last
    for (;;) {
        auto c = skip_ws();
        if (!c) return fail_peek(ErrorCode::EofWhileParsingValue);
        bool opened = false;
        switch (*c) {
            case 'n':
                eat();
                if (!parse_ident("ull")) return false;
                break;
            case 't':
                eat();
                if (!parse_ident("rue")) return false;
                break;
            case 'f':
                eat();
                if (!parse_ident("alse")) return false;
                break;
            case '"': {
                eat();
                std::string_view s;
                if (!parse_str(s)) return false;
                break;
            }
            case '[':
            case '{':
                if (!enter()) return false;
                eat();
                open += *c;
                opened = true;
                break;
            default: {
                if (*c != '-' && !is_digit(*c)) return fail_peek(ErrorCode::ExpectedSomeValue);
                Number n;
                if (!parse_number(n)) return false;
            }
        }

        // Close every container that ends here, then step to the next element or member.
        bool accept_comma = !opened;
        if (open.empty()) return true;
        // For {"a":[1]} the first pass opens the object and reads the key, the second opens the
        // list, and the third reads 1 and then closes both containers here.
        for (;;) {
            char frame = open.back();
            auto p = skip_ws();
            if (!p) {
                return fail_peek(frame == '[' ? ErrorCode::EofWhileParsingList : ErrorCode::EofWhileParsingObject);
            }
            // A comma counts only after a finished value. In "[,1]" it falls through to the top of
            // the outer loop and is refused there as a missing value.
            if (*p == ',' && accept_comma) {
                eat();
                break;
            }
            if ((*p == ']' && frame == '[') || (*p == '}' && frame == '{')) {
                eat();
                leave();
                open.pop_back();
                if (open.empty()) return true;
                // The closed container is itself a finished value of the one around it, so a comma
                // may follow.
                accept_comma = true;
                continue;
            }
            if (accept_comma) {
                return fail_peek(frame == '[' ? ErrorCode::ExpectedListCommaOrEnd
                                              : ErrorCode::ExpectedObjectCommaOrEnd);
            }
            // Reached only right after an opening bracket with something other than its closing
            // one next, so the first element or key follows without a comma.
            break;
        }
        if (open.back() == '{') {
            auto k = skip_ws();
            if (!k) return fail_peek(ErrorCode::EofWhileParsingObject);
            if (*k != '"') return fail_peek(ErrorCode::KeyMustBeAString);
            eat();
            std::string_view key;
            if (!parse_str(key)) return false;
            if (!parse_colon()) return false;
        }
    }
}

// Leading whitespace is skipped before start is taken, so the view begins on the value's first
// byte and ends on its last. It points into the text, not into scratch_, so later string reads do
// not disturb it.
bool TextReader::capture_value(std::string_view& out) {
    skip_ws();
    const std::size_t start = index_;
    if (!ignore_value()) return false;
    out = text_.substr(start, index_ - start);
    return true;
}

bool TextReader::enter() {
    // The count drops before the test, so with 3 remaining two containers may nest and the third
    // is refused. Callers run this before eating the bracket, which fail_peek then counts.
    if (--remaining_depth_ == 0) return fail_peek(ErrorCode::RecursionLimitExceeded);
    return true;
}

// The caller starts first as true and passes the same variable each time; it is what lets the
// first key come without a comma. When has is true the cursor is on the key's opening quote, which
// the caller eats before parse_str. A closing brace is left for end_map.
bool TextReader::has_next_key(bool& first, bool& has) {
    auto c = skip_ws();
    if (!c) return fail_peek(ErrorCode::EofWhileParsingObject);
    if (*c == '}') {
        has = false;
        return true;
    }
    if (first) {
        first = false;
        if (*c != '"') return fail_peek(ErrorCode::KeyMustBeAString);
        has = true;
        return true;
    }
    if (*c != ',') return fail_peek(ErrorCode::ExpectedObjectCommaOrEnd);
    eat();
    c = skip_ws();
    if (!c) return fail_peek(ErrorCode::EofWhileParsingValue);
    if (*c == '}') return fail_peek(ErrorCode::TrailingComma);
    if (*c != '"') return fail_peek(ErrorCode::KeyMustBeAString);
    has = true;
    return true;
}

bool TextReader::parse_colon() {
    auto c = skip_ws();
    if (!c) return fail_peek(ErrorCode::EofWhileParsingObject);
    if (*c != ':') return fail_peek(ErrorCode::ExpectedColon);
    eat();
    return true;
}

// Takes the closing brace that has_next_key left in place. After a failed record or map it is also
// called just to move the cursor, and its own error is then replaced by the saved one.
bool TextReader::end_map() {
    auto c = skip_ws();
    if (!c) return fail_peek(ErrorCode::EofWhileParsingObject);
    if (*c == '}') {
        eat();
        return true;
    }
    if (*c == ',') return fail_peek(ErrorCode::TrailingComma);
    return fail_peek(ErrorCode::TrailingCharacters);
}

// Follows the same protocol as has_next_key, but accepts whatever byte starts the element and
// leaves it to the element's reader to judge.
bool TextReader::has_next_element(bool& first, bool& has) {
    auto c = skip_ws();
    if (!c) return fail_peek(ErrorCode::EofWhileParsingList);
    if (*c == ']') {
        has = false;
        return true;
    }
    if (first) {
        first = false;
        has = true;
        return true;
    }
    if (*c != ',') return fail_peek(ErrorCode::ExpectedListCommaOrEnd);
    eat();
    c = skip_ws();
    if (!c) return fail_peek(ErrorCode::EofWhileParsingValue);
    if (*c == ']') return fail_peek(ErrorCode::TrailingComma);
    has = true;
    return true;
}

bool TextReader::end_seq() {
    auto c = skip_ws();
    if (!c) return fail_peek(ErrorCode::EofWhileParsingList);
    if (*c == ']') {
        eat();
        return true;
    }
    // A record read from a list stops after its last field without asking for more, so surplus
    // elements turn up here: for one field, "[1,2]" ends as trailing characters and "[1,]" as a
    // trailing comma.
    if (*c == ',') {
        eat();
        auto next = skip_ws();
        if (next && *next == ']') return fail_peek(ErrorCode::TrailingComma);
    }
    return fail_peek(ErrorCode::TrailingCharacters);
}

bool TextReader::end() {
    // Tests whether a byte was found, not its value, so even a zero byte after the document is
    // refused.
    if (skip_ws()) return fail_peek(ErrorCode::TrailingCharacters);
    return true;
}

}  // namespace qv::json

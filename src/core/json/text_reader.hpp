// core/json/text_reader.hpp — the strict pull reader over JSON text. It keeps number tokens exact,
// limits nesting to 128 levels, and places every error "at line L column C" (columns count bytes).
// The record layer (record_text.hpp) drives it; it can also skip or capture whole values.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/json/errors.hpp"
#include "core/json/text_position.hpp"

namespace qv::json {

inline constexpr int kMaxDepth = 128;

// One number token: its exact text and what it reads as.
struct Number {
    enum class Kind { Unsigned, Signed, Float };
    Kind kind = Kind::Unsigned;
    std::uint64_t u = 0;
    std::int64_t i = 0;
    double f = 0;
    std::string_view text;

    Found found() const;
};

class TextReader {
public:
    explicit TextReader(std::string_view text) : text_(text), positions_(text) {}

    // Skips white space; the next byte, or nothing at the end.
    std::optional<char> skip_ws();
    std::optional<char> peek() const;
    void eat() { ++index_; }
    std::size_t index() const { return index_; }
    std::string_view text() const { return text_; }

    // Failures record the error and return false, so callers can write `return fail(...)`.
    // `fail` places the error at the last byte read, `fail_peek` at the byte looked at.
    bool fail(ErrorCode code);
    bool fail_peek(ErrorCode code);
    // A record-level error, placed later by `place` where the value it belongs to ends.
    bool fail_custom(std::string message);
    // Places a not-yet-placed error at the current position.
    void place();
    // A record-level error placed at once, where the value it belongs to ended.
    bool fail_placed(std::string message);
    // Puts back an earlier error after a clean-up step that may have failed on its own.
    void restore(Error error) { error_ = std::move(error); }
    bool failed() const { return !error_.message.empty(); }
    // A value a forgiving field did not take: its note, placed where the reader stands (after the value).
    void forgive(std::string message);
    const std::vector<std::string>& forgiven() const { return forgiven_; }
    // The notes, handed over: the reader keeps none.
    std::vector<std::string> take_forgiven() { return std::move(forgiven_); }
    const Error& error() const { return error_; }

    // Reads the value at the cursor to say what was found where `expected` was wanted.
    bool fail_invalid_type(std::string_view expected);

    // After an opening quote: reads the string. The view points into the text or into scratch
    // storage that the next string read reuses.
    bool parse_str(std::string_view& out);
    // After the first byte of true/false/null: the remaining bytes.
    bool parse_ident(std::string_view rest);
    // At '-' or a digit: one number.
    bool parse_number(Number& out);
    // Skips one whole value, checking it is well formed.
    bool ignore_value();
    // Skips one whole value and gives its exact text.
    bool capture_value(std::string_view& out);

    // Nesting guard around every array and object.
    bool enter();
    void leave() { ++remaining_depth_; }

    // Object and array punctuation, as a record reader walks them.
    bool has_next_key(bool& first, bool& has);
    bool parse_colon();
    bool end_map();
    bool has_next_element(bool& first, bool& has);
    bool end_seq();
    // Only white space may follow the document.
    bool end();

private:
    void set_error(std::string message, std::size_t at_index, bool placed);
    bool parse_escape(std::string& scratch);
    bool parse_unicode_escape(std::string& scratch);
    bool decode_hex_escape(std::uint16_t& out);
    bool parse_integer(bool positive, Number& out, std::size_t start);
    bool finish_float(bool positive, std::size_t start, Number& out);
    bool scan_fraction_and_exponent(bool& is_float);

    std::string_view text_;
    std::size_t index_ = 0;
    int remaining_depth_ = kMaxDepth + 1;
    std::string scratch_;
    Error error_;
    std::vector<std::string> forgiven_;  // placed notes, "<message> at line L column C"
    TextPositions positions_;            // where errors and notes are placed, lines counted once
};

}  // namespace qv::json

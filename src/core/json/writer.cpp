/*
 * Builds JSON text front to back in one string. Keys and values alike go through before_value,
 * which works out the comma and line break from a stack with one flag per open container. A key
 * leaves after_key_ set, so the value behind it adds neither. Calls must nest properly, with a key
 * before each value in an object, since nothing here checks the order.
 */
#include "core/json/writer.hpp"

#include <charconv>
#include <cmath>

#include "core/json/double_format.hpp"

namespace qv::json {

namespace {

// 0: written as it is; other values: the letter after the backslash ('u' for \u00xx).
// clang-format off
constexpr char kEscape[256] = {
    'u', 'u', 'u', 'u', 'u', 'u', 'u', 'u', 'b', 't', 'n', 'u', 'f', 'r', 'u', 'u',
    'u', 'u', 'u', 'u', 'u', 'u', 'u', 'u', 'u', 'u', 'u', 'u', 'u', 'u', 'u', 'u',
    0,   0,   '"', 0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,
    0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,
    0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,
    0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   '\\',
};
// clang-format on

}  // namespace

void append_escaped(std::string& out, std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    // The size first, then one write into place: long texts with many quotes (JSON inside JSON) pay no
    // growth check per escape.
    std::size_t escaped = text.size() + 2;
    // A 'u' escape turns one byte into six, the others into two. For the three bytes a, quote,
    // 0x01 this gives 5 + 1 + 5 = 11.
    for (const char c : text)
        if (const char esc = kEscape[static_cast<unsigned char>(c)]; esc != 0) escaped += esc == 'u' ? 5 : 1;
    if (escaped == text.size() + 2) {  // nothing to escape, as with most texts
        out += '"';
        out += text;
        out += '"';
        return;
    }
    // `text` must not view into `out`, as the resize can move that buffer.
    const std::size_t start = out.size();
    out.resize(start + escaped);
    char* at = out.data() + start;
    *at++ = '"';
    for (const char c : text) {
        // Without the cast, bytes from 0x80 up would be negative indexes where char is signed.
        // Their entries are zero, so UTF-8 passes unchanged.
        const char esc = kEscape[static_cast<unsigned char>(c)];
        if (esc == 0) {
            *at++ = c;
            continue;
        }
        *at++ = '\\';
        *at++ = esc;
        if (esc == 'u') {
            const auto code = static_cast<unsigned char>(c);
            *at++ = '0';
            *at++ = '0';
            *at++ = kHex[code >> 4];
            *at++ = kHex[code & 0xF];
        }
    }
    *at = '"';
}

void Writer::newline_indent() {
    out_ += '\n';
    out_.append(has_member_.size() * 2, ' ');
}

void Writer::before_value() {
    if (after_key_) {
        after_key_ = false;
        return;
    }
    if (has_member_.empty()) return;  // the document's root value
    // For 1 then 2 in an array, the first finds the flag false and sets it, the second adds the
    // comma.
    if (has_member_.back()) out_ += ',';
    has_member_.back() = true;
    if (layout_ == Layout::Pretty) newline_indent();
}

void Writer::open(char bracket) {
    before_value();
    out_ += bracket;
    has_member_.push_back(false);
}

void Writer::close(char bracket) {
    const bool had = has_member_.back();
    // Popped before the indent, so the bracket lines up with the parent's members; an empty
    // container closes on the same line.
    has_member_.pop_back();
    if (had && layout_ == Layout::Pretty) newline_indent();
    out_ += bracket;
}

void Writer::begin_object() {
    open('{');
}
void Writer::end_object() {
    close('}');
}
void Writer::begin_array() {
    open('[');
}
void Writer::end_array() {
    close(']');
}

void Writer::key(std::string_view name) {
    before_value();
    append_escaped(out_, name);
    out_ += layout_ == Layout::Pretty ? ": " : ":";
    after_key_ = true;
}

void Writer::raw_key(std::string_view quoted) {
    before_value();
    out_ += quoted;
    out_ += layout_ == Layout::Pretty ? ": " : ":";
    after_key_ = true;
}

void Writer::string(std::string_view text) {
    before_value();
    append_escaped(out_, text);
}

void Writer::boolean(bool value) {
    before_value();
    out_ += value ? "true" : "false";
}

void Writer::null() {
    before_value();
    out_ += "null";
}

void Writer::unsigned_integer(std::uint64_t value) {
    before_value();
    // The longest value has 20 digits, so to_chars always has room.
    char buf[24];
    auto res = std::to_chars(buf, buf + sizeof buf, value);
    out_.append(buf, res.ptr);
}

void Writer::signed_integer(std::int64_t value) {
    before_value();
    char buf[24];
    auto res = std::to_chars(buf, buf + sizeof buf, value);
    out_.append(buf, res.ptr);
}

void Writer::floating(double value) {
    // Tested first because null() calls before_value itself; a second call could add an extra
    // comma.
    if (!std::isfinite(value)) return null();
    before_value();
    out_ += format_double(value);
}

void Writer::raw(std::string_view json) {
    before_value();
    out_ += json;
}

}  // namespace qv::json

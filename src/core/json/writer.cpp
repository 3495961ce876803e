#include "core/json/writer.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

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

// The size each byte adds when escaped: 1 for \" \\ and the short control escapes, 5 for \u00xx.
constexpr auto kExtra = [] {
    std::array<std::uint8_t, 256> extra{};
    for (std::size_t c = 0; c < extra.size(); ++c)
        if (kEscape[c] != 0) extra[c] = kEscape[c] == 'u' ? 5 : 1;
    return extra;
}();

// Eight bytes at a time: whether any of them needs an escape (below 0x20, '"' or '\\'). Most text has
// none, so whole words are counted or copied at once.
constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
constexpr std::uint64_t kHighs = 0x8080808080808080ULL;

std::uint64_t word_at(const char* at) {
    std::uint64_t word;
    std::memcpy(&word, at, sizeof word);
    return word;
}

bool needs_escape(std::uint64_t word) {
    const auto below = [](std::uint64_t w, std::uint64_t n) { return (w - kOnes * n) & ~w & kHighs; };
    return (below(word, 0x20) | below(word ^ (kOnes * '"'), 1) | below(word ^ (kOnes * '\\'), 1)) != 0;
}

char* write_escaped_byte(char* at, char c) {
    static constexpr char kHex[] = "0123456789abcdef";
    const char esc = kEscape[static_cast<unsigned char>(c)];
    if (esc == 0) {
        *at++ = c;
        return at;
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
    return at;
}

}  // namespace

std::size_t escaped_size(std::string_view text) {
    std::size_t size = text.size() + 2;
    const char* at = text.data();
    const char* const end = at + text.size();
    for (; end - at >= 8; at += 8)
        if (needs_escape(word_at(at)))
            for (int k = 0; k < 8; ++k)
                size += kExtra[static_cast<unsigned char>(at[k])];
    for (; at < end; ++at)
        size += kExtra[static_cast<unsigned char>(*at)];
    return size;
}

void append_escaped(std::string& out, std::string_view text) {
    append_escaped(out, text, escaped_size(text));
}

void append_escaped(std::string& out, std::string_view text, std::size_t size) {
    // The size first, then one write into place: long texts with many quotes (JSON inside JSON) pay no
    // growth check per escape.
    const std::size_t start = out.size();
    out.resize(start + size);
    char* to = out.data() + start;
    *to++ = '"';
    const char* at = text.data();
    const char* const end = at + text.size();
    for (; end - at >= 8; at += 8) {
        if (!needs_escape(word_at(at))) {
            std::memcpy(to, at, 8);
            to += 8;
            continue;
        }
        for (int k = 0; k < 8; ++k)
            to = write_escaped_byte(to, at[k]);
    }
    for (; at < end; ++at)
        to = write_escaped_byte(to, *at);
    *to = '"';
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
    if (!std::isfinite(value)) return null();
    before_value();
    out_ += format_double(value);
}

void Writer::raw(std::string_view json) {
    before_value();
    out_ += json;
}

}  // namespace qv::json

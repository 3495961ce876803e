// core/json/writer.hpp — the JSON writer: exact escapes (lower-case \u00xx for other control characters,
// everything else unescaped), the two-space pretty layout with no trailing newline, and the compact one.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qv::json {

enum class Layout { Pretty, Compact };

class Writer {
public:
    explicit Writer(Layout layout = Layout::Compact) : layout_(layout) {}

    void begin_object();
    void end_object();
    void begin_array();
    void end_array();
    void key(std::string_view name);
    // A key already written as a JSON string, quotes and escapes included.
    void raw_key(std::string_view quoted);

    void string(std::string_view text);
    void boolean(bool value);
    void null();
    void unsigned_integer(std::uint64_t value);
    void signed_integer(std::int64_t value);
    // Shortest round-trip text; a non-finite value is written as null.
    void floating(double value);
    // Already-valid JSON text, written as one value (compact text stays as it is).
    void raw(std::string_view json);

    const std::string& text() const { return out_; }
    std::string take() { return std::move(out_); }
    void reserve(std::size_t n) { out_.reserve(n); }

private:
    void before_value();
    void open(char bracket);
    void close(char bracket);
    void newline_indent();

    Layout layout_;
    std::string out_;
    // One entry per open container: whether it has a member yet.
    std::vector<bool> has_member_;
    bool after_key_ = false;
};

// The size of `text` written as a quoted JSON string, quotes included.
std::size_t escaped_size(std::string_view text);
// Appends `text` as a quoted JSON string.
void append_escaped(std::string& out, std::string_view text);
// The same, for a caller that has counted `size` = escaped_size(text) already (to reserve for it).
void append_escaped(std::string& out, std::string_view text, std::size_t size);

}  // namespace qv::json

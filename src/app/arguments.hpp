// app/arguments.hpp — the argument kinds of the command channel and their one reader each. A command
// row lists its arguments; the dispatcher decodes them in that order and the first failure answers the
// call with "invalid args `<key>` for command `<command>`: <detail>".
#pragma once
#include <any>
#include <boost/json/value.hpp>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/record_value.hpp"

namespace qv::app {

// Decodes one argument's value into `out`; false with the reader's message in `r`.
using ArgDecoder = bool (*)(json::ValueReader& r, const boost::json::value& v, std::any& out);

struct ArgSpec {
    std::string_view key;
    bool optional;  // a missing key (or, for optional kinds, null) gives "absent" instead of an error
    ArgDecoder decode;
};

template <class T>
bool decode_as(json::ValueReader& r, const boost::json::value& v, std::any& out) {
    T value{};
    if (!read_value(r, v, value)) return false;
    out = std::move(value);
    return true;
}

// The kinds of the channel.
namespace arg {
constexpr ArgSpec text(std::string_view key) {
    return {key, false, &decode_as<std::string>};
}
constexpr ArgSpec optional_text(std::string_view key) {
    return {key, true, &decode_as<std::optional<std::string>>};
}
constexpr ArgSpec boolean(std::string_view key) {
    return {key, false, &decode_as<bool>};
}
constexpr ArgSpec u16(std::string_view key) {
    return {key, false, &decode_as<std::uint16_t>};
}
constexpr ArgSpec u64(std::string_view key) {
    return {key, false, &decode_as<std::uint64_t>};
}
constexpr ArgSpec optional_u64(std::string_view key) {
    return {key, true, &decode_as<std::optional<std::uint64_t>>};
}
constexpr ArgSpec optional_i64(std::string_view key) {
    return {key, true, &decode_as<std::optional<std::int64_t>>};
}
constexpr ArgSpec texts(std::string_view key) {
    return {key, false, &decode_as<std::vector<std::string>>};
}
// A record read by its own rules (an object, or an array of its fields).
template <class T>
constexpr ArgSpec record(std::string_view key) {
    return {key, false, &decode_as<T>};
}
}  // namespace arg

// The decoded arguments of one call, in row order.
class Args {
public:
    explicit Args(std::vector<std::any> values) : values_(std::move(values)) {}
    template <class T>
    T& at(std::size_t index) {
        return std::any_cast<T&>(values_.at(index));
    }

private:
    std::vector<std::any> values_;
};

namespace text {
// "invalid args `<key>` for command `<command>`: <detail>"
std::string invalid_args(std::string_view command, std::string_view key, std::string_view detail);
std::string missing_key(std::string_view command, std::string_view key);
std::string bytes_payload(std::string_view command, std::string_view key);
}  // namespace text

// Reads one argument from the call's payload (none: a raw-bytes payload). The value, or the error text.
std::expected<std::any, std::string> read_argument(std::string_view command, const ArgSpec& spec,
                                                   const std::optional<boost::json::value>& payload);

}  // namespace qv::app

// app/arguments.hpp — the argument kinds of the command channel and their one reader. A command row
// lists its arguments; each kind carries the type it decodes to, and the first argument that fails
// answers the call with "invalid args `<key>` for command `<command>`: <detail>".
#pragma once
#include <boost/json/value.hpp>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "core/fs/path_text.hpp"
#include "core/json/record_value.hpp"

namespace qv::app {

// The call's payload: the argument object, or none when the page sent raw bytes.
using Payload = std::optional<boost::json::value>;

// What the table shows of one argument.
struct ArgSpec {
    std::string_view key;
    bool optional;              // a missing key (or, for optional kinds, null) gives "absent" instead of an error
    bool carries_path = false;  // the text is a path in the page's carried form (core/fs/path_text.hpp)
};

// One argument of a row: its key, and the type its value decodes to.
template <class T>
struct Arg : ArgSpec {
    using Value = T;
};

// The kinds of the channel.
namespace arg {
constexpr Arg<std::string> text(std::string_view key) {
    return {{key, false}};
}
constexpr Arg<std::optional<std::string>> optional_text(std::string_view key) {
    return {{key, true}};
}
constexpr Arg<bool> boolean(std::string_view key) {
    return {{key, false}};
}
constexpr Arg<std::uint16_t> u16(std::string_view key) {
    return {{key, false}};
}
constexpr Arg<std::uint64_t> u64(std::string_view key) {
    return {{key, false}};
}
constexpr Arg<std::optional<std::uint64_t>> optional_u64(std::string_view key) {
    return {{key, true}};
}
constexpr Arg<std::optional<std::int64_t>> optional_i64(std::string_view key) {
    return {{key, true}};
}
constexpr Arg<std::vector<std::string>> texts(std::string_view key) {
    return {{key, false}};
}
// A path the page got from the back end (or built from one): the function gets the path's own bytes.
constexpr Arg<std::string> path(std::string_view key) {
    return {{key, false, true}};
}
constexpr Arg<std::vector<std::string>> paths(std::string_view key) {
    return {{key, false, true}};
}
// A record read by its own rules (an object, or an array of its fields).
template <class T>
constexpr Arg<T> record(std::string_view key) {
    return {{key, false}};
}
}  // namespace arg

namespace text {
// "invalid args `<key>` for command `<command>`: <detail>"
std::string invalid_args(std::string_view command, std::string_view key, std::string_view detail);
std::string missing_key(std::string_view command, std::string_view key);
std::string bytes_payload(std::string_view command, std::string_view key);
}  // namespace text

// Turns carried paths into their bytes in place; false when one is not a carried form.
bool take_path_bytes(std::string& path);
bool take_path_bytes(std::vector<std::string>& paths);

// The argument's JSON value in the payload (null for an absent optional one), or the error text.
std::expected<const boost::json::value*, std::string> find_argument(std::string_view command, const ArgSpec& spec,
                                                                    const Payload& payload);

// Reads one argument of type T from the call's payload: the value, or the error text.
template <class T>
std::expected<T, std::string> read_argument(std::string_view command, const ArgSpec& spec, const Payload& payload) {
    auto value = find_argument(command, spec, payload);
    if (!value) return std::unexpected(std::move(value.error()));
    json::ValueReader reader;
    T out{};
    if (!read_value(reader, **value, out))
        return std::unexpected(text::invalid_args(command, spec.key, reader.error()));
    if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, std::vector<std::string>>) {
        if (spec.carries_path && !take_path_bytes(out))
            return std::unexpected(text::invalid_args(command, spec.key, fsio::text::kNotACarriedPath));
    }
    return out;
}

}  // namespace qv::app

// core/json/record.hpp — record descriptors: a record lists its JSON keys in declared order, each bound
// to a member and marked required, defaulted, forgiving or optional. One table drives reading from text, reading
// from a Boost.JSON value and writing. A record type opts in with two static members:
//
//   static constexpr std::string_view json_name = "ShellLayout";
//   static constexpr auto json_fields() {
//       return std::tuple{json::defaulted("panelWidth", &ShellLayout::panel_width), ...};
//   }
#pragma once
#include <array>
#include <concepts>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include "core/json/errors.hpp"

namespace qv::json {

enum class Presence {
    Required,   // an absent key fails the read, in both forms
    Defaulted,  // an absent key or array element keeps the member's default
    // As Defaulted; read from text, a value that does not read as the member (a wrong type, at any depth)
    // keeps the default too (or the field's fallback), and the reader notes it; in a list, only the
    // elements that do not read are left out. Malformed JSON still fails. Command arguments read it as
    // Defaulted.
    Forgiving,
    OptionalInMap,  // an optional member: absent from an object reads as none; an array must hold it
};

template <class R, class M>
struct Field {
    std::string_view key;
    M R::*member;
    Presence presence;
};

template <class R, class M>
constexpr Field<R, M> required(std::string_view key, M R::*member) {
    return {key, member, Presence::Required};
}
template <class R, class M>
constexpr Field<R, M> defaulted(std::string_view key, M R::*member) {
    return {key, member, Presence::Defaulted};
}
template <class R, class M>
constexpr Field<R, M> forgiving(std::string_view key, M R::*member) {
    return {key, member, Presence::Forgiving};
}
// A forgiving field whose value, when it does not read, is taken as `fallback` (an absent key still
// keeps the default): where the default is the side that loses something.
template <class R, class M>
struct FallbackField : Field<R, M> {
    M fallback;
};
template <class R>
constexpr FallbackField<R, bool> forgiving_as(std::string_view key, bool R::*member, bool fallback) {
    return {{key, member, Presence::Forgiving}, fallback};
}
template <class R, class M>
constexpr Field<R, std::optional<M>> optional(std::string_view key, std::optional<M> R::*member) {
    return {key, member, Presence::OptionalInMap};
}

template <class T>
concept Described = requires {
    { T::json_name } -> std::convertible_to<std::string_view>;
    T::json_fields();
};

template <class T>
inline constexpr std::size_t field_count = std::tuple_size_v<decltype(T::json_fields())>;

template <class T>
constexpr std::array<std::string_view, field_count<T>> field_keys() {
    return std::apply([](const auto&... f) { return std::array<std::string_view, sizeof...(f)>{f.key...}; },
                      T::json_fields());
}

template <class T>
constexpr std::array<Presence, field_count<T>> field_presence() {
    return std::apply([](const auto&... f) { return std::array<Presence, sizeof...(f)>{f.presence...}; },
                      T::json_fields());
}

// The index of `key` among the record's keys, or -1 for a key the record does not know.
template <class T>
int field_index(std::string_view key) {
    static constexpr auto keys = field_keys<T>();
    for (std::size_t i = 0; i < keys.size(); ++i)
        if (keys[i] == key) return static_cast<int>(i);
    return -1;
}

// Calls `fn(field)` with the field at run-time index `index`.
template <class T, class Fn>
bool with_field(std::size_t index, Fn&& fn) {
    static constexpr auto fields = T::json_fields();
    return [&]<std::size_t... I>(std::index_sequence<I...>) {
        bool result = false;
        static_cast<void>(((I == index ? (result = fn(std::get<I>(fields)), true) : false) || ...));
        return result;
    }
    (std::make_index_sequence<field_count<T>>{});
}

template <class T>
std::string record_expected() {
    return "struct " + std::string(T::json_name);
}

template <class T>
std::string record_length_expected() {
    return record_expected<T>() + " with " + std::to_string(field_count<T>) + " elements";
}

template <class T>
concept Integer = std::is_integral_v<T> && !std::is_same_v<T, bool>;

template <Integer T>
constexpr std::string_view integer_name() {
    if constexpr (std::is_same_v<T, std::uint8_t>)
        return "u8";
    else if constexpr (std::is_same_v<T, std::uint16_t>)
        return "u16";
    else if constexpr (std::is_same_v<T, std::uint32_t>)
        return "u32";
    else if constexpr (std::is_same_v<T, std::uint64_t>)
        return "u64";
    else if constexpr (std::is_same_v<T, std::int32_t>)
        return "i32";
    else
        return "i64";
}

// Takes an integer of type T from what was read; an error text when it is not one or does not fit.
template <Integer T>
std::optional<std::string> take_integer(const Found& found, T& out) {
    using Limits = std::numeric_limits<T>;
    switch (found.kind) {
        case Found::Kind::Unsigned:
            if (found.unsigned_value <= static_cast<std::uint64_t>(Limits::max())) {
                out = static_cast<T>(found.unsigned_value);
                return std::nullopt;
            }
            return invalid_value(found, integer_name<T>());
        case Found::Kind::Signed:
            if constexpr (std::is_signed_v<T>) {
                if (found.signed_value >= static_cast<std::int64_t>(Limits::min())) {
                    out = static_cast<T>(found.signed_value);
                    return std::nullopt;
                }
            }
            return invalid_value(found, integer_name<T>());
        default:
            return invalid_type(found, integer_name<T>());
    }
}

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

template <class T>
struct IsVector : std::false_type {};
template <class T, class A>
struct IsVector<std::vector<T, A>> : std::true_type {};

}  // namespace qv::json

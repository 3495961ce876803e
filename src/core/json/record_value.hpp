// core/json/record_value.hpp — reading values and described records from a parsed Boost.JSON value
// (command arguments). Object keys are visited in ascending byte order, as a sorted map holds them, so
// the first wrong value reported is the one with the smallest key. Errors carry no position.
// A type of another module joins in with its own `bool read_value(json::ValueReader&, const boost::json::value&, T&)`.
#pragma once
#include <algorithm>
#include <boost/json/value.hpp>
#include <optional>
#include <string>
#include <vector>

#include "core/json/record.hpp"

namespace qv::json {

class ValueReader {
public:
    bool fail(std::string message) {
        error_ = std::move(message);
        return false;
    }
    const std::string& error() const { return error_; }

private:
    std::string error_;
};

Found found_of(const boost::json::value& v);

inline bool read_value(ValueReader& r, const boost::json::value& v, std::string& out) {
    if (!v.is_string()) return r.fail(invalid_type(found_of(v), "a string"));
    out.assign(v.get_string().data(), v.get_string().size());
    return true;
}

inline bool read_value(ValueReader& r, const boost::json::value& v, bool& out) {
    if (!v.is_bool()) return r.fail(invalid_type(found_of(v), "a boolean"));
    out = v.get_bool();
    return true;
}

template <Integer T>
bool read_value(ValueReader& r, const boost::json::value& v, T& out) {
    if (auto error = take_integer(found_of(v), out)) return r.fail(std::move(*error));
    return true;
}

template <class T>
bool read_value(ValueReader& r, const boost::json::value& v, std::optional<T>& out) {
    if (v.is_null()) {
        out.reset();
        return true;
    }
    return read_value(r, v, out.emplace());
}

template <class T>
bool read_value(ValueReader& r, const boost::json::value& v, std::vector<T>& out) {
    if (!v.is_array()) return r.fail(invalid_type(found_of(v), "a sequence"));
    out.clear();
    out.reserve(v.get_array().size());
    for (const auto& element : v.get_array())
        if (!read_value(r, element, out.emplace_back())) return false;
    return true;
}

// The object's members in ascending key order; of repeated keys the last one counts.
std::vector<const boost::json::key_value_pair*> sorted_members(const boost::json::object& object);

template <Described R>
bool read_value(ValueReader& r, const boost::json::value& v, R& out) {
    static constexpr auto presence = field_presence<R>();
    static constexpr auto keys = field_keys<R>();
    auto read_field = [&](std::size_t index, const boost::json::value& member) {
        return with_field<R>(index, [&](const auto& field) { return read_value(r, member, out.*(field.member)); });
    };
    if (v.is_object()) {
        std::array<bool, field_count<R>> seen{};
        for (const auto* member : sorted_members(v.get_object())) {
            const int index = field_index<R>(member->key());
            if (index < 0) continue;
            seen[index] = true;
            if (!read_field(static_cast<std::size_t>(index), member->value())) return false;
        }
        for (std::size_t i = 0; i < presence.size(); ++i)
            if (!seen[i] && presence[i] == Presence::Required) return r.fail(missing_field(keys[i]));
        return true;
    }
    if (v.is_array()) {
        const auto& array = v.get_array();
        for (std::size_t i = 0; i < presence.size(); ++i) {
            if (i < array.size()) {
                if (!read_field(i, array[i])) return false;
            } else if (presence[i] != Presence::Defaulted && presence[i] != Presence::Forgiving) {
                return r.fail(invalid_length(i, record_length_expected<R>()));
            }
        }
        if (array.size() > presence.size()) return r.fail(invalid_length(array.size(), "fewer elements in array"));
        return true;
    }
    return r.fail(invalid_type(found_of(v), record_expected<R>()));
}

// A unit enum read by name: the string "name", or an object with that single key and a null value.
bool read_unit_variant(ValueReader& r, const boost::json::value& v, std::span<const std::string_view> names,
                       std::size_t& index);

}  // namespace qv::json

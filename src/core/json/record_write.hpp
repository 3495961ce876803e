// core/json/record_write.hpp — writing values and described records: every key, in declared order,
// with null for an absent optional. A type of another module joins in with its own
// `void write_json(json::Writer&, const T&)`.
#pragma once
#include <boost/json/value.hpp>
#include <optional>
#include <string>
#include <vector>

#include "core/json/record.hpp"
#include "core/json/writer.hpp"

namespace qv::json {

inline void write_json(Writer& w, const std::string& v) {
    w.string(v);
}
inline void write_json(Writer& w, bool v) {
    w.boolean(v);
}
// A free JSON value, with the writer's escapes and shortest round-trip doubles.
void write_json(Writer& w, const boost::json::value& v);
// The same with every object's keys in ascending byte order, at every depth, whatever order they were
// added in (the form of every reply built as a free value).
void write_json_sorted(Writer& w, const boost::json::value& v);

template <Integer T>
void write_json(Writer& w, T v) {
    if constexpr (std::is_signed_v<T>)
        w.signed_integer(v);
    else
        w.unsigned_integer(v);
}

template <class T>
void write_json(Writer& w, const std::optional<T>& v) {
    if (v)
        write_json(w, *v);
    else
        w.null();
}

template <class T>
void write_json(Writer& w, const std::vector<T>& v) {
    w.begin_array();
    for (const auto& element : v)
        write_json(w, element);
    w.end_array();
}

template <Described R>
void write_json(Writer& w, const R& record) {
    w.begin_object();
    std::apply([&](const auto&... field) { ((w.key(field.key), write_json(w, record.*(field.member))), ...); },
               R::json_fields());
    w.end_object();
}

}  // namespace qv::json

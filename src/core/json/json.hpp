// core/json/json.hpp — whole-document entry points of the record layer: parse a record from text or
// from a Boost.JSON value, and write one in the pretty (file) or compact (reply) layout.
#pragma once
#include <boost/json/value.hpp>
#include <string>
#include <string_view>

#include "core/json/record_text.hpp"
#include "core/json/record_value.hpp"
#include "core/json/record_write.hpp"
#include "core/result.hpp"

namespace qv::json {

// One document holding exactly one T; only white space may follow it. Errors carry their position.
template <class T>
Result<T> parse_text(std::string_view text) {
    TextReader reader(text);
    T value{};
    if (!read_text(reader, value) || !reader.end()) return fail(reader.error().text());
    return value;
}

template <class T>
Result<T> parse_value(const boost::json::value& v) {
    ValueReader reader;
    T value{};
    if (!read_value(reader, v, value)) return fail(reader.error());
    return value;
}

template <class T>
std::string to_json(const T& value, Layout layout) {
    Writer writer(layout);
    write_json(writer, value);
    return writer.take();
}

// Parses text into a Boost.JSON value with nesting limited as the record reader limits it.
Result<boost::json::value> parse_value_text(std::string_view text);

}  // namespace qv::json

// core/json/json.hpp — whole-document entry points of the record layer: parse a record from text or
// from a Boost.JSON value, and write one in the pretty (file) or compact (reply) layout.
#pragma once
#include <boost/json/value.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/record_text.hpp"
#include "core/json/record_value.hpp"
#include "core/json/record_write.hpp"
#include "core/result.hpp"

namespace qv::json {

// One document holding exactly one T; only white space may follow it. Errors carry their position.
// `forgiven`, when given, gets the notes of the values that forgiving fields did not take.
template <class T>
Result<T> parse_text(std::string_view text, std::vector<std::string>* forgiven = nullptr) {
    TextReader reader(text);
    T value{};
    if (!read_text(reader, value) || !reader.end()) return fail(reader.error().text());
    if (forgiven) *forgiven = reader.take_forgiven();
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

// A free value as compact JSON text with its objects' members in byte order of their keys.
std::string sorted_json(const boost::json::value& v);

// Parses text into a Boost.JSON value by the record reader's rules (nesting, escapes, number range),
// each number read exactly; a key given twice in an object keeps its last value. Every part of the value
// is made with `storage` (the default resource when none is given).
Result<boost::json::value> parse_value_text(std::string_view text, boost::json::storage_ptr storage = {});

// Valid JSON text without the white space between its tokens; every token stays as it is.
std::string compact_json_text(std::string_view json);
// Writes valid JSON text in the writer's layout, every string and number token as it is.
void write_json_text(Writer& w, std::string_view json);

}  // namespace qv::json

// app/replies.hpp — turning handler results into the channel's answers: values as compact JSON, error
// texts as JSON strings, nothing as null.
#pragma once
#include <string>
#include <string_view>

#include "app/command_table.hpp"
#include "core/json/json.hpp"
#include "core/result.hpp"

namespace qv::app {

inline std::string json_string(std::string_view text) {
    std::string out;
    json::append_escaped(out, text);
    return out;
}

inline Outcome failure(std::string_view error_text) {
    return std::unexpected(json_string(error_text));
}

template <class T>
Outcome reply_value(const Result<T>& result) {
    if (!result) return failure(result.error());
    return json::to_json(*result, json::Layout::Compact);
}

inline Outcome reply_null(const Status& status) {
    if (!status) return failure(status.error());
    return std::string("null");
}

}  // namespace qv::app

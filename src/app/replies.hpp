// app/replies.hpp — turning what a command's function returns into the channel's answer: values as
// compact JSON, nothing as null, error texts as JSON strings and error records as JSON objects.
#pragma once
#include <expected>
#include <string>
#include <string_view>
#include <type_traits>

#include "core/json/json.hpp"

namespace qv::app {

// The JSON text of the success value, or of the failure value.
using Outcome = std::expected<std::string, std::string>;

inline std::string json_string(std::string_view text) {
    std::string out;
    json::append_escaped(out, text);
    return out;
}

inline Outcome failure(std::string_view error_text) {
    return std::unexpected(json_string(error_text));
}

// A function's value or error, as the call's answer.
template <class T, class E>
Outcome answer_of(const std::expected<T, E>& result) {
    if (!result) {
        if constexpr (std::is_same_v<E, std::string>)
            return failure(result.error());
        else
            return std::unexpected(json::to_json(result.error(), json::Layout::Compact));
    }
    if constexpr (std::is_void_v<T>)
        return std::string("null");
    else
        return json::to_json(*result, json::Layout::Compact);
}

}  // namespace qv::app

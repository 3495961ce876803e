/*
 * Builds tool answers and refusals and turns them into what a reply needs: JSON text, an error
 * object or an HTTP status. A ToolAnswer holds either a value or finished text; written() fills
 * the text, value() then throws, and tool_answer_json uses whichever form is there.
 */
#include "mcp/tool_call.hpp"

#include <array>
#include <stdexcept>
#include <utility>

#include "core/json/json.hpp"

namespace qv::mcp {

ToolAnswer ToolAnswer::written(std::string sorted_json) {
    ToolAnswer answer;
    answer.written_ = std::move(sorted_json);
    return answer;
}

const boost::json::value& ToolAnswer::value() const {
    // value_ is still null in a written answer, so returning it would pass off a full answer as an
    // empty one.
    if (written_) throw std::logic_error("the tool answer was written as JSON text");
    return value_;
}

boost::json::value& ToolAnswer::value() {
    if (written_) throw std::logic_error("the tool answer was written as JSON text");
    return value_;
}

std::string tool_answer_json(const ToolAnswer& answer) {
    if (const auto* text = answer.if_written()) return *text;
    return json::sorted_json(answer.value());
}

std::string tool_answer_json(ToolAnswer&& answer) {
    // A named rvalue reference is an lvalue, so this picks the non-const if_written, whose pointer
    // lets the text be moved out.
    if (auto* text = answer.if_written()) return std::move(*text);
    return json::sorted_json(answer.value());
}

boost::json::object tool_error_object(const ToolError& error) {
    boost::json::object object;
    // Boost.JSON keeps insertion order, so adding error, hint and message in this order leaves the
    // keys sorted.
    object["error"] = error.code;
    if (error.hint) object["hint"] = *error.hint;
    object["message"] = error.message;
    return object;
}

ToolError invalid_arguments_error(std::string message) {
    return ToolError{"invalid_arguments", std::move(message), std::nullopt};
}

ToolError with_hint(ToolError error, std::string hint) {
    error.hint = std::move(hint);
    return error;
}

unsigned tool_http_status(const ToolError& error) {
    struct Row {
        std::string_view code;
        unsigned status;
    };
    // Every code not listed answers 400 (argument, store, Integration Cloud and database refusals).
    static constexpr std::array kStatuses = {
        Row{"io_error", 500},         Row{"internal", 500},          Row{"bip_failed", 502},
        Row{"rest_failed", 502},      Row{"query_failed", 502},      Row{"bad_response", 502},
        Row{"no_metadata", 409},      Row{"not_confirmed", 409},     Row{"unknown_tool", 404},
        Row{"unknown_table", 404},    Row{"unknown_cursor", 404},    Row{"unknown_connection", 404},
        Row{"path_not_allowed", 403}, Row{"write_not_enabled", 403},
    };
    // The match is exact: query_failed gives 502, while invalid_arguments matches no row and falls
    // through to 400.
    for (const auto& row : kStatuses)
        if (row.code == error.code) return row.status;
    return 400;
}

}  // namespace qv::mcp

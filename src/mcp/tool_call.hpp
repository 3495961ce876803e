// mcp/tool_call.hpp — one call of a tool: its answer, or the refusal that stands for every problem of the
// call (an error code, a message and, where there is one, what to do about it), and the one entry that
// runs a call.
#pragma once
#include <boost/asio/awaitable.hpp>
#include <boost/json/object.hpp>
#include <boost/json/value.hpp>
#include <concepts>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace qv::mcp {

struct McpRouterState;
// What every tool body receives: the running server's backend and the block shared with the window.
using ToolContext = McpRouterState;

struct ToolError {
    std::string code;  // a fixed lower-case word; the REST route's status depends on it alone
    std::string message;
    std::optional<std::string> hint;
};

// {"error": code, "hint"?: hint, "message": message}
boost::json::object tool_error_object(const ToolError& error);

// The refusal of every argument check: code `invalid_arguments`, no hint.
ToolError invalid_arguments_error(std::string message);

// The error with its hint replaced by `hint`.
ToolError with_hint(ToolError error, std::string hint);

// The HTTP status of a refusal on POST /api/{tool}: by the code, byte for byte; 400 for any code not
// in the table.
unsigned tool_http_status(const ToolError& error);

// A tool's answer: a JSON value, or the answer already written as compact JSON with every object's members
// in key order (a tool that writes a large answer straight from its rows, with no tree). Anything a JSON
// value is built from makes the first form, so a tool body can `co_return` a value or an object as it is.
class ToolAnswer {
public:
    ToolAnswer() = default;  // null, as a value
    template <class T>
    requires std::constructible_from<boost::json::value, T&&> ToolAnswer(T&& value)
        : value_(std::forward<T>(value)) {}  // NOLINT: implicit by design

    static ToolAnswer written(std::string sorted_json);

    // The written text, or null for an answer held as a value.
    const std::string* if_written() const { return written_ ? &*written_ : nullptr; }
    std::string* if_written() { return written_ ? &*written_ : nullptr; }
    // The answer as a value, for code that reads or edits an answer built as one; on an answer written as
    // text these throw std::logic_error.
    const boost::json::value& value() const;
    boost::json::value& value();
    operator const boost::json::value&() const { return value(); }  // NOLINT: reads as the value it holds
    const boost::json::value& at(std::string_view key) const { return value().at(key); }
    const boost::json::object& as_object() const { return value().as_object(); }
    boost::json::object& as_object() { return value().as_object(); }

private:
    boost::json::value value_;
    std::optional<std::string> written_;
};

// The answer as compact JSON text in key order: the written text as it is, a value sorted and written.
std::string tool_answer_json(const ToolAnswer& answer);
// The same, moving written text out of an answer that is no longer needed (it can be megabytes).
std::string tool_answer_json(ToolAnswer&& answer);

using ToolOutcome = std::expected<ToolAnswer, ToolError>;

// A value, or the refusal that ends the call (what the argument readers and the gate give).
template <class T>
using ToolResult = std::expected<T, ToolError>;

// Runs the named tool with its arguments on a running server's state.
using ToolDispatch =
    std::function<boost::asio::awaitable<ToolOutcome>(const ToolContext&, std::string name, boost::json::value)>;

// Finds the tool, checks that the arguments are an object (null counts as {}) whose keys the tool
// declares, offers the call to the families that recognise their own names, then routes it by name.
// Nothing it or a tool throws escapes: that becomes `internal`.
boost::asio::awaitable<ToolOutcome> dispatch_tool_call(const ToolContext& context, std::string name,
                                                       boost::json::value arguments);

}  // namespace qv::mcp

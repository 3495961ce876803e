// app/replies.hpp — turning what a command's function returns into the channel's answer: values as
// compact JSON, nothing as null, error texts as JSON strings and error records as JSON objects; and the
// one answer each call gets, whenever and wherever it is given.
#pragma once
#include <atomic>
#include <expected>
#include <string>
#include <string_view>
#include <type_traits>

#include "core/json/json.hpp"
#include "platform/ipc.hpp"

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

// One call's answer, given once from any thread: the first answer goes to the page and a later one is
// dropped; a call that ends with none (a completion lost on the way) answers with an internal error, so
// the page never waits for ever.
class ReplyOnce {
public:
    ReplyOnce(std::string_view command, platform::ReplyFn reply) : command_(command), reply_(std::move(reply)) {}
    ReplyOnce(const ReplyOnce&) = delete;
    ReplyOnce& operator=(const ReplyOnce&) = delete;
    ~ReplyOnce();

    void answer(Outcome outcome);

private:
    std::string command_;
    platform::ReplyFn reply_;
    std::atomic<bool> answered_ = false;
};

}  // namespace qv::app

// platform/ipc.hpp — one call from the page as the web-view shell hands it to the back end, and the
// answer that goes back. No GTK here, so the command layer builds and tests without a window.
#pragma once
#include <boost/json/value.hpp>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace qv::platform {

// The answer to one call: the JSON text of the success value, or of the failure value.
struct Reply {
    bool ok = false;
    std::string json;
};

// Answers the call exactly once; may be called from any thread (the shell moves it to the main thread).
using ReplyFn = std::function<void(Reply)>;

struct IpcCall {
    std::string command;
    // The argument object; none when the page sent raw bytes instead of JSON.
    std::optional<boost::json::value> args;
    ReplyFn reply;
};

// Takes a call that is not the shell's own; false when the command is unknown, and the shell then
// rejects it with "Command <name> not found".
using InvokeHandler = std::function<bool(IpcCall)>;

// Sends an event to the page: the event name and the JSON text of its payload. Any thread; events
// reach the page in the order they were emitted. Fails, with the reason, when there is nothing to
// deliver to (the window is gone, or its page has not loaded yet); the caller logs that, if anything.
using EmitFn = std::function<Status(std::string_view name, std::string payload_json)>;

}  // namespace qv::platform

// platform/ipc_wire.hpp — the command channel's wire format, free of GTK: the invoke key, the page's call
// message, the reply text the page decodes, the page's functions that take an answer or an event, and the
// shell's own refusal texts.
//
// A call goes out as one JSON text, {"key", "id", "cmd", "args"} (or "raw": true in place of "args" for a
// bytes payload), posted to a handler that takes no reply; its answer comes back through a fixed function
// that hands the reply text to the page's `answer` with the same id. So the shell never makes a script
// value of its own, nor holds one while a command runs.
#pragma once
#include <boost/json/value.hpp>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "platform/ipc.hpp"

namespace qv::platform::wire {

namespace text {  // the shell's own texts; neither names a key (the page sees them as rejections)
inline constexpr std::string_view kInvokeKeyMismatch = "Invoke key mismatch";
inline constexpr std::string_view kMalformedMessage = "Malformed command message";
}  // namespace text

// The message handler's name in window.webkit.messageHandlers.
inline constexpr std::string_view kHandlerName = "qv";

// The longest call id the shell answers to; the page's are far shorter.
inline constexpr std::size_t kMaxCallIdBytes = 128;

// One call message as the page posted it. Every field is optional so the shell can answer what it can:
// without an id there is nobody to answer.
struct CallMessage {
    std::optional<std::string> id;
    std::optional<std::string> key;
    std::optional<std::string> command;
    // The argument object ({} when absent or null; none for a bytes payload); an error when "args" and "raw"
    // disagree.
    Result<std::optional<boost::json::value>> args = std::optional<boost::json::value>();
};

// Reads the message text; an unreadable text gives a message with nothing in it.
CallMessage read_call_message(std::string_view text);

// "Command <name> not found".
std::string command_not_found(std::string_view name);

// Answer of a call whose ReplyFn was dropped unanswered, so the page never waits forever.
std::string command_dropped(std::string_view name);

// A fresh key of 64 hex digits from the kernel's random source.
Result<std::string> new_invoke_key();

// Compares in time independent of where the texts differ.
bool invoke_key_matches(std::string_view expected, std::string_view received);

// The document-start script that gives the page its key.
std::string bootstrap_script(std::string_view key);

// {"ok":true,"value":<json>} or {"ok":false,"error":<json>}; an empty JSON text stands for null.
std::string encode_reply(const Reply& reply);

// A failure whose value is `message` as a JSON string.
Reply error_reply(std::string_view message);

// A reply or an event reaches the page as the text arguments of one function body that never changes
// (run through the view with those arguments), so the page compiles each body once and whatever a message
// holds stays data. A script of its own per message would leave a compiled script behind in the page's
// process for every reply; paging a large result sends thousands.
// The reply body takes `id` and `reply`, the reply text the page decodes as it decodes any reply.
inline constexpr std::string_view kReplyFunction =
    "const ipc = window.__QV_IPC__; if (ipc && ipc.answer) ipc.answer(id, reply);";
// The event body takes `name` and `payload`, one JSON text.
inline constexpr std::string_view kEventFunction =
    "const ipc = window.__QV_IPC__; if (ipc && ipc.emit) ipc.emit(name, JSON.parse(payload));";

// The payload text an event carries: "null" for an empty one; none when it is not exactly one JSON value.
std::optional<std::string_view> event_payload(std::string_view payload_json);

}  // namespace qv::platform::wire

// platform/ipc_wire.hpp — the command channel's wire format, free of GTK: the invoke key, the page's call
// message, the reply text the page decodes, the scripts that hand an answer or an event to the page, and
// the shell's own refusal texts.
//
// A call goes out as one JSON text, {"key", "id", "cmd", "args"} (or "raw": true in place of "args" for a
// bytes payload), posted to a handler that takes no reply; its answer comes back as a script that hands
// the reply text to the page's `answer` with the same id. So the shell never makes a script value of its
// own, nor holds one while a command runs.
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

// The script that hands the reply text of call `id` to the page, which decodes it as it decodes any reply.
std::string reply_script(std::string_view id, std::string_view reply_text);

// The script that delivers one event to the page; none when the payload is not one JSON value.
std::optional<std::string> event_script(std::string_view name, std::string_view payload_json);

}  // namespace qv::platform::wire

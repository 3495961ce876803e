// platform/ipc_wire.hpp — the command channel's wire format, free of GTK: the invoke key, the reply text
// the page decodes, the script that hands an event to the page, and the shell's own refusal texts.
#pragma once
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

// The script that delivers one event to the page; none when the payload is not one JSON value.
std::optional<std::string> event_script(std::string_view name, std::string_view payload_json);

}  // namespace qv::platform::wire

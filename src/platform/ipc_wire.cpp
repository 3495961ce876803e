/*
 * Turns page calls into CallMessage values and turns replies and events into script text for the
 * page. Incoming text is parsed once, and each field is then checked on its own, so a bad argument
 * part still leaves the id available for a refusal. Outgoing replies pass through encode_reply
 * first and are then quoted whole by reply_script, while event payloads go in as bare JSON. The
 * functions share no state; both outgoing scripts go through the window.__QV_IPC__ object that
 * bootstrap_script creates.
 */
#include "platform/ipc_wire.hpp"

#include <sys/random.h>

#include <cerrno>
#include <cstring>

#include "core/json/json.hpp"
#include "core/json/writer.hpp"

namespace qv::platform::wire {

std::string command_not_found(std::string_view name) {
    return "Command " + std::string(name) + " not found";
}

std::string command_dropped(std::string_view name) {
    return "Command " + std::string(name) + " ended without an answer";
}

Result<std::string> new_invoke_key() {
    unsigned char bytes[32];
    std::size_t got = 0;
    // getrandom may return fewer bytes than asked or be interrupted by a signal, so the loop goes
    // on from `got` until all 32 bytes are filled.
    while (got < sizeof bytes) {
        const ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return fail(std::string("no random source for the invoke key: ") + std::strerror(errno));
        got += static_cast<std::size_t>(n);
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string key;
    for (const unsigned char b : bytes) {
        // High half first: byte 0x3a becomes "3a", so 32 bytes give 64 digits.
        key += kHex[b >> 4];
        key += kHex[b & 0xf];
    }
    return key;
}

bool invoke_key_matches(std::string_view expected, std::string_view received) {
    // The length of the expected key is no secret (always 64); only its digits are.
    if (expected.size() != received.size() || expected.empty()) return false;
    // Gathers the differing bits of every position without an early exit; a single mismatch leaves
    // `diff` nonzero.
    unsigned char diff = 0;
    for (std::size_t i = 0; i < expected.size(); ++i)
        diff |= static_cast<unsigned char>(expected[i] ^ received[i]);
    return diff == 0;
}

std::string bootstrap_script(std::string_view key) {
    std::string script = "window.__QV_IPC__ = { key: ";
    json::append_escaped(script, key);
    return script + " };";
}

std::string encode_reply(const Reply& reply) {
    std::string out = reply.ok ? R"({"ok":true,"value":)" : R"({"ok":false,"error":)";
    // The JSON is spliced in unchecked, so the caller must supply valid text: ok with "5" gives
    // {"ok":true,"value":5}.
    out += reply.json.empty() ? std::string_view("null") : std::string_view(reply.json);
    out += '}';
    return out;
}

Reply error_reply(std::string_view message) {
    // `ok` keeps its default of false, so encode_reply puts the message under "error".
    Reply reply;
    json::append_escaped(reply.json, message);
    return reply;
}

namespace {

std::optional<std::string> string_member(const boost::json::object& object, std::string_view name) {
    const auto* value = object.if_contains(name);
    if (!value || !value->is_string()) return std::nullopt;
    return std::string(value->get_string());
}

}  // namespace

CallMessage read_call_message(std::string_view text) {
    CallMessage message;
    auto parsed = json::parse_value_text(text);
    if (!parsed || !parsed->is_object()) return message;
    const auto& object = parsed->get_object();
    message.id = string_member(object, "id");
    // An id of 128 bytes is kept; an empty one or one of 129 bytes counts as absent.
    if (message.id && (message.id->empty() || message.id->size() > kMaxCallIdBytes)) message.id.reset();
    message.key = string_member(object, "key");
    message.command = string_member(object, "cmd");

    const auto* args = object.if_contains("args");
    const auto* raw = object.if_contains("raw");
    const bool is_raw = raw && raw->is_bool() && raw->get_bool();
    // Presence alone decides the conflict: "raw": true beside "args": null is malformed, while
    // "raw": false beside "args" is an ordinary call.
    if ((raw && !raw->is_bool()) || (is_raw && args)) {
        message.args = fail(text::kMalformedMessage);
    } else if (is_raw) {
        message.args = std::optional<boost::json::value>();
    } else if (!args || args->is_null()) {
        message.args = std::optional<boost::json::value>(boost::json::object());
    } else {
        message.args = std::optional<boost::json::value>(*args);
    }
    return message;
}

std::string reply_script(std::string_view id, std::string_view reply_text) {
    // Both go in as string literals: whatever the reply holds, it stays data until the page parses it.
    std::string script = "(function(i){if(i&&i.answer)i.answer(";
    json::append_escaped(script, id);
    script += ',';
    json::append_escaped(script, reply_text);
    script += ");})(window.__QV_IPC__);";
    return script;
}

std::optional<std::string> event_script(std::string_view name, std::string_view payload_json) {
    if (payload_json.empty()) payload_json = "null";
    // The payload becomes code in the page, so it must be exactly one JSON value and nothing more.
    if (!json::parse_value_text(payload_json)) return std::nullopt;
    // The bootstrap object holds only the key, so an event does nothing until the page has added
    // `emit`.
    std::string script = "(function(i){if(i&&i.emit)i.emit(";
    json::append_escaped(script, name);
    script += ',';
    script += payload_json;
    script += ");})(window.__QV_IPC__);";
    return script;
}

}  // namespace qv::platform::wire

#include "platform/channel.hpp"

#include <atomic>
#include <exception>
#include <memory>

#include "core/json/json.hpp"
#include "core/log/log.hpp"
#include "platform/ipc_wire.hpp"
#include "platform/shell_services.hpp"
#if QV_E2E
#include "platform/automation.hpp"
#endif

namespace qv::platform {

namespace {

// Main thread: hands the reply text to the page and releases WebKit's reply object.
void send_reply(WebKitScriptMessageReply* reply, const std::string& text) {
    static JSCContext* context = jsc_context_new();  // only builds the string values of replies
    JSCValue* value = jsc_value_new_string(context, text.c_str());
    webkit_script_message_reply_return_value(reply, value);
    g_object_unref(value);
    webkit_script_message_reply_unref(reply);
}

// One call's answer slot, shared by every copy of its ReplyFn. The first answer wins; a call whose
// last ReplyFn goes away unanswered is answered with an error, so the page never waits forever.
class PendingReply {
public:
    PendingReply(WebKitScriptMessageReply* reply, std::string command)
        : reply_(webkit_script_message_reply_ref(reply)), command_(std::move(command)) {}
    PendingReply(const PendingReply&) = delete;
    PendingReply& operator=(const PendingReply&) = delete;
    ~PendingReply() { answer(wire::error_reply(wire::command_dropped(command_))); }

    void answer(const Reply& reply) {
        if (answered_.exchange(true)) return;
        post_to_main([r = reply_, text = wire::encode_reply(reply)] { send_reply(r, text); });
    }

private:
    WebKitScriptMessageReply* reply_;
    std::string command_;
    std::atomic<bool> answered_{false};
};

ReplyFn reply_fn(WebKitScriptMessageReply* reply, const std::string& command) {
    auto pending = std::make_shared<PendingReply>(reply, command);
    return [pending](Reply r) { pending->answer(r); };
}

std::optional<std::string> string_property(JSCValue* object, const char* name) {
    JSCValue* value = jsc_value_object_get_property(object, name);
    std::optional<std::string> out;
    if (jsc_value_is_string(value)) {
        char* text = jsc_value_to_string(value);
        out = text;
        g_free(text);
    }
    g_object_unref(value);
    return out;
}

// The call's arguments: an absent `args` is an empty object; raw bytes give none.
Result<std::optional<boost::json::value>> read_args(JSCValue* message) {
    JSCValue* args = jsc_value_object_get_property(message, "args");
    Result<std::optional<boost::json::value>> out = std::optional<boost::json::value>();
    if (jsc_value_is_undefined(args) || jsc_value_is_null(args)) {
        out = std::optional<boost::json::value>(boost::json::object());
    } else if (!jsc_value_is_array_buffer(args) && !jsc_value_is_typed_array(args)) {
        char* text = jsc_value_to_json(args, 0);
        auto parsed = text ? json::parse_value_text(text) : fail(wire::text::kMalformedMessage);
        g_free(text);
        if (parsed)
            out = std::optional<boost::json::value>(std::move(*parsed));
        else
            out = fail(wire::text::kMalformedMessage);
    }
    g_object_unref(args);
    return out;
}

void refuse(WebKitScriptMessageReply* reply, std::string_view text) {
    webkit_script_message_reply_return_error_message(reply, std::string(text).c_str());
}

gboolean on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer data) {
    auto& state = *static_cast<ShellState*>(data);
#if QV_E2E
    note_command_received();
#endif
    if (!jsc_value_is_object(message)) {
        refuse(reply, wire::text::kInvokeKeyMismatch);
        return TRUE;
    }
    const auto key = string_property(message, "key");
    if (!key || !wire::invoke_key_matches(state.invoke_key, *key)) {
        refuse(reply, wire::text::kInvokeKeyMismatch);
        return TRUE;
    }
    const auto command = string_property(message, "cmd");
    auto args = read_args(message);
    if (!command || !args) {
        refuse(reply, wire::text::kMalformedMessage);
        return TRUE;
    }

    IpcCall call{*command, std::move(*args), reply_fn(reply, *command)};
    const ReplyFn answer = call.reply;
    if (command->starts_with(kShellServicePrefix)) {
        run_shell_service(state, std::move(call));
        return TRUE;
    }
    try {
        if (!state.hooks.invoke || !state.hooks.invoke(std::move(call)))
            answer(wire::error_reply(wire::command_not_found(*command)));
    } catch (const std::exception& e) {
        // Nothing may unwind into WebKit's C frames.
        log::line("shell", "command {} threw: {}", *command, e.what());
        answer(wire::error_reply(e.what()));
    }
    return TRUE;
}

}  // namespace

void install_channel(ShellState& state) {
    const std::string bootstrap = wire::bootstrap_script(state.invoke_key);
    const char* const allow[] = {"app://main/*", nullptr};
    WebKitUserScript* script = webkit_user_script_new(bootstrap.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
    webkit_user_content_manager_add_script(state.content, script);
    webkit_user_script_unref(script);

    const std::string name(wire::kHandlerName);
    const std::string signal = "script-message-with-reply-received::" + name;
    g_signal_connect(state.content, signal.c_str(), G_CALLBACK(on_message), &state);
    webkit_user_content_manager_register_script_message_handler_with_reply(state.content, name.c_str(), nullptr);
}

}  // namespace qv::platform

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

// Main thread: hands one call's reply text to the page. The page made the call with this id; a page
// loaded since then knows no such id and ignores it. The script's own result is not asked for.
void send_reply(const std::string& id, const std::string& text) {
    ShellState* state = shell_state();
    if (!state || !state->view) return;
    const std::string script = wire::reply_script(id, text);
    webkit_web_view_evaluate_javascript(state->view, script.data(), static_cast<gssize>(script.size()), nullptr,
                                        nullptr, nullptr, nullptr, nullptr);
}

// One call's answer slot, shared by every copy of its ReplyFn. The first answer wins; a call whose
// last ReplyFn goes away unanswered is answered with an error, so the page never waits forever.
class PendingReply {
public:
    PendingReply(std::string id, std::string command) : id_(std::move(id)), command_(std::move(command)) {}
    PendingReply(const PendingReply&) = delete;
    PendingReply& operator=(const PendingReply&) = delete;
    ~PendingReply() { answer(wire::error_reply(wire::command_dropped(command_))); }

    void answer(const Reply& reply) {
        if (answered_.exchange(true)) return;
        post_to_main([id = id_, text = wire::encode_reply(reply)] { send_reply(id, text); });
    }

private:
    std::string id_;
    std::string command_;
    std::atomic<bool> answered_{false};
};

ReplyFn reply_fn(std::string id, const std::string& command) {
    auto pending = std::make_shared<PendingReply>(std::move(id), command);
    return [pending](Reply r) { pending->answer(r); };
}

// The message as the page posted it: one JSON text, read as a string. Nothing else of the script value
// is touched, and it is not kept past this call.
std::string message_text(WebKitJavascriptResult* result) {
    JSCValue* value = webkit_javascript_result_get_js_value(result);
    if (!jsc_value_is_string(value)) return {};
    char* text = jsc_value_to_string(value);
    std::string out = text ? text : "";
    g_free(text);
    return out;
}

void on_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
    auto& state = *static_cast<ShellState*>(data);
#if QV_E2E
    note_command_received(state.view);
#endif
    auto message = wire::read_call_message(message_text(result));
    if (!message.id) {
        // Nobody to answer: the page's own calls always carry an id.
        log::line("shell", "a message without a call id was dropped");
        return;
    }
    auto refuse = [&](std::string_view text) { send_reply(*message.id, wire::encode_reply(wire::error_reply(text))); };
    if (!message.key || !wire::invoke_key_matches(state.invoke_key, *message.key)) {
        refuse(wire::text::kInvokeKeyMismatch);
        return;
    }
    if (!message.command || !message.args) {
        refuse(wire::text::kMalformedMessage);
        return;
    }

    const std::string command = *message.command;
    IpcCall call{command, std::move(*message.args), reply_fn(std::move(*message.id), command)};
    const ReplyFn answer = call.reply;
    if (command.starts_with(kShellServicePrefix)) {
        run_shell_service(state, std::move(call));
        return;
    }
    try {
        if (!state.hooks.invoke || !state.hooks.invoke(std::move(call)))
            answer(wire::error_reply(wire::command_not_found(command)));
    } catch (const std::exception& e) {
        // Nothing may unwind into WebKit's C frames.
        log::line("shell", "command {} threw: {}", command, e.what());
        answer(wire::error_reply(e.what()));
    }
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
    const std::string signal = "script-message-received::" + name;
    g_signal_connect(state.content, signal.c_str(), G_CALLBACK(on_message), &state);
    webkit_user_content_manager_register_script_message_handler(state.content, name.c_str());
}

}  // namespace qv::platform

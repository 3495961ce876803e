#include "platform/shell_services.hpp"

#include <array>
#include <utility>

#include "core/fs/path_text.hpp"
#include "core/json/writer.hpp"
#include "core/log/log.hpp"
#include "platform/clipboard_text.hpp"
#if QV_E2E
#include "platform/automation.hpp"
#endif
#include "platform/dialogs.hpp"
#include "platform/ipc_wire.hpp"
#include "platform/opener.hpp"
#include "platform/shell_args.hpp"

namespace qv::platform {

namespace {

using shell_args::DialogArgs;

Reply value_reply(std::string json) {
    return Reply{true, std::move(json)};
}

// A text as a JSON string; null for none.
Reply text_reply(const std::optional<std::string>& text) {
    if (!text) return value_reply("null");
    std::string json;
    json::append_escaped(json, *text);
    return value_reply(std::move(json));
}

// A chosen path (bytes) as the page holds paths: carried.
Reply path_reply(const std::optional<std::string>& path) {
    return text_reply(path ? std::optional(fsio::path_text(*path)) : std::nullopt);
}

Reply status_reply(const Status& status) {
    return status ? value_reply("null") : wire::error_reply(status.error());
}

// Reads T from the call's arguments, its paths turned into their bytes; on failure answers the call and
// gives none.
template <class T>
std::optional<T> args_of(const IpcCall& call) {
    auto args = shell_args::read<T>(call.command, call.args);
    if (args) args = shell_args::take_path_bytes(call.command, std::move(*args));
    if (args) return std::move(*args);
    call.reply(wire::error_reply(args.error()));
    return std::nullopt;
}

// The message dialogs need a message; the file dialogs do not.
std::optional<DialogArgs> message_args_of(const IpcCall& call) {
    auto args = args_of<DialogArgs>(call);
    if (args && !args->message) {
        call.reply(wire::error_reply(shell_args::invalid_args(call.command, json::missing_field("message"))));
        return std::nullopt;
    }
    return args;
}

void dialog_folder(ShellState& s, IpcCall& call) {
    if (auto args = args_of<DialogArgs>(call))
        choose_path(s.window, PathDialog::Folder, *args, [reply = call.reply](auto path) { reply(path_reply(path)); });
}

void dialog_open(ShellState& s, IpcCall& call) {
    if (auto args = args_of<DialogArgs>(call))
        choose_path(s.window, PathDialog::Open, *args, [reply = call.reply](auto path) { reply(path_reply(path)); });
}

void dialog_save(ShellState& s, IpcCall& call) {
    if (auto args = args_of<DialogArgs>(call))
        choose_path(s.window, PathDialog::Save, *args, [reply = call.reply](auto path) { reply(path_reply(path)); });
}

void dialog_message(ShellState& s, IpcCall& call) {
    if (auto args = message_args_of(call))
        show_message(s.window, s.config.title, *args, MessageButtons::Ok,
                     [reply = call.reply](bool) { reply(value_reply("null")); });
}

void dialog_ask(ShellState& s, IpcCall& call) {
    if (auto args = message_args_of(call))
        show_message(s.window, s.config.title, *args, MessageButtons::YesNo,
                     [reply = call.reply](bool yes) { reply(value_reply(yes ? "true" : "false")); });
}

void dialog_confirm(ShellState& s, IpcCall& call) {
    if (auto args = message_args_of(call))
        show_message(s.window, s.config.title, *args, MessageButtons::OkCancel,
                     [reply = call.reply](bool ok) { reply(value_reply(ok ? "true" : "false")); });
}

void open_url_service(ShellState&, IpcCall& call) {
    if (auto args = args_of<shell_args::UrlArgs>(call))
        open_url(args->url, [reply = call.reply](const Status& status) { reply(status_reply(status)); });
}

void reveal_service(ShellState&, IpcCall& call) {
    if (auto args = args_of<shell_args::PathArgs>(call))
        reveal_item(args->path, [reply = call.reply](const Status& status) { reply(status_reply(status)); });
}

void clipboard_text(ShellState&, IpcCall& call) {
    read_clipboard_text([reply = call.reply](const std::optional<std::string>& text) { reply(text_reply(text)); });
}

void window_destroy(ShellState& s, IpcCall& call) {
    call.reply(value_reply("null"));
    destroy_window(s);
}

void window_close(ShellState& s, IpcCall& call) {
    call.reply(value_reply("null"));
    request_close(s);
}

void listen_close(ShellState& s, IpcCall& call) {
    if (auto args = args_of<shell_args::ListenCloseArgs>(call)) {
        s.listening_close = args->listening;
        call.reply(value_reply("null"));
    }
}

// Once after the window loaded its page again because the last one died: why; else null.
void reload_notice(ShellState& s, IpcCall& call) {
    std::string notice = s.recovery.take_notice_json();
    if (notice != "null") log::line("shell", "the page loaded again was told why");
    call.reply(value_reply(std::move(notice)));
}

// How many key presses the window has handed the current document (see platform/key_count.hpp).
void keys_handed(ShellState& s, IpcCall& call) {
    call.reply(value_reply(std::to_string(s.keys.count())));
}

#if QV_E2E
// Test build only: a check that fails with a dialog open closes it, answering how many there were.
void test_dismiss_dialogs(ShellState&, IpcCall& call) {
    call.reply(value_reply(std::to_string(dismiss_dialogs())));
}

// Test build only: the open message boxes' texts and buttons, for checks of what a question says.
void test_message_dialogs(ShellState&, IpcCall& call) {
    call.reply(value_reply(message_dialogs_json()));
}

// Test build only: the display as a PNG in base64, native dialogs included.
void test_display_png(ShellState&, IpcCall& call) {
    call.reply(text_reply(display_png_base64()));
}
#endif

using Service = void (*)(ShellState&, IpcCall&);

constexpr std::pair<std::string_view, Service> kServices[] = {
    {"shell:dialog_folder", dialog_folder},
    {"shell:dialog_open", dialog_open},
    {"shell:dialog_save", dialog_save},
    {"shell:dialog_message", dialog_message},
    {"shell:dialog_ask", dialog_ask},
    {"shell:dialog_confirm", dialog_confirm},
    {"shell:open_url", open_url_service},
    {"shell:reveal", reveal_service},
    {"shell:clipboard_text", clipboard_text},
    {"shell:window_destroy", window_destroy},
    {"shell:window_close", window_close},
    {"shell:listen_close", listen_close},
    {"shell:reload_notice", reload_notice},
    {"shell:keys_handed", keys_handed},
#if QV_E2E
    {"shell:__test_dismiss_dialogs", test_dismiss_dialogs},
    {"shell:__test_message_dialogs", test_message_dialogs},
    {"shell:__test_display_png", test_display_png},
#endif
};

}  // namespace

void run_shell_service(ShellState& state, IpcCall call) {
    for (const auto& [name, service] : kServices) {
        if (name == call.command) {
            service(state, call);
            return;
        }
    }
    call.reply(wire::error_reply(wire::command_not_found(call.command)));
}

}  // namespace qv::platform

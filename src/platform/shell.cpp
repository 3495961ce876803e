// The main window: an ephemeral WebKit context on a memory budget with the app:// page scheme, the main
// view with the command channel, the GTK window with the close protocol, and the main loop.
#include "platform/shell.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>

#include "core/log/log.hpp"
#include "platform/assets.hpp"
#include "platform/channel.hpp"
#include "platform/dialogs.hpp"
#include "platform/ipc_wire.hpp"
#include "platform/page_events.hpp"
#include "platform/page_memory.hpp"
#include "platform/page_recovery.hpp"
#include "platform/page_scheme.hpp"
#include "platform/render_probe.hpp"
#include "platform/shell_services.hpp"
#include "platform/shell_state.hpp"
#include "platform/uri_rules.hpp"
#include "platform/view_policy.hpp"
#if QV_E2E
#include "platform/automation.hpp"
#endif

namespace qv::platform {

namespace {

ShellState* current = nullptr;

gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
    auto& s = *static_cast<ShellState*>(data);
    // A page that listens decides when to go (it saves its session first); a second request while the
    // first is still open closes at once, so a stuck page cannot keep the window.
    if (!s.listening_close || s.close_pending) return FALSE;
    s.close_pending = true;
    deliver_event(s, kCloseRequestedEvent, "null");
    return TRUE;
}

void on_destroy(GtkWidget*, gpointer data) {
    auto& s = *static_cast<ShellState*>(data);
    s.closing = true;
    events::set_sink(nullptr);
    s.window = nullptr;
    s.view = nullptr;
    gtk_main_quit();
}

// window.close() in the page, or a driver closing its browsing context: the same as the close button.
void on_view_close(WebKitWebView*, gpointer data) {
    request_close(*static_cast<ShellState*>(data));
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    // A new document has not asked to hear close requests yet; from now on there is one to take events.
    if (event == WEBKIT_LOAD_COMMITTED) {
        auto& s = *static_cast<ShellState*>(data);
        s.listening_close = false;
        s.close_pending = false;
        s.keys.reset();
        events::set_page_loaded(true);
    }
}

// Each key press handed to the page, counted before the engine takes it.
gboolean on_view_key_press(GtkWidget*, GdkEventKey* event, gpointer data) {
    static_cast<ShellState*>(data)->keys.press(event->time, event->hardware_keycode);
    return FALSE;
}

// A button pressed on the page: before the engine hands the press on, the page learns how many keys came
// before it (the note runs in the page ahead of the press). A double-click's extra event is no press.
gboolean on_view_button_press(GtkWidget*, GdkEventButton* event, gpointer data) {
    auto& s = *static_cast<ShellState*>(data);
    if (event->type == GDK_BUTTON_PRESS)
        deliver_event(s, kPressNoteEvent, press_note_json(event->x, event->y, event->button, s.keys.count()));
    return FALSE;
}

PageEnd page_end(WebKitWebProcessTerminationReason reason) {
    switch (reason) {
        case WEBKIT_WEB_PROCESS_CRASHED:
            return PageEnd::Crashed;
        case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT:
            return PageEnd::OutOfMemory;
        default:
            return PageEnd::Ended;
    }
}

gboolean reload_page(gpointer data) {
    auto& s = *static_cast<ShellState*>(data);
    if (s.view && !s.closing) webkit_web_view_load_uri(s.view, uri::page_url(s.config.page).c_str());
    return G_SOURCE_REMOVE;
}

// The page is gone for good: the person reads why, and the window closes once they have.
void give_up_on_page(ShellState& s, PageEnd end) {
    shell_args::DialogArgs message;
    message.message = give_up_message(end);
    message.kind = "error";
    show_message(s.window, s.config.title, message, MessageButtons::Ok, [](bool) {
        if (ShellState* state = shell_state()) destroy_window(*state);
    });
}

void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer data) {
    auto& s = *static_cast<ShellState*>(data);
    s.listening_close = false;  // nobody is left to answer a close request
    const PageEnd end = page_end(reason);
    log::line("shell", end == PageEnd::Crashed ? "the page's process crashed" : "the page's process was ended");
    if (s.close_pending && !s.closing) {
        // The person asked to close and the page died saving: the close goes on with what was saved.
        events::set_page_loaded(false);
        destroy_window(s);
        return;
    }
    switch (s.recovery.on_page_ended(end, s.closing || view != s.view, PageRecovery::Clock::now())) {
        case PageRecovery::Action::Reload:
            // Events stay accepted, as across any load of the page: the new document takes them.
            log::line("shell", "loading the page again");
            g_idle_add(reload_page, &s);
            return;
        case PageRecovery::Action::GiveUp:
            log::line("shell", "the page stopped again soon after it was loaded again; not loading it once more");
            events::set_page_loaded(false);
            give_up_on_page(s, end);
            return;
        case PageRecovery::Action::Ignore:
            events::set_page_loaded(false);
            return;
    }
}

void set_icon(GtkWindow* window) {
    const Asset* icon = find_asset("/app-icon.png");
    if (!icon) return;
    auto bytes = decompress_asset(*icon);
    if (!bytes) return;
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
    const bool ok =
        gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(bytes->data()), bytes->size(), nullptr) &&
        gdk_pixbuf_loader_close(loader, nullptr);
    if (ok) gtk_window_set_icon(window, gdk_pixbuf_loader_get_pixbuf(loader));
    g_object_unref(loader);
}

WebKitWebView* create_view(ShellState& s, bool automated) {
    s.context = new_page_context();
    webkit_web_context_set_cache_model(s.context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    register_page_scheme(s.context);

    s.content = webkit_user_content_manager_new();
    install_channel(s);

    auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", s.context, "user-content-manager",
                                              s.content, "is-controlled-by-automation", automated, nullptr));
    WebKitSettings* settings = webkit_web_view_get_settings(view);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    apply_render_policy(settings);
#if QV_E2E
    webkit_settings_set_enable_write_console_messages_to_stdout(settings, TRUE);
    if (automated) allow_automation(s.context, view);
#endif
    apply_view_policy(view);
    g_signal_connect(view, "close", G_CALLBACK(on_view_close), &s);
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), &s);
    g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), &s);
    // Ahead of the engine's own handlers, which run last.
    g_signal_connect(view, "key-press-event", G_CALLBACK(on_view_key_press), &s);
    g_signal_connect(view, "button-press-event", G_CALLBACK(on_view_button_press), &s);
    return view;
}

void create_window(ShellState& s, bool automated) {
    const auto& c = s.config;
    s.view = create_view(s, automated);
    // The minimum applies to the page's area, as the window's inner size.
    gtk_widget_set_size_request(GTK_WIDGET(s.view), c.min_width, c.min_height);

    s.window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    gtk_window_set_title(s.window, c.title.c_str());
    gtk_window_set_default_size(s.window, c.width, c.height);
    gtk_window_set_role(s.window, c.label.c_str());
    set_icon(s.window);
    gtk_container_add(GTK_CONTAINER(s.window), GTK_WIDGET(s.view));
    g_signal_connect(s.window, "delete-event", G_CALLBACK(on_delete), &s);
    g_signal_connect(s.window, "destroy", G_CALLBACK(on_destroy), &s);

    webkit_web_view_load_uri(s.view, uri::page_url(c.page).c_str());
    gtk_widget_show_all(GTK_WIDGET(s.window));
    gtk_widget_grab_focus(GTK_WIDGET(s.view));
}

// An event's script has run in the page (or failed there): its receipt goes.
void on_event_run(GObject* view, GAsyncResult* result, gpointer data) {
    std::unique_ptr<events::Receipt> receipt(static_cast<events::Receipt*>(data));
    GError* error = nullptr;
    if (JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error))
        g_object_unref(value);
    g_clear_error(&error);
}

gboolean on_loop_ready(gpointer data) {
    auto& s = *static_cast<ShellState*>(data);
    if (s.hooks.on_ready) s.hooks.on_ready();
    return G_SOURCE_REMOVE;
}

}  // namespace

ShellState* shell_state() {
    return current;
}

void deliver_event(ShellState& state, std::string_view name, std::string payload_json, events::Receipt receipt) {
    if (!state.view) return;
    const auto script = wire::event_script(name, payload_json);
    if (!script) {
        log::line("shell", "event {} dropped: its payload is not JSON", name);
        return;
    }
    if (!receipt) {
        webkit_web_view_evaluate_javascript(state.view, script->data(), static_cast<gssize>(script->size()), nullptr,
                                            nullptr, nullptr, nullptr, nullptr);
        return;
    }
    // The receipt goes once the page has run the script (WebKit answers every evaluation, a failed one too).
    webkit_web_view_evaluate_javascript(state.view, script->data(), static_cast<gssize>(script->size()), nullptr,
                                        nullptr, nullptr, on_event_run, new events::Receipt(std::move(receipt)));
}

void destroy_window(ShellState& state) {
    state.closing = true;  // from here the page's process may end without that being a crash
    // After the reply has gone out: the reply waits in the same main-thread queue.
    post_to_main([] {
        if (current && current->window) gtk_widget_destroy(GTK_WIDGET(current->window));
    });
}

void request_close(ShellState& state) {
    if (state.window) gtk_window_close(state.window);
}

bool present_main_window(const std::string& startup_id) {
    if (!current || !current->window || current->closing) return false;
    // The launch token lets the desktop give the window the focus the new start asked for.
    if (!startup_id.empty()) gtk_window_set_startup_id(current->window, startup_id.c_str());
    gtk_window_present(current->window);
    return true;
}

int run_shell(const WindowConfig& config, ShellHooks hooks) {
    g_set_prgname("quorvane");
    g_set_application_name(config.title.c_str());
    if (!gtk_init_check(nullptr, nullptr)) {
        log::line("shell", "Failed to setup app: cannot open the display");
        return 1;
    }
    auto key = wire::new_invoke_key();
    if (!key) {
        log::line("shell", "Failed to setup app: {}", key.error());
        return 1;
    }

    ShellState state;
    state.config = config;
    state.hooks = std::move(hooks);
    state.invoke_key = std::move(*key);
    current = &state;

    bool automated = false;
#if QV_E2E
    automated = automation_requested();
#endif
    events::set_sink([&state](std::string_view name, std::string payload, events::Receipt receipt) {
        deliver_event(state, name, std::move(payload), std::move(receipt));
    });
    create_window(state, automated);
    g_idle_add(on_loop_ready, &state);
    gtk_main();
    state.closing = true;
    events::set_sink(nullptr);

    if (state.hooks.on_exit) state.hooks.on_exit();
    current = nullptr;
    if (state.window) {
        g_signal_handlers_disconnect_by_data(state.window, &state);
        gtk_widget_destroy(GTK_WIDGET(state.window));
    }
    g_object_unref(state.content);
    g_object_unref(state.context);
    return 0;
}

}  // namespace qv::platform

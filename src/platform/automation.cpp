/*
 * Lets a WebKit automation session drive the main view, and serves the startup probe and the
 * display screenshot. allow_automation connects on_automation_started, which describes the
 * application to the new session and in turn connects on_create_web_view. The view travels through
 * both signals as plain user data with no reference taken, so it has to outlive them. Apart from
 * that chain, note_command_received works once per process and ends by starting the bench script.
 */
#include "platform/automation.hpp"

#include <chrono>
#include <cstdlib>
#include <string>

#include "core/log/log.hpp"

namespace qv::platform {

namespace {

WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer view) {
    return static_cast<WebKitWebView*>(view);
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer view) {
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, "Quorvane");
    webkit_application_info_set_version(info, QV_VERSION_MAJOR, QV_VERSION_MINOR, QV_VERSION_PATCH);
    webkit_automation_session_set_application_info(session, info);
    // The session holds its own reference to the info by now, so this one is given up.
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_web_view), view);
    log::line("shell", "automation session started");
}

void run_bench_script(WebKitWebView* view) {
    const char* path = std::getenv("QV_BENCH_SCRIPT");
    if (!path || !view) return;
    gchar* script = nullptr;
    gsize size = 0;
    if (!g_file_get_contents(path, &script, &size, nullptr)) {
        log::line("shell", "QV_BENCH_SCRIPT: cannot read {}", path);
        return;
    }
    // The explicit size makes a terminator unnecessary. With no callback passed, neither the
    // script's result nor an error in it is reported here.
    webkit_web_view_evaluate_javascript(view, script, static_cast<gssize>(size), nullptr, nullptr, nullptr, nullptr,
                                        nullptr);
    g_free(script);
}

}  // namespace

bool automation_requested() {
    return std::getenv("WEBKIT_INSPECTOR_SERVER") != nullptr;
}

void allow_automation(WebKitWebContext* context, WebKitWebView* view) {
    webkit_web_context_set_automation_allowed(context, TRUE);
    g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), view);
}

void note_command_received(WebKitWebView* view) {
    static bool noted = false;
    // The flag is set only past this check, so without QV_STARTUP_PROBE nothing is logged and
    // QV_BENCH_SCRIPT is not looked at either.
    if (noted || !std::getenv("QV_STARTUP_PROBE")) return;
    noted = true;
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    log::line("shell", "first command at {}", std::chrono::nanoseconds(now).count());
    run_bench_script(view);
}

std::string display_png_base64() {
    GdkWindow* root = gdk_get_default_root_window();
    GdkPixbuf* shot = gdk_pixbuf_get_from_window(root, 0, 0, gdk_window_get_width(root), gdk_window_get_height(root));
    if (!shot) return {};
    gchar* png = nullptr;
    gsize size = 0;
    const bool saved = gdk_pixbuf_save_to_buffer(shot, &png, &size, "png", nullptr, nullptr);
    g_object_unref(shot);
    if (!saved) return {};
    gchar* encoded = g_base64_encode(reinterpret_cast<const guchar*>(png), size);
    std::string out = encoded;
    g_free(encoded);
    g_free(png);
    return out;
}

}  // namespace qv::platform

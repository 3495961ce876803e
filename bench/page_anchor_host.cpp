// page_anchor_host — the window of bench/page_speed.sh's anchor pages (ui/bench/anchors): a bare WebKitGTK
// window of the program's size whose web view draws and runs as the program's does (the same engine
// settings, memory budget, cache model and drawing policy, from the program's own platform code), and
// that serves one folder of built pages from a scheme of its own. A page's "say <text>" message is
// written as "[anchor] <text>" on standard output; "page <offset> <size>" is answered with that many
// rows of the benchmark's table (window.__anchorPage), as the program's back end answers a further page.
// Each line of standard input is handed to the page (window.__anchorGo): the benchmark's go.
//   page_anchor_host <pages folder> <page and query, e.g. editor.html?lines=3000>
// Built by the script, not by CMake.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/page_engine.hpp"
#include "platform/page_memory.hpp"
#include "platform/render_probe.hpp"

namespace {

std::string pages_folder;
WebKitWebView* view = nullptr;

const char* mime_of(const std::string& path) {
    const auto dot = path.rfind('.');
    const std::string ext = dot == std::string::npos ? "" : path.substr(dot);
    if (ext == ".html") return "text/html";
    if (ext == ".js") return "text/javascript";
    if (ext == ".css") return "text/css";
    if (ext == ".woff2") return "font/woff2";
    if (ext == ".ttf") return "font/ttf";
    return "application/octet-stream";
}

void on_request(WebKitURISchemeRequest* request, gpointer) {
    std::string path = webkit_uri_scheme_request_get_path(request);
    if (path.find("..") != std::string::npos) path = "/missing";
    std::ifstream file(pages_folder + path, std::ios::binary);
    if (!file) {
        GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
        return;
    }
    std::ostringstream bytes;
    bytes << file.rdbuf();
    const std::string body = bytes.str();
    GBytes* data = g_bytes_new(body.data(), body.size());
    GInputStream* stream = g_memory_input_stream_new_from_bytes(data);
    webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(body.size()), mime_of(path));
    g_object_unref(stream);
    g_bytes_unref(data);
}

// Row x of the benchmark's table as the stand-in fills it: x, "name x", a date of 2024, x * 1.25, a note.
std::string row_json(long x) {
    using namespace std::chrono;
    const year_month_day day{sys_days{year{2024} / January / 1} + days{x % 365}};
    char created[16];
    std::snprintf(created, sizeof created, "%04d-%02u-%02u", int(day.year()), unsigned(day.month()),
                  unsigned(day.day()));
    char amount[32];
    std::snprintf(amount, sizeof amount, "%g", double(x) * 1.25);
    std::ostringstream out;
    out << "[\"" << x << "\",\"name " << x << "\",\"" << created << "\",\"" << amount << "\",\"a note on row " << x
        << "\"]";
    return out.str();
}

void on_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer) {
    JSCValue* value = webkit_javascript_result_get_js_value(result);
    char* text = jsc_value_to_string(value);
    const std::string message = text;
    g_free(text);
    if (message.rfind("say ", 0) == 0) {
        std::printf("[anchor] %s\n", message.c_str() + 4);
        std::fflush(stdout);
        return;
    }
    long offset = 0;
    long size = 0;
    if (std::sscanf(message.c_str(), "page %ld %ld", &offset, &size) != 2) return;
    const long total = std::strtol(g_getenv("ANCHOR_ROWS") ? g_getenv("ANCHOR_ROWS") : "2000", nullptr, 10);
    std::string script = "window.__anchorPage([";
    for (long x = offset + 1; x <= offset + size && x <= total; x++) {
        if (x > offset + 1) script += ',';
        script += row_json(x);
    }
    script += "])";
    webkit_web_view_evaluate_javascript(view, script.data(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
}

gboolean on_input(GIOChannel* input, GIOCondition, gpointer) {
    gchar* line = nullptr;
    if (g_io_channel_read_line(input, &line, nullptr, nullptr, nullptr) != G_IO_STATUS_NORMAL) return G_SOURCE_REMOVE;
    std::string text = line;
    g_free(line);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    std::string script = "window.__anchorGo?.(\"";
    for (const char c : text)
        if (c != '"' && c != '\\') script += c;
    script += "\")";
    webkit_web_view_evaluate_javascript(view, script.data(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
    return G_SOURCE_CONTINUE;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: page_anchor_host <pages folder> <page>\n");
        return 2;
    }
    qv::platform::tune_page_engine();
    gtk_init(&argc, &argv);
    pages_folder = argv[1];
    WebKitWebContext* context = qv::platform::new_page_context();
    webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    webkit_web_context_register_uri_scheme(context, "anchor", on_request, nullptr, nullptr);
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    g_signal_connect(content, "script-message-received::anchor", G_CALLBACK(on_message), nullptr);
    webkit_user_content_manager_register_script_message_handler(content, "anchor");
    view = WEBKIT_WEB_VIEW(
        g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content, nullptr));
    qv::platform::apply_render_policy(webkit_web_view_get_settings(view));

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 1280, 800);
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    webkit_web_view_load_uri(view, (std::string("anchor://bench/") + argv[2]).c_str());
    gtk_widget_show_all(window);
    gtk_widget_grab_focus(GTK_WIDGET(view));
    GIOChannel* input = g_io_channel_unix_new(0);
    g_io_add_watch(input, GIOCondition(G_IO_IN | G_IO_HUP), on_input, nullptr);
    gtk_main();
    return 0;
}

/*
 * Starts desktop launches through GIO and reports each outcome through the caller's OpenDone. A
 * refused URL or path is answered before the function returns; other outcomes arrive later from
 * the main loop. A reveal passes one heap-allocated RevealCall from the session bus lookup to
 * on_bus and then on_shown, and each callback takes ownership of it first. Failing to get the bus
 * or a reply to ShowItems leads to opening the folder instead.
 */
#include "platform/opener.hpp"

#include <gio/gio.h>

#include <memory>

#include "core/fs/path_text.hpp"
#include "core/log/log.hpp"
#include "platform/uri_rules.hpp"

namespace qv::platform {

namespace {

namespace text {
inline constexpr std::string_view kNotAbsolute = "The path to reveal must be absolute";
inline constexpr std::string_view kNoSuchItem = "No such file or folder: ";
}  // namespace text

// Takes over the error: the message is copied before the error is freed, so the caller must not
// use its pointer afterwards. A null error gives "unknown error".
std::string take_error(GError* error) {
    std::string message = error ? error->message : "unknown error";
    g_clear_error(&error);
    return message;
}

void on_launched(GObject*, GAsyncResult* result, gpointer data) {
    std::unique_ptr<OpenDone> done(static_cast<OpenDone*>(data));
    GError* error = nullptr;
    if (g_app_info_launch_default_for_uri_finish(result, &error))
        (*done)({});
    else
        (*done)(fail(take_error(error)));
}

void launch_default(const std::string& uri, OpenDone done) {
    // The callback outlives this call, so it moves to the heap; on_launched deletes it after
    // running it.
    g_app_info_launch_default_for_uri_async(uri.c_str(), nullptr, nullptr, on_launched, new OpenDone(std::move(done)));
}

struct RevealCall {
    std::string item_uri;
    std::string folder_uri;
    OpenDone done;
};

void on_shown(GObject* bus, GAsyncResult* result, gpointer data) {
    std::unique_ptr<RevealCall> call(static_cast<RevealCall*>(data));
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, &error);
    if (reply) {
        g_variant_unref(reply);
        call->done({});
        return;
    }
    // A failed call leaves no reply but sets the error, which take_error frees while the log line
    // is built.
    log::line("shell", "no file manager answered ShowItems ({}); opening the folder", take_error(error));
    launch_default(call->folder_uri, std::move(call->done));
}

void on_bus(GObject*, GAsyncResult* result, gpointer data) {
    std::unique_ptr<RevealCall> call(static_cast<RevealCall*>(data));
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_finish(result, &error);
    if (!bus) {
        g_clear_error(&error);
        launch_default(call->folder_uri, std::move(call->done));
        return;
    }
    GVariantBuilder items;
    g_variant_builder_init(&items, G_VARIANT_TYPE("as"));
    g_variant_builder_add(&items, "s", call->item_uri.c_str());
    // The "(ass)" format is an array of strings followed by one string, and g_variant_new uses up
    // the builder. The release hands the record to on_shown, which runs on failure as well as
    // success, so nothing here may touch `call` afterwards. The pending call keeps its own
    // reference to the bus, which allows the unref below.
    g_dbus_connection_call(bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                           "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(ass)", &items, ""), nullptr,
                           G_DBUS_CALL_FLAGS_NONE, -1, nullptr, on_shown, call.release());
    g_object_unref(bus);
}

std::string file_uri(GFile* file) {
    char* uri = g_file_get_uri(file);
    std::string out = uri;
    g_free(uri);
    return out;
}

}  // namespace

void open_url(const std::string& url, OpenDone done) {
    if (!uri::is_openable_url(url)) return done(fail(uri::text::kSchemeNotAllowed));
    launch_default(url, std::move(done));
}

void reveal_item(const std::string& path, OpenDone done) {
    if (!g_path_is_absolute(path.c_str())) return done(fail(text::kNotAbsolute));
    if (!g_file_test(path.c_str(), G_FILE_TEST_EXISTS))
        return done(fail(std::string(text::kNoSuchItem) + fsio::shown_path(path)));
    GFile* item = g_file_new_for_path(path.c_str());
    GFile* folder = g_file_get_parent(item);
    auto* call = new RevealCall{file_uri(item), file_uri(folder ? folder : item), std::move(done)};
    if (folder) g_object_unref(folder);
    g_object_unref(item);
    g_bus_get(G_BUS_TYPE_SESSION, nullptr, on_bus, call);
}

}  // namespace qv::platform

/*
 * Fetches the clipboard's text with one asynchronous GTK request, keeping the caller's callback on
 * the heap until on_text runs and frees it, with or without text.
 */
#include "platform/clipboard_text.hpp"

#include <gtk/gtk.h>

#include <memory>
#include <utility>

namespace qv::platform {

namespace {

using Done = std::function<void(std::optional<std::string>)>;

void on_text(GtkClipboard*, const gchar* text, gpointer data) {
    const std::unique_ptr<Done> done(static_cast<Done*>(data));
    (*done)(text ? std::optional<std::string>(text) : std::nullopt);
}

}  // namespace

void read_clipboard_text(Done done) {
    gtk_clipboard_request_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), on_text, new Done(std::move(done)));
}

}  // namespace qv::platform

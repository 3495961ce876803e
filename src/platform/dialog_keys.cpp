#include "platform/dialog_keys.hpp"

#include <vector>

namespace qv::platform {

namespace {

// The file dialog whose Save was pressed last, whether it holds the keys typed into it now, and the keys held.
struct HeldKeys {
    GtkWidget* dialog = nullptr;
    bool holding = false;
    std::vector<GdkEvent*> keys;
};

HeldKeys& held() {
    static HeldKeys state;
    return state;
}

// Hands `keys` to `widget`'s window (its focused widget takes them), as if typed there: once what runs now
// is done (a dialog's answer, its grab gone; a folder shown), before any event that came after them.
void hand_over(std::vector<GdkEvent*> keys, GtkWidget* widget) {
    if (keys.empty()) return;
    struct Handover {
        GtkWidget* widget;
        std::vector<GdkEvent*> keys;
    };
    auto* handover = new Handover{widget ? GTK_WIDGET(g_object_ref(widget)) : nullptr, std::move(keys)};
    g_idle_add_full(
        G_PRIORITY_HIGH,
        [](gpointer data) -> gboolean {
            auto* given = static_cast<Handover*>(data);
            GdkWindow* target = given->widget ? gtk_widget_get_window(given->widget) : nullptr;
            for (GdkEvent* key : given->keys) {
                if (target) {
                    if (key->key.window) g_object_unref(key->key.window);
                    key->key.window = GDK_WINDOW(g_object_ref(target));
                    gtk_main_do_event(key);
                }
                gdk_event_free(key);
            }
            if (given->widget) g_object_unref(given->widget);
            delete given;
            return G_SOURCE_REMOVE;
        },
        handover, nullptr);
}

// The dialog's Save came to nothing it answers (a folder shown instead): it goes on taking keys, the held
// ones first.
void give_back_to_dialog() {
    auto& h = held();
    h.holding = false;
    std::vector<GdkEvent*> keys;
    keys.swap(h.keys);
    hand_over(std::move(keys), h.dialog);
}

gboolean on_dialog_key(GtkWidget* dialog, GdkEventKey* event, gpointer) {
    auto& h = held();
    if (!h.holding || dialog != h.dialog) return FALSE;
    h.keys.push_back(gdk_event_copy(reinterpret_cast<GdkEvent*>(event)));
    return TRUE;
}

// A question of the dialog's own (replace the file? the folder is missing) takes the keys typed from now on.
void on_dialog_shadowed(GtkWidget* dialog, gboolean was_grabbed, gpointer) {
    auto& h = held();
    if (!was_grabbed && dialog == h.dialog) h.holding = false;
}

void on_dialog_folder(GtkFileChooser* dialog, gpointer) {
    auto& h = held();
    if (h.holding && GTK_WIDGET(dialog) == h.dialog) give_back_to_dialog();
}

void on_dialog_gone(GtkWidget* dialog, gpointer) {
    auto& h = held();
    if (dialog != h.dialog) return;
    h.dialog = nullptr;
    h.holding = false;
}

// Whether the Save of a dialog may answer: a save dialog with a name in it. With no name GTK does nothing,
// and the dialog takes the keys typed next (a folder's name shows that folder: see on_dialog_folder).
bool may_save(GtkFileChooser* chooser) {
    if (gtk_file_chooser_get_action(chooser) != GTK_FILE_CHOOSER_ACTION_SAVE) return false;
    gchar* name = gtk_file_chooser_get_current_name(chooser);
    const bool named = name && *name && !g_str_has_suffix(name, G_DIR_SEPARATOR_S);
    g_free(name);
    return named;
}

// From the Save of `dialog` on, the keys typed into it are held.
void start_holding(GtkWidget* dialog) {
    if (!may_save(GTK_FILE_CHOOSER(dialog))) return;
    auto& h = held();
    if (h.dialog != dialog) {
        give_back_to_dialog();
        h.dialog = dialog;
        if (!g_object_get_data(G_OBJECT(dialog), "qv-holds-keys")) {
            g_object_set_data(G_OBJECT(dialog), "qv-holds-keys", dialog);
            g_signal_connect(dialog, "key-press-event", G_CALLBACK(on_dialog_key), nullptr);
            g_signal_connect(dialog, "key-release-event", G_CALLBACK(on_dialog_key), nullptr);
            g_signal_connect(dialog, "grab-notify", G_CALLBACK(on_dialog_shadowed), nullptr);
            g_signal_connect(dialog, "current-folder-changed", G_CALLBACK(on_dialog_folder), nullptr);
            g_signal_connect(dialog, "destroy", G_CALLBACK(on_dialog_gone), nullptr);
        }
    }
    h.holding = true;
}

// Once the dialog has taken its Save: still there and not looking the file up (the pointer shows it busy
// meanwhile), it will not answer this Save.
gboolean settle(gpointer dialog) {
    auto& h = held();
    if (h.holding && h.dialog == dialog && !gdk_window_get_cursor(gtk_widget_get_window(h.dialog)))
        give_back_to_dialog();
    return G_SOURCE_REMOVE;
}

// Every dialog's answer passes here before its handlers: a file dialog's Save (GTK stops it while it looks
// the file up, and answers again once it has).
gboolean on_response(GSignalInvocationHint*, guint count, const GValue* values, gpointer) {
    if (count < 2) return TRUE;
    auto* dialog = static_cast<GtkWidget*>(g_value_get_object(&values[0]));
    if (!GTK_IS_FILE_CHOOSER_DIALOG(dialog) || g_value_get_int(&values[1]) != GTK_RESPONSE_ACCEPT) return TRUE;
    start_holding(dialog);
    g_idle_add_full(G_PRIORITY_HIGH, settle, g_object_ref(dialog), g_object_unref);
    return TRUE;  // stays installed
}

// Save pressed by the keyboard looks pressed a moment before it answers: the hold starts at the key.
gboolean on_activate(GSignalInvocationHint*, guint count, const GValue* values, gpointer) {
    if (count < 1) return TRUE;
    auto* button = static_cast<GtkWidget*>(g_value_get_object(&values[0]));
    GtkWidget* dialog = gtk_widget_get_toplevel(button);
    if (GTK_IS_FILE_CHOOSER_DIALOG(dialog) &&
        gtk_dialog_get_response_for_widget(GTK_DIALOG(dialog), button) == GTK_RESPONSE_ACCEPT)
        start_holding(dialog);
    return TRUE;
}

}  // namespace

void hold_keys_after_accept() {
    static const bool installed = [] {
        g_signal_add_emission_hook(g_signal_lookup("response", GTK_TYPE_DIALOG), 0, on_response, nullptr, nullptr);
        g_signal_add_emission_hook(g_signal_lookup("activate", GTK_TYPE_BUTTON), 0, on_activate, nullptr, nullptr);
        return true;
    }();
    (void)installed;
}

void give_held_keys(GtkWindow* window) {
    auto& h = held();
    h.holding = false;
    std::vector<GdkEvent*> keys;
    keys.swap(h.keys);
    hand_over(std::move(keys), GTK_WIDGET(window));
}

}  // namespace qv::platform

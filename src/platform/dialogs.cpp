#include "platform/dialogs.hpp"

#include <filesystem>

#include "core/json/writer.hpp"
#include "platform/dialog_keys.hpp"
#include "platform/shell.hpp"

namespace qv::platform {

namespace {

template <class Fn>
void delete_callback(gpointer data, GClosure*) {
    delete static_cast<Fn*>(data);
}

// Connects `fn` to `signal` for the object's lifetime; the closure owns it.
template <class Fn>
void connect_owned(gpointer object, const char* signal, GCallback handler, Fn fn) {
    g_signal_connect_data(object, signal, handler, new Fn(std::move(fn)), delete_callback<Fn>, GConnectFlags(0));
}

using PathDone = std::function<void(std::optional<std::string>)>;
using AnswerDone = std::function<void(bool)>;

void on_path_response(GtkNativeDialog* dialog, gint response, gpointer data) {
    std::optional<std::string> path;
    if (response == GTK_RESPONSE_ACCEPT) {
        if (char* file = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
            path = file;
            g_free(file);
        }
    }
    PathDone done = std::move(*static_cast<PathDone*>(data));
    g_object_unref(dialog);  // frees `data` with the closure
    done(std::move(path));
}

void add_filters(GtkFileChooser* chooser, const shell_args::DialogArgs& args) {
    if (!args.filters) return;
    for (const auto& filter : *args.filters) {
        GtkFileFilter* f = gtk_file_filter_new();
        gtk_file_filter_set_name(f, filter.name.c_str());
        for (const auto& pattern : shell_args::filter_patterns(filter))
            gtk_file_filter_add_pattern(f, pattern.c_str());
        gtk_file_chooser_add_filter(chooser, f);  // takes the floating reference
    }
}

// The folder of the last file chosen in a save dialog while the program runs (dialogs are main-thread
// only). A page loaded again after its process died keeps it.
std::optional<std::string>& last_saved_in() {
    static std::optional<std::string> folder;
    return folder;
}

// A save dialog opens in the folder of an absolute default path, else in the last folder saved in, else
// at home; a default path's name is the name it offers.
void apply_save_defaults(GtkFileChooser* chooser, const std::optional<std::string>& default_path) {
    const std::string folder = shell_args::save_start_folder(default_path, last_saved_in(), g_get_home_dir());
    gtk_file_chooser_set_current_folder(chooser, folder.c_str());
    if (!default_path) return;
    const std::filesystem::path path(*default_path);
    if (path.has_filename()) gtk_file_chooser_set_current_name(chooser, path.filename().c_str());
}

void on_message_response(GtkDialog* dialog, gint response, gpointer data) {
    AnswerDone done = std::move(*static_cast<AnswerDone*>(data));
    gtk_widget_destroy(GTK_WIDGET(dialog));  // frees `data` with the closure
    done(response == GTK_RESPONSE_YES || response == GTK_RESPONSE_OK);
}

}  // namespace

void choose_path(GtkWindow* parent, PathDialog kind, const shell_args::DialogArgs& args, PathDone done) {
    const auto action = kind == PathDialog::Folder ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                        : kind == PathDialog::Save ? GTK_FILE_CHOOSER_ACTION_SAVE
                                                   : GTK_FILE_CHOOSER_ACTION_OPEN;
    const char* fallback_title = kind == PathDialog::Folder ? "Select Folder"
                                 : kind == PathDialog::Save ? "Save"
                                                            : "Open";
    const char* accept = kind == PathDialog::Folder ? "_Select" : kind == PathDialog::Save ? "_Save" : "_Open";
    GtkFileChooserNative* native = gtk_file_chooser_native_new(args.title ? args.title->c_str() : fallback_title,
                                                               parent, action, accept, "_Cancel");
    auto* chooser = GTK_FILE_CHOOSER(native);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(native), TRUE);
    if (kind == PathDialog::Folder) {
        if (const auto folder = shell_args::start_folder(args.default_path))
            gtk_file_chooser_set_current_folder(chooser, folder->c_str());
    }
    if (kind == PathDialog::Save) {
        gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
        apply_save_defaults(chooser, args.default_path);
        done = [done = std::move(done)](std::optional<std::string> path) {
            if (path) last_saved_in() = std::filesystem::path(*path).parent_path().string();
            done(std::move(path));
        };
    }
    if (kind != PathDialog::Folder) add_filters(chooser, args);
    // Keys typed while the dialog looks the chosen file up reach the page after its answer. The answer goes
    // to the page at once: posted, it would wait behind those keys and the ones typed next, which then found
    // the keyboard where the page had it while the dialog was up (a button of the page's own dialog).
    hold_keys_after_accept();
    done = [done = std::move(done), parent](std::optional<std::string> path) {
        done(std::move(path));
        run_posted_tasks();
        give_held_keys(parent);
    };
    connect_owned(native, "response", G_CALLBACK(on_path_response), std::move(done));
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(native));
}

void show_message(GtkWindow* parent, const std::string& default_title, const shell_args::DialogArgs& args,
                  MessageButtons buttons, AnswerDone done) {
    GtkMessageType type = GTK_MESSAGE_QUESTION;
    if (buttons == MessageButtons::Ok) {
        switch (shell_args::message_kind(args.kind)) {
            case shell_args::MessageKind::Info:
                type = GTK_MESSAGE_INFO;
                break;
            case shell_args::MessageKind::Warning:
                type = GTK_MESSAGE_WARNING;
                break;
            case shell_args::MessageKind::Error:
                type = GTK_MESSAGE_ERROR;
                break;
        }
    }
    // A confirmation that names its act ("Overwrite") gets that button in OK's place, beside Cancel.
    const bool named_ok = buttons == MessageButtons::OkCancel && args.ok_label;
    const auto gtk_buttons = named_ok                              ? GTK_BUTTONS_NONE
                             : buttons == MessageButtons::YesNo    ? GTK_BUTTONS_YES_NO
                             : buttons == MessageButtons::OkCancel ? GTK_BUTTONS_OK_CANCEL
                                                                   : GTK_BUTTONS_OK;
    GtkWidget* dialog =
        gtk_message_dialog_new(parent, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT), type,
                               gtk_buttons, "%s", args.message.value_or("").c_str());
    if (named_ok) {
        gtk_dialog_add_button(GTK_DIALOG(dialog), "_Cancel", GTK_RESPONSE_CANCEL);
        gtk_dialog_add_button(GTK_DIALOG(dialog), shell_args::plain_button_label(*args.ok_label).c_str(),
                              GTK_RESPONSE_OK);
    }
    // A confirmation asks before something is replaced or deleted: Enter answers Cancel.
    if (buttons == MessageButtons::OkCancel) gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
    gtk_window_set_title(GTK_WINDOW(dialog), args.title.value_or(default_title).c_str());
    connect_owned(dialog, "response", G_CALLBACK(on_message_response), std::move(done));
    gtk_widget_show(dialog);
}

int dismiss_dialogs() {
    int count = 0;
    GList* windows = gtk_window_list_toplevels();
    for (GList* w = windows; w; w = w->next) {
        // A file chooser's own window is a dialog too; its response reaches the chooser's handler.
        if (GTK_IS_DIALOG(w->data) && gtk_widget_get_visible(GTK_WIDGET(w->data))) {
            gtk_dialog_response(GTK_DIALOG(w->data), GTK_RESPONSE_DELETE_EVENT);
            ++count;
        }
    }
    g_list_free(windows);
    return count;
}

std::string message_dialogs_json() {
    json::Writer w;
    w.begin_array();
    GList* windows = gtk_window_list_toplevels();
    for (GList* item = windows; item; item = item->next) {
        if (!GTK_IS_MESSAGE_DIALOG(item->data) || !gtk_widget_get_visible(GTK_WIDGET(item->data))) continue;
        GtkDialog* dialog = GTK_DIALOG(item->data);
        gchar* text = nullptr;
        g_object_get(dialog, "text", &text, nullptr);
        w.begin_object();
        w.key("text");
        w.string(text ? text : "");
        g_free(text);
        w.key("buttons");
        w.begin_array();
        GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(dialog));
        const char* enter = nullptr;
        // The answers the boxes here have, in the order GTK lays them out.
        for (const GtkResponseType response :
             {GTK_RESPONSE_CANCEL, GTK_RESPONSE_NO, GTK_RESPONSE_OK, GTK_RESPONSE_YES}) {
            GtkWidget* button = gtk_dialog_get_widget_for_response(dialog, response);
            if (!button || !GTK_IS_BUTTON(button)) continue;
            const char* label = gtk_button_get_label(GTK_BUTTON(button));
            w.string(label ? label : "");
            if (button == focus) enter = label;
        }
        w.end_array();
        w.key("enter");
        if (enter) {
            w.string(enter);
        } else {
            w.null();
        }
        w.end_object();
    }
    g_list_free(windows);
    w.end_array();
    return w.take();
}

}  // namespace qv::platform

/*
 * Moves file lists to and from GTK's clipboard. A read is a chain of callbacks sharing one
 * ReadRequest: on_targets notes what is offered, then the copied-files list is asked for, or the
 * URI list followed by KDE's mark. The chain and a timer race, and finish lets the first of them
 * answer. A write builds one ClipboardOffer and passes its ownership to GTK, which calls
 * give_offer whenever a program pastes and drop_offer when the contents are replaced.
 */
#include "platform/clipboard_files.hpp"

#include <gtk/gtk.h>

#include <memory>
#include <string_view>
#include <utility>

namespace qv::platform {

namespace {

namespace format = clipboard_format;

// How long the clipboard's owner has to answer a read before the clipboard counts as busy.
constexpr guint kOwnerAnswerMs = 1000;

// What each offered target gives.
enum Target : guint { kCopiedFiles, kUriList, kKdeCut, kText };

// Null without a display; the public functions turn that into kClipboardBusy.
GtkClipboard* desktop_clipboard() {
    GdkDisplay* display = gdk_display_get_default();
    return display ? gtk_clipboard_get_for_display(display, GDK_SELECTION_CLIPBOARD) : nullptr;
}

// The temporary string adds the terminating NUL that a string_view does not promise. FALSE creates
// a missing atom, so equal names give equal atoms and on_targets can compare them directly.
GdkAtom atom(std::string_view name) {
    return gdk_atom_intern(std::string(name).c_str(), FALSE);
}

// --- writing -------------------------------------------------------------------------------------------

void give_offer(GtkClipboard*, GtkSelectionData* selection, guint target, gpointer data) {
    // Each case matches the number registered with the target in put_files_on_clipboard, so one
    // number can serve several target names.
    const auto& offer = *static_cast<const ClipboardOffer*>(data);
    const auto give = [selection](const std::string& bytes) {
        // 8 is the width of one unit in bits: the data goes out as plain bytes, with no byte
        // swapping.
        gtk_selection_data_set(selection, gtk_selection_data_get_target(selection), 8,
                               reinterpret_cast<const guchar*>(bytes.data()), static_cast<gint>(bytes.size()));
    };
    switch (target) {
        case kCopiedFiles:
            return give(offer.copied_files);
        case kUriList:
            return give(offer.uri_list);
        case kKdeCut:
            return give(offer.kde_cut);
        default:
            // Text is offered under several target names, and GTK encodes it here for the one that
            // was asked for.
            gtk_selection_data_set_text(selection, offer.text.c_str(), static_cast<gint>(offer.text.size()));
    }
}

void drop_offer(GtkClipboard*, gpointer data) {
    delete static_cast<ClipboardOffer*>(data);
}

// clear_clipboard registers no targets and passes no data, so there is nothing to serve and
// nothing to free.
void give_nothing(GtkClipboard*, GtkSelectionData*, guint, gpointer) {}
void drop_nothing(GtkClipboard*, gpointer) {}

// --- reading -------------------------------------------------------------------------------------------

struct ReadRequest {
    // Moved out by finish, so it must not be called from anywhere else.
    ClipboardRead done;
    bool answered = false;
    // The timeout's source id; zero once there is no source left to remove.
    guint timer = 0;
    bool uri_list_offered = false;
    bool kde_cut_offered = false;
    // Kept from the URI list's reply until the reply with KDE's mark, which adds only the cut
    // flag.
    std::vector<std::string> paths;
};
using RequestRef = std::shared_ptr<ReadRequest>;

// Each callback GTK holds keeps the request alive, also when it comes back after the answer went.
gpointer hold(const RequestRef& request) {
    // Every box made here needs exactly one release: take does it for the clipboard callbacks, the
    // destroy notify for the timer.
    return new RequestRef(request);
}
// Frees the box but returns its own reference, so the request lives to the end of the calling
// callback.
RequestRef take(gpointer data) {
    const std::unique_ptr<RequestRef> box(static_cast<RequestRef*>(data));
    return *box;
}

// Answers at most once. The flag is set and the callback moved out before it runs, so a call made
// from inside it returns at once. Removing the timer also frees the timer's reference, so the
// caller must hold one of its own.
void finish(ReadRequest& request, Result<ClipboardFileList> result) {
    if (request.answered) return;
    request.answered = true;
    if (request.timer != 0) g_source_remove(std::exchange(request.timer, 0U));
    const ClipboardRead done = std::move(request.done);
    done(std::move(result));
}

gboolean on_owner_silent(gpointer data) {
    // Copied rather than taken, because the timer's destroy notify deletes the box. Zeroing the id
    // next keeps finish from removing a source that the return value already ends.
    const RequestRef request = *static_cast<RequestRef*>(data);
    request->timer = 0;  // this source ends with this call
    finish(*request, fail(text::kClipboardBusy));
    return G_SOURCE_REMOVE;
}

// GTK reports a failed transfer as a negative length, so it reads like empty data. The view points
// into the selection and is valid only during the callback.
std::string_view bytes_of(GtkSelectionData* selection) {
    const gint length = gtk_selection_data_get_length(selection);
    if (length <= 0) return {};
    return {reinterpret_cast<const char*>(gtk_selection_data_get_data(selection)), static_cast<std::size_t>(length)};
}

// Needs no check for an earlier answer, since finish ignores a late one. A missing or failed mark
// counts as a copy.
void on_kde_cut(GtkClipboard*, GtkSelectionData* selection, gpointer data) {
    const RequestRef request = take(data);
    finish(*request, ClipboardFileList{std::move(request->paths), read_kde_cut(bytes_of(selection))});
}

void on_uri_list(GtkClipboard* clipboard, GtkSelectionData* selection, gpointer data) {
    const RequestRef request = take(data);
    if (request->answered) return;
    request->paths = read_uri_list(bytes_of(selection));
    // Without paths the cut mark would change nothing, so the second request is spared.
    if (!request->kde_cut_offered || request->paths.empty()) {
        return finish(*request, ClipboardFileList{std::move(request->paths), false});
    }
    gtk_clipboard_request_contents(clipboard, atom(format::kKdeCut), on_kde_cut, hold(request));
}

// No file format offered is a normal result, an empty list, not an error.
void ask_uri_list(GtkClipboard* clipboard, const RequestRef& request) {
    if (!request->uri_list_offered) return finish(*request, ClipboardFileList{});
    gtk_clipboard_request_contents(clipboard, atom(format::kUriList), on_uri_list, hold(request));
}

void on_copied_files(GtkClipboard* clipboard, GtkSelectionData* selection, gpointer data) {
    const RequestRef request = take(data);
    if (request->answered) return;
    // Data without a valid first line falls through to the URI list. A valid first line settles
    // the read even when no local path follows it.
    if (auto list = read_copied_files(bytes_of(selection))) return finish(*request, std::move(*list));
    ask_uri_list(clipboard, request);
}

void on_targets(GtkClipboard* clipboard, GdkAtom* atoms, gint count, gpointer data) {
    // Taken before the check below, so the box is freed for a late reply too.
    const RequestRef request = take(data);
    if (request->answered) return;
    const auto offered = [&](std::string_view name) {
        const GdkAtom wanted = atom(name);
        // A count of zero or less skips the loop, so nothing is offered and the read ends with an
        // empty list.
        for (gint i = 0; i < count; ++i)
            if (atoms[i] == wanted) return true;
        return false;
    };
    request->uri_list_offered = offered(format::kUriList);
    request->kde_cut_offered = offered(format::kKdeCut);
    if (offered(format::kGnomeFiles)) {
        gtk_clipboard_request_contents(clipboard, atom(format::kGnomeFiles), on_copied_files, hold(request));
        return;
    }
    ask_uri_list(clipboard, request);
}

}  // namespace

void read_clipboard_files(ClipboardRead done) {
    GtkClipboard* clipboard = desktop_clipboard();
    // This answer comes before the function returns, so callers must be ready for the callback at
    // once.
    if (!clipboard) return done(fail(text::kClipboardBusy));
    auto request = std::make_shared<ReadRequest>();
    request->done = std::move(done);
    // The timer first: an owner in this process answers at once, inside the request below.
    request->timer = g_timeout_add_full(G_PRIORITY_DEFAULT, kOwnerAnswerMs, on_owner_silent, hold(request),
                                        [](gpointer data) { delete static_cast<RequestRef*>(data); });
    gtk_clipboard_request_targets(clipboard, on_targets, hold(request));
}

Status put_files_on_clipboard(const std::vector<std::string>& paths, bool cut) {
    // Built before the clipboard is touched, so a bad path leaves the present contents in place.
    auto offer = offer_files(paths, cut);
    if (!offer) return fail(offer.error());
    GtkClipboard* clipboard = desktop_clipboard();
    if (!clipboard) return fail(text::kClipboardBusy);

    GtkTargetList* targets = gtk_target_list_new(nullptr, 0);
    gtk_target_list_add(targets, atom(format::kGnomeFiles), 0, kCopiedFiles);
    gtk_target_list_add(targets, atom(format::kMateFiles), 0, kCopiedFiles);
    gtk_target_list_add(targets, atom(format::kUriList), 0, kUriList);
    gtk_target_list_add(targets, atom(format::kKdeCut), 0, kKdeCut);
    // GTK adds its whole set of text targets, all under this one number.
    gtk_target_list_add_text_targets(targets, kText);
    gint count = 0;
    GtkTargetEntry* table = gtk_target_table_new_from_list(targets, &count);
    gtk_target_list_unref(targets);

    auto* owned = new ClipboardOffer(std::move(*offer));
    const gboolean taken =
        gtk_clipboard_set_with_data(clipboard, table, static_cast<guint>(count), give_offer, drop_offer, owned);
    gtk_target_table_free(table, count);
    if (!taken) {
        delete owned;  // GTK drops the offer only once it held it
        return fail(text::kCouldNotPutFiles);
    }
    // A clipboard manager may keep every target when the program exits.
    gtk_clipboard_set_can_store(clipboard, nullptr, 0);
    return {};
}

Status clear_clipboard() {
    GtkClipboard* clipboard = desktop_clipboard();
    if (!clipboard) return fail(text::kClipboardBusy);
    // Owning the clipboard with no targets at all: another program's list goes, and nothing is offered.
    static GtkTargetEntry unused{const_cast<gchar*>("x-qv-nothing"), 0, 0};
    // If the program's own offer was there, GTK calls drop_offer for it as the new owner data goes
    // in.
    if (!gtk_clipboard_set_with_data(clipboard, &unused, 0, give_nothing, drop_nothing, nullptr)) {
        return fail(text::kCouldNotClear);
    }
    return {};
}

}  // namespace qv::platform

#include "platform/refused_start.hpp"

#include <gtk/gtk.h>

namespace qv::platform {

namespace {

gboolean close_on_escape(GtkWidget* window, GdkEventKey* event, gpointer) {
    if (event->keyval != GDK_KEY_Escape) return FALSE;
    gtk_widget_destroy(window);
    return TRUE;
}

}  // namespace

void show_refused_start(const std::string& title, const std::string& text) {
    g_set_prgname("quorvane");
    if (!gtk_init_check(nullptr, nullptr)) return;
    // A window of its own, not a dialog: there is no window yet that a dialog could belong to.
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), title.c_str());
    gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
    gtk_window_set_resizable(GTK_WINDOW(window), FALSE);
    gtk_container_set_border_width(GTK_CONTAINER(window), 18);

    GtkWidget* icon = gtk_image_new_from_icon_name("dialog-error", GTK_ICON_SIZE_DIALOG);
    gtk_widget_set_valign(icon, GTK_ALIGN_START);
    GtkWidget* label = gtk_label_new(text.c_str());  // plain text, never markup
    gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
    gtk_label_set_line_wrap_mode(GTK_LABEL(label), PANGO_WRAP_WORD_CHAR);  // a long path breaks too
    gtk_label_set_max_width_chars(GTK_LABEL(label), 60);
    gtk_label_set_selectable(GTK_LABEL(label), TRUE);  // the path can be copied
    gtk_label_set_xalign(GTK_LABEL(label), 0);
    GtkWidget* close = gtk_button_new_with_mnemonic("_Close");
    gtk_widget_set_halign(close, GTK_ALIGN_END);

    GtkWidget* message = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 12);
    gtk_box_pack_start(GTK_BOX(message), icon, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(message), label, TRUE, TRUE, 0);
    GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 18);
    gtk_box_pack_start(GTK_BOX(column), message, TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(column), close, FALSE, FALSE, 0);
    gtk_container_add(GTK_CONTAINER(window), column);

    g_signal_connect_swapped(close, "clicked", G_CALLBACK(gtk_widget_destroy), window);
    g_signal_connect(window, "key-press-event", G_CALLBACK(close_on_escape), nullptr);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    gtk_widget_show_all(window);
    // The button has the focus, and the label's text shows unselected (a selectable label selects it all
    // when it is first shown).
    gtk_widget_grab_focus(close);
    gtk_label_select_region(GTK_LABEL(label), 0, 0);
    gtk_main();
}

}  // namespace qv::platform

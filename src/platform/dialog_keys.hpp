// platform/dialog_keys.hpp — keys typed into a file dialog after its Save (or Open, Select) and before it
// answers. GTK's file chooser shows Save pressed by the keyboard for a moment, then looks the chosen file up,
// and answers only then, reading its name field anew: keys typed meanwhile went into the name ("report.sql"
// saved as "report.sqlsel") and never reached the editor. They are held from the press of Save and handed to
// the window, in the order typed, once the dialog has answered; to the dialog itself when that Save came to
// nothing it answers (no name; a folder shown instead). Main thread only.
#pragma once
#include <gtk/gtk.h>

namespace qv::platform {

// From now on, a file dialog's Save holds the keys typed into it until `give_held_keys` (once per process).
void hold_keys_after_accept();

// Hands the held keys to `window` (its focused widget: the page), as if typed there, in order.
void give_held_keys(GtkWindow* window);

}  // namespace qv::platform

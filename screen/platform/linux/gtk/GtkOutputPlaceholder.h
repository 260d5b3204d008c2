// The output window's content until the presentation's own view takes its place: plain black over the
// whole window, so the audience never sees anything else.
#pragma once

#include <gtk/gtk.h>

namespace tarvello {

// A new, floating widget.
GtkWidget* makeOutputPlaceholder();

}  // namespace tarvello

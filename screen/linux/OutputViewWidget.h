// The output window's content on GTK: black everywhere, and the stage widget (the scene widget of the
// output's stage) turned, scaled to fit and centred as OutputStage.h says, through the transform of its
// allocation. Follows an orientation change at once.
#pragma once

#include <gtk/gtk.h>

#include "model/Screen.h"

namespace tarvello {

// A new widget (floating reference) that takes `stage` as its only child.
GtkWidget* makeOutputViewWidget(GtkWidget* stage, ScreenOrientation orientation);
void setOutputViewOrientation(GtkWidget* outputView, ScreenOrientation orientation);

}  // namespace tarvello

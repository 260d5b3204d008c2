// What GTK 4 no longer offers for placing windows, done through the X window system where it runs: exact
// position and size, raising without focus, window-manager states (above others, on every workspace,
// out of the task bar) and RandR's mirror sets. Every function is a no-op on other window systems (Wayland
// leaves placement to the compositor).
#pragma once

#include <gdk/gdk.h>

#include <set>
#include <string>

#include "platform/Displays.h"

namespace tarvello::x11 {

bool isX11(GdkDisplay* display);

// Moves and sizes the surface's window in desktop coordinates (the window manager may still adjust it).
void moveResize(GdkSurface* surface, const DisplayRect& frame);
// Puts the window on top of its siblings without giving it the focus.
void raise(GdkSurface* surface);
// Asks the window manager to keep the window above normal windows, on every workspace and out of the task
// bar, pager and window cycling; or to drop all of that.
void setAudienceWindowStates(GdkSurface* surface, bool audience);
// Tells the window manager not to give the window the focus when it is mapped.
void setNoFocusOnMap(GdkSurface* surface);

// The connector names of every monitor that RandR reports as driving more than one output.
std::set<std::string> connectorsDrivingSeveralOutputs(GdkDisplay* display);

}  // namespace tarvello::x11

// The desktop program: a GTK application that owns the services, starts the shell when it starts up,
// shows the control window, stays alive without windows, and ends through the quit path (also on SIGINT
// and SIGTERM, without a question). One runs per session: a second launch shows the running program's
// control window and ends.
#pragma once

#include "app/DesktopServices.h"

namespace tarvello {

// The message printed when no display can be opened.
inline constexpr const char* noDisplayMessage =
    "Tarvello Screen needs a graphical desktop session: no display could be opened "
    "(DISPLAY or WAYLAND_DISPLAY must name a running display server).";

// Runs until the program is quit; answers the exit status. The inputs' endpoint configuration has been
// checked already: a broken one never gets this far.
int runDesktopProgram(const DesktopProgramInputs& inputs);

}  // namespace tarvello

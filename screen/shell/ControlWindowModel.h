// What the control window shows, computed from the output controller, the update controller and the
// application state, so that the window only draws it: the header (display picker, show/hide button, status
// line), the mirroring warning, the page below, and the state of the menu commands.
#pragma once

#include "platform/ControlWindowContent.h"
#include "shell/MacOutputController.h"
#include "shell/MacUpdateController.h"
#include "state/AppState.h"

namespace tarvello {

// The screen counts as activated: claimed by an account and no pairing code pending.
bool countsAsActivated(const AppState& state);

// `controlPageStopped`: the control page went away and is being loaded again.
ControlWindowModel controlWindowModel(const MacOutputController& output, const AppState& state,
                                      bool controlPageStopped);

ControlWindowMenus controlWindowMenus(const MacOutputController& output, const MacUpdateController& updates);

// The control window's fixed texts and sizes, with the program's icon.
ControlWindowFrame controlWindowFrame(std::string iconName);

}  // namespace tarvello

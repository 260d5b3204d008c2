// The content of the control window, worked out from the output controller and the application state so
// that its platform side (the GTK control window) only draws it: the header (display picker, show/hide
// button, status line), the mirroring warning, the page below, and the window's fixed texts. Also the
// state of the application's menu commands.
#pragma once

#include <string>

#include "platform/ControlWindowContent.h"
#include "shell/MacOutputController.h"
#include "shell/MacUpdateController.h"

namespace tarvello {

class AppState;

class MacControlView {
  public:
    // Both must outlive the view.
    MacControlView(const MacOutputController& output, const AppState& state)
        : output_(output), state_(state) {}

    // The screen counts as activated: claimed by an account and no pairing code pending.
    static bool isActivated(const AppState& state);
    // The window's fixed texts and sizes, with the program's icon.
    static ControlWindowFrame frame(std::string iconName);

    // What the window shows now; `controlPageStopped`: the control page went away and is being loaded
    // again.
    ControlWindowModel content(bool controlPageStopped) const;

  private:
    const MacOutputController& output_;
    const AppState& state_;
};

ControlWindowMenus controlWindowMenus(const MacOutputController& output, const MacUpdateController& updates);

}  // namespace tarvello

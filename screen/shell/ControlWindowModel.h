// What the control window shows, computed from the output controller, the update controller and the
// application state, so that the window only draws it: the header (display picker, show/hide button, status
// line), the mirroring warning, the page below, and the state of the menu commands.
#pragma once

#include <string>
#include <vector>

#include "shell/MacOutputController.h"
#include "shell/MacUpdateController.h"
#include "state/AppState.h"

namespace tarvello {

// The screen counts as activated: claimed by an account and no pairing code pending.
bool countsAsActivated(const AppState& state);

struct DisplayPickerRow {
    std::string title;
    std::string tag;  // given to `selectDisplay` when chosen; empty: no display
    bool enabled = true;
    bool operator==(const DisplayPickerRow&) const = default;
};

enum class ControlWindowPage { pairing, control };

struct ControlWindowModel {
    bool headerEnabled = false;
    std::vector<DisplayPickerRow> pickerRows;
    std::string pickerValue;  // the tag of the chosen row
    std::string outputButtonTitle;
    bool outputButtonEnabled = false;
    std::string statusText;
    bool showsMirroringWarning = false;
    ControlWindowPage page = ControlWindowPage::pairing;
};

ControlWindowModel controlWindowModel(const MacOutputController& output, const AppState& state);

struct ControlWindowMenus {
    std::string aboutTitle;
    std::string outputItemTitle;
    bool outputItemEnabled = false;
    bool checkForUpdatesEnabled = false;
};

ControlWindowMenus controlWindowMenus(const MacOutputController& output, const MacUpdateController& updates);

}  // namespace tarvello

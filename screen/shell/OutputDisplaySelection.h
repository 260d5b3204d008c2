// The output controller's values: a connected display as it lists it, and the operator's choice.
#pragma once

#include <optional>
#include <string>

#include "platform/Displays.h"

namespace tarvello {

using MacOutputDisplay = ConnectedDisplay;

struct OutputDisplaySelection {
    // The chosen display's id; nothing when none is chosen.
    std::optional<std::string> selectedID;
    // The output window shows on the chosen display.
    bool isShowing = false;
    // The chosen display was found missing, and the output has not been shown on it since.
    bool disconnected = false;
    bool operator==(const OutputDisplaySelection&) const = default;
};

}  // namespace tarvello

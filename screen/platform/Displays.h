// The displays port: the connected monitors with stable ids, and the display that the control window is on.
// Both change signals deliver on the main loop.
#pragma once

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/Signal.h"

namespace tarvello {

// A rectangle in the desktop's layout coordinates (logical pixels, origin at the top left).
struct DisplayRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    // Shrunk by `inset` on every side; never narrower or lower than nothing.
    DisplayRect insetBy(int inset) const {
        return {x + inset, y + inset, std::max(0, width - 2 * inset), std::max(0, height - 2 * inset)};
    }
    bool operator==(const DisplayRect&) const = default;
};

struct ConnectedDisplay {
    // Stable across reconnects and restarts of the program: what the operator's choice is stored under.
    std::string id;
    std::string name;       // shown to the operator
    DisplayRect frame;      // the whole monitor
    DisplayRect workArea;   // without panels and docks; the whole monitor when the desktop tells none
    bool mirrored = false;  // shows the same picture as another monitor
    bool operator==(const ConnectedDisplay&) const = default;
};

class Displays {
  public:
    virtual ~Displays() = default;

    // The connected monitors in the desktop's order. A monitor without a stable id is left out.
    virtual std::vector<ConnectedDisplay> connectedDisplays() const = 0;
    // Runs `handler` after monitors were added, removed, moved, resized or (un)mirrored.
    [[nodiscard]] virtual Subscription onDisplaysChanged(std::function<void()> handler) = 0;

    // The id of the monitor that shows the control window; nothing while it has none (not yet mapped).
    virtual std::optional<std::string> controlWindowDisplayId() const = 0;
    // Runs `handler` after the control window moved to another monitor, or first got one.
    [[nodiscard]] virtual Subscription onControlWindowDisplayChanged(std::function<void()> handler) = 0;
};

}  // namespace tarvello

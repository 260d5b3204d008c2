// How the desktop's monitors become the displays the operator chooses from: a stable id made from what the
// monitor tells of itself, a readable name, and whether it shows the same picture as another monitor.
// Free of any toolkit so that the rules can be checked on plain values.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/Displays.h"

namespace tarvello {

// What the toolkit and the window system report of one monitor. Absent texts are empty.
struct MonitorFacts {
    std::string manufacturer;
    std::string model;
    std::string connector;
    DisplayRect frame;
    DisplayRect workArea;
    // The window system drives several outputs from this one monitor (a hardware mirror set).
    bool drivesSeveralOutputs = false;
};

// A name-based UUID (SHA-1, version 5) of "manufacturer|model|connector" in the program's own namespace, in
// the upper-case 8-4-4-4-12 form: the same monitor on the same connector keeps its id across runs and
// restarts, and two identical monitors on different connectors differ.
std::string monitorUuid(std::string_view manufacturer, std::string_view model, std::string_view connector);

// "manufacturer model" when both are known, else the connector, else "Display " and `position` (1-based).
std::string monitorName(const MonitorFacts& monitor, std::size_t position);

// The displays of the monitors, in their order. A monitor that tells neither its model nor its connector
// has no stable id and is left out. A display is mirrored when another monitor covers exactly the same
// area of the desktop, or when it drives several outputs.
std::vector<ConnectedDisplay> connectedDisplaysOf(const std::vector<MonitorFacts>& monitors);

}  // namespace tarvello

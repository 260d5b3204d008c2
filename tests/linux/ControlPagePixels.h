// Finding the control page on the screen by its colours, as a person looking at the control window would.
#pragma once

#include <optional>

#include "XvfbSession.h"

namespace tarvello::testing {

// The control page's play button: the block of the page's accent colour of its size (3.4 by 3 of the
// page's 15-pixel units) in the left column, once the page's headings are drawn in their muted grey.
// Where it is shows where the transport's other buttons are. Nothing while the control window (its area on
// the screen is `control`) does not show the page with its text.
std::optional<WindowArea> playButtonOf(const XvfbSession& session, const WindowArea& control);

}  // namespace tarvello::testing

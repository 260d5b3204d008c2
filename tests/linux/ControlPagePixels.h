// The shipped control page as it shows on the screen of a private session, found by its colours: the
// program's windows are read from outside, as pixels.
#pragma once

#include <optional>
#include <vector>

#include "XvfbSession.h"

namespace tarvello::testing {

bool near(const Rgb& pixel, const Rgb& colour, int tolerance);

// The bounding boxes of the connected areas of `picture` within `tolerance` of `colour`.
std::vector<WindowArea> colourBlocks(const ScreenPicture& picture, const Rgb& colour, int tolerance);

// The control page's play button: the block of the page's accent colour of its size (3.4 by 3 of the
// page's 15-pixel units) in the left column, once the page's headings are drawn in their muted grey.
// Where it is shows where the transport's other buttons are. Nothing while the control window does not
// show the page with its text.
std::optional<WindowArea> playButtonOf(const XvfbSession& session, const WindowArea& control);

// The row of the current item in the page's lists, drawn in the accent colour: only a page that has the
// screen's state shows it. Nothing while there is none.
std::optional<WindowArea> currentItemRowOf(const XvfbSession& session, const WindowArea& control);

}  // namespace tarvello::testing

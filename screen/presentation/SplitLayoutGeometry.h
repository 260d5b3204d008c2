// Where the regions of a split lie. Pure functions of the layout, the region name and the size, so that the
// split view and its tests agree on every frame.
#pragma once

#include <string_view>

#include "base/Geometry.h"
#include "model/Playlist.h"

namespace tarvello {

// The region's rectangle as fractions of the split's width and height (top-left origin); the zero
// rectangle for a name that is not a region of the layout (names compare exactly, case-sensitively).
Rect splitUnitRect(SplitLayout layout, std::string_view region);

// The region's frame in a split of `size` points.
Rect splitRegionFrame(SplitLayout layout, std::string_view region, Size size);

}  // namespace tarvello

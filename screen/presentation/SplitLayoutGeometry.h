// Where the regions of a split lie and where a region's still picture lands in it. Pure functions of the
// layout, the region name and the sizes, so that the split view and its tests agree on every frame.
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

// Where a picture of `image` size is drawn in a region of `region` size: scaled to fit inside (fit) or to
// cover (fill, overflowing on one axis) and centred. The zero rectangle when any side is not positive.
Rect splitImageRect(SplitFit fit, Size image, Size region);

}  // namespace tarvello

/*
 * Finds a region's place by looking up layout and name together in a constant table of fractions
 * and scaling the match by the split's size; nothing is stored between calls.
 */
#include "presentation/SplitLayoutGeometry.h"

#include <algorithm>
#include <array>

namespace tarvello {

namespace {

struct RegionRect {
    SplitLayout layout;
    std::string_view region;
    Rect unit;
};

// Within each layout the rectangles fill the unit square without gap or overlap. Names such as
// topLeft occur in two layouts, so a name alone does not identify an entry.
constexpr std::array regionRects{
    RegionRect{SplitLayout::two, "left", {0, 0, 0.5, 1}},
    RegionRect{SplitLayout::two, "right", {0.5, 0, 0.5, 1}},
    RegionRect{SplitLayout::largeLeft, "largeLeft", {0, 0, 0.5, 1}},
    RegionRect{SplitLayout::largeLeft, "topRight", {0.5, 0, 0.5, 0.5}},
    RegionRect{SplitLayout::largeLeft, "bottomRight", {0.5, 0.5, 0.5, 0.5}},
    RegionRect{SplitLayout::largeRight, "topLeft", {0, 0, 0.5, 0.5}},
    RegionRect{SplitLayout::largeRight, "bottomLeft", {0, 0.5, 0.5, 0.5}},
    RegionRect{SplitLayout::largeRight, "largeRight", {0.5, 0, 0.5, 1}},
    RegionRect{SplitLayout::quad, "topLeft", {0, 0, 0.5, 0.5}},
    RegionRect{SplitLayout::quad, "topRight", {0.5, 0, 0.5, 0.5}},
    RegionRect{SplitLayout::quad, "bottomLeft", {0, 0.5, 0.5, 0.5}},
    RegionRect{SplitLayout::quad, "bottomRight", {0.5, 0.5, 0.5, 0.5}},
};

}  // namespace

Rect splitUnitRect(SplitLayout layout, std::string_view region) {
    for (const RegionRect& entry : regionRects) {
        if (entry.layout == layout && entry.region == region)
            return entry.unit;
    }
    return {};
}

// For quad, bottomRight in 1920 x 1080 gives {960, 540, 960, 540}; an unknown name gives an empty
// frame at the origin.
Rect splitRegionFrame(SplitLayout layout, std::string_view region, Size size) {
    const Rect unit = splitUnitRect(layout, region);
    return {size.width * unit.x, size.height * unit.y, size.width * unit.width, size.height * unit.height};
}

}  // namespace tarvello

#include "presentation/scene/OutputStage.h"

#include <algorithm>
#include <cmath>

namespace tarvello {

namespace {

constexpr Size landscape{1920, 1080};

}  // namespace

Size stageSize(ScreenOrientation orientation) {
    if (orientation == ScreenOrientation::normal)
        return landscape;
    return {landscape.height, landscape.width};
}

StageTransform stageTransform(ScreenOrientation orientation, double windowWidth, double windowHeight) {
    StageTransform result;
    result.stage = stageSize(orientation);
    switch (orientation) {
        case ScreenOrientation::normal:
            result.rotationDegrees = 0;
            break;
        case ScreenOrientation::left:
            result.rotationDegrees = -90;
            break;
        case ScreenOrientation::right:
            result.rotationDegrees = 90;
            break;
    }
    // A turned portrait stage covers the landscape one, so one factor serves every orientation. A window
    // not laid out yet has no size: nothing is drawn rather than a negative or infinite scale.
    const double width = std::max(0.0, windowWidth);
    const double height = std::max(0.0, windowHeight);
    result.scale = std::min(width / landscape.width, height / landscape.height);
    result.center = {width / 2, height / 2};
    return result;
}

Point stageToWindow(const StageTransform& transform, Point stagePoint) {
    const double dx = (stagePoint.x - transform.stage.width / 2) * transform.scale;
    const double dy = (stagePoint.y - transform.stage.height / 2) * transform.scale;
    const double radians = transform.rotationDegrees * M_PI / 180;
    const double c = std::cos(radians);
    const double s = std::sin(radians);
    // y grows downwards, so a positive angle turns clockwise on screen.
    return {transform.center.x + dx * c - dy * s, transform.center.y + dx * s + dy * c};
}

}  // namespace tarvello

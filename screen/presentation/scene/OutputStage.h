// The output's stage: the presentation is laid out on a fixed stage (landscape, or portrait for a screen
// turned to the left or right), turned to match the screen, scaled to fit the window without cropping and
// centred; what the stage leaves uncovered is black.
#pragma once

#include "base/Geometry.h"
#include "model/Screen.h"

namespace tarvello {

// The stage in its own points, before it is turned.
Size stageSize(ScreenOrientation orientation);

// How the stage is placed in a window of `windowWidth` x `windowHeight` points: the stage's centre goes to
// `center`, then the stage is turned by `rotationDegrees` (clockwise on screen) and scaled by `scale`,
// both about its centre.
struct StageTransform {
    Size stage{};
    double rotationDegrees = 0;
    double scale = 1;
    Point center{};

    bool operator==(const StageTransform&) const = default;
};

StageTransform stageTransform(ScreenOrientation orientation, double windowWidth, double windowHeight);

// Where a stage point lands in the window.
Point stageToWindow(const StageTransform& transform, Point stagePoint);

}  // namespace tarvello

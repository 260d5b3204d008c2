// Points, sizes and rectangles in points (the drawing unit of the views), y growing downwards.
#pragma once

#include <algorithm>

namespace tarvello {

struct Point {
    double x = 0;
    double y = 0;
    bool operator==(const Point&) const = default;
};

struct Size {
    double width = 0;
    double height = 0;
    bool operator==(const Size&) const = default;
};

struct Rect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    static Rect ofSize(Size size) { return {0, 0, size.width, size.height}; }
    Point origin() const { return {x, y}; }
    Size size() const { return {width, height}; }
    double maxX() const { return x + width; }
    double maxY() const { return y + height; }
    Point center() const { return {x + width / 2, y + height / 2}; }
    Rect offsetBy(double dx, double dy) const { return {x + dx, y + dy, width, height}; }
    // Smaller by the insets on each side; never negative.
    Rect inset(double left, double top, double right, double bottom) const {
        return {x + left, y + top, std::max(0.0, width - left - right), std::max(0.0, height - top - bottom)};
    }

    bool operator==(const Rect&) const = default;
};

// `size` placed inside `bounds`: centred on both axes.
inline Rect centeredIn(Size size, const Rect& bounds) {
    return {bounds.x + (bounds.width - size.width) / 2, bounds.y + (bounds.height - size.height) / 2,
            size.width, size.height};
}

}  // namespace tarvello

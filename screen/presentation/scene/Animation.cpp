#include "presentation/scene/Animation.h"

#include <algorithm>
#include <cmath>

namespace tarvello {

namespace {

// One coordinate of the cubic Bézier with end points 0 and 1 and control values a and b.
double bezier(double a, double b, double s) {
    const double u = 1 - s;
    return 3 * u * u * s * a + 3 * u * s * s * b + s * s * s;
}

}  // namespace

double easeInOutCurve(double t) {
    t = std::clamp(t, 0.0, 1.0);
    // x(s) rises monotonically on [0, 1]: bisection finds the parameter of t to double precision.
    double low = 0;
    double high = 1;
    for (int step = 0; step < 60; ++step) {
        const double mid = (low + high) / 2;
        (bezier(0.42, 0.58, mid) < t ? low : high) = mid;
    }
    return bezier(0.0, 1.0, (low + high) / 2);
}

double Animation::progress(double elapsed) const {
    if (elapsed <= 0)
        return 0;
    if (duration <= 0)
        return 1;
    double run = elapsed / duration;
    if (!repeatsForever) {
        run = std::min(run, 1.0);
    } else {
        const double whole = std::floor(run);
        run -= whole;
        if (autoreverses && std::fmod(whole, 2.0) == 1.0)
            run = 1 - run;
    }
    return curve == AnimationCurve::linear ? run : easeInOutCurve(run);
}

}  // namespace tarvello

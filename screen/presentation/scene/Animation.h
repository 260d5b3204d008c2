// How a changed property of a drawn node moves to its new value, and the value it presents at a moment.
// Every presented value is a pure function of the clock (uptime seconds), so a drawing backend asks for
// it per frame and a test reads it at any simulated time.
#pragma once

#include <optional>

namespace tarvello {

enum class AnimationCurve { linear, easeInOut };

struct Animation {
    AnimationCurve curve = AnimationCurve::linear;
    double duration = 0;  // seconds of one run
    bool repeatsForever = false;
    bool autoreverses = false;  // when repeating: every second run goes backwards

    static Animation linear(double duration) { return {AnimationCurve::linear, duration}; }
    static Animation easeInOut(double duration) { return {AnimationCurve::easeInOut, duration}; }
    Animation repeatingForever(bool reverses) const {
        Animation result = *this;
        result.repeatsForever = true;
        result.autoreverses = reverses;
        return result;
    }

    // How far from the start value towards the end value, `elapsed` seconds after the start: 0 before the
    // start, 1 once a single run is over; a repeating animation never ends.
    double progress(double elapsed) const;
    bool isFinished(double elapsed) const { return !repeatsForever && elapsed >= duration; }

    bool operator==(const Animation&) const = default;
};

// The ease-in-out timing curve (a cubic Bézier through (0.42, 0) and (0.58, 1)) at `t` in [0, 1].
double easeInOutCurve(double t);

// Changes made within one transaction animate together; without an animation they take effect at once.
struct Transaction {
    std::optional<Animation> animation{};
    double time = 0;  // uptime of the change: the animation starts here

    bool operator==(const Transaction&) const = default;
};

// A numeric property of a node: the value the view asked for and, while it moves there, its animation.
struct Animatable {
    struct Running {
        Animation animation;
        double from = 0;
        double startTime = 0;
        bool operator==(const Running&) const = default;
    };

    double value = 0;
    std::optional<Running> running{};

    Animatable(double initial = 0) : value(initial) {}  // NOLINT: assigned from plain numbers by the views
    Animatable& operator=(double target) {
        value = target;
        return *this;
    }

    double presented(double time) const {
        if (!running)
            return value;
        return running->from +
               (value - running->from) * running->animation.progress(time - running->startTime);
    }
    bool isAnimating(double time) const {
        return running && !running->animation.isFinished(time - running->startTime);
    }

    bool operator==(const Animatable&) const = default;
};

}  // namespace tarvello

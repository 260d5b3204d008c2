// The main loop: work posted to the main thread, delayed work, timers and the two clocks. An interface
// that everything builds on (tasks, workers, ports); the simulated and the GLib loops implement it.
// All state of the program is read and changed only on the main loop.
#pragma once

#include <functional>
#include <memory>

#include "base/CancelToken.h"
#include "base/Date.h"

namespace tarvello {

// Delayed work and timers run until their token is cancelled, reassigned or destroyed; cancelling from
// inside the work's own callback is safe.
using WorkItem = CancelToken;
using Timer = CancelToken;

class MainLoop {
  public:
    virtual ~MainLoop() = default;

    // Runs `work` on a later turn of the loop, in posting order. Safe to call from any thread.
    virtual void post(std::function<void()> work) = 0;
    // Runs `work` once after `seconds` (monotonic), unless the handle is cancelled first.
    virtual WorkItem postAfter(double seconds, std::function<void()> work) = 0;
    // A timer firing every `interval` seconds (monotonic) when `repeats`, once otherwise. `tolerance` may be
    // ignored.
    virtual Timer scheduleTimer(double interval, bool repeats, std::function<void()> fire,
                                double tolerance = 0) = 0;
    // A one-shot timer firing when the wall clock reaches `date` (also after the wall clock is stepped).
    virtual Timer scheduleTimerAt(Date date, std::function<void()> fire) = 0;
    // Announces a post that work under way on another thread will make; the work cancels the handle (from
    // its thread) once it has posted, or when it will not. The simulated loop waits for such posts before its
    // clocks move on, so that work off the loop takes no virtual time; a real loop has nothing to do.
    virtual CancelToken expectPost() { return {}; }

    // Wall clock.
    virtual Date now() const = 0;
    // Monotonic seconds since the process (or the simulation) started.
    virtual double uptime() const = 0;
};

}  // namespace tarvello

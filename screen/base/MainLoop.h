// The main loop: work posted to the main thread, delayed work, timers and the two clocks. An interface
// that everything builds on (tasks, workers, ports); the simulated and the GLib loops implement it.
// All state of the program is read and changed only on the main loop.
#pragma once

#include <functional>
#include <memory>

#include "base/Date.h"

namespace tarvello {

// Shared between a scheduled piece of work and its handle. The loop checks `cancelled` before running the
// work; `onCancel` lets an implementation release its own resources (a GLib source, a queue entry).
struct ScheduledState {
    bool cancelled = false;
    bool finished = false;  // a one-shot that has run
    std::function<void()> onCancel;
};

// RAII handle of delayed work or a timer: cancelling, reassigning or destroying it stops the work.
// Cancelling from inside the work's own callback is safe.
class Scheduled {
  public:
    Scheduled() = default;
    explicit Scheduled(std::shared_ptr<ScheduledState> state) : state_(std::move(state)) {}
    Scheduled(const Scheduled&) = delete;
    Scheduled& operator=(const Scheduled&) = delete;
    Scheduled(Scheduled&& other) noexcept : state_(std::move(other.state_)) {}
    Scheduled& operator=(Scheduled&& other) noexcept {
        if (this != &other) {
            cancel();
            state_ = std::move(other.state_);
        }
        return *this;
    }
    ~Scheduled() { cancel(); }

    void cancel() {
        if (!state_)
            return;
        auto state = std::move(state_);
        if (!state->cancelled) {
            state->cancelled = true;
            if (auto hook = std::move(state->onCancel))
                hook();
        }
    }
    // Armed: not cancelled and, for one-shot work, not yet run.
    bool isActive() const { return state_ && !state_->cancelled && !state_->finished; }
    explicit operator bool() const { return isActive(); }

  private:
    std::shared_ptr<ScheduledState> state_;
};

using WorkItem = Scheduled;
using Timer = Scheduled;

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

    // Wall clock.
    virtual Date now() const = 0;
    // Monotonic seconds since the process (or the simulation) started.
    virtual double uptime() const = 0;
};

}  // namespace tarvello

// The main loop on virtual time, for tests and simulations: nothing runs until the test advances the clocks.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "base/MainLoop.h"

namespace tarvello {

class SimMainLoop : public MainLoop {
  public:
    // 2026-01-05 09:00:00 UTC, a Monday.
    static constexpr Date defaultStart = Date::fromUnix(1767603600.0);

    explicit SimMainLoop(Date wallStart = defaultStart);
    ~SimMainLoop() override;
    SimMainLoop(const SimMainLoop&) = delete;
    // (While the loop is being destroyed, work and timers scheduled by dying captures are dropped.)
    SimMainLoop& operator=(const SimMainLoop&) = delete;

    // From the thread that created the loop the work is queued at once; from other threads (a worker pool)
    // it waits in an inbox that every run of the loop takes in first.
    void post(std::function<void()> work) override;
    WorkItem postAfter(double seconds, std::function<void()> work) override;
    Timer scheduleTimer(double interval, bool repeats, std::function<void()> fire,
                        double tolerance = 0) override;
    Timer scheduleTimerAt(Date date, std::function<void()> fire) override;
    // Until the handle is cancelled, the loop runs only what is due now, then waits (in real time).
    CancelToken expectPost() override;

    Date now() const override;
    double uptime() const override;

    // Moves both clocks forward by `seconds`, running everything that falls due on the way in deadline order
    // (ties in the order it was scheduled), each at its own deadline. Work that runs may post or schedule
    // more; what falls inside the window runs too. At the end both clocks stand `seconds` later.
    void advance(double seconds);
    // Runs everything due now, including what that posts, without moving time.
    void runUntilIdle();
    // Moves the wall clock alone (a wake from sleep, a clock change). Wall-date timers that are now due run
    // on the next advance() or runUntilIdle(); monotonic deadlines are unaffected.
    void stepWallClock(double seconds);
    void setWallClock(Date date);

    // Queued work and armed timers (cancelled ones are not counted).
    std::size_t pendingCount() const;
    // Monotonic seconds until the next piece of work is due (0 when something is due now), or nothing.
    std::optional<double> nextDueIn() const;
    // Blocks the calling thread until another thread posts work or `timeout` passes. Tests of worker
    // threads use it between runUntilIdle() calls. True when posted work is waiting.
    bool waitForPosted(std::chrono::milliseconds timeout);

    // Guards against work that keeps posting itself forever at one instant.
    static constexpr std::size_t maxRunsPerInstant = 100'000;

  private:
    struct Core;
    std::shared_ptr<Core> core_;
};

}  // namespace tarvello

// The dwell of the still image (or feed, or live stream) on screen: the item it measures, the time already
// shown before the last pause, and the running timer with the monotonic time it was started at.
#pragma once

#include <algorithm>
#include <optional>
#include <string>

#include "base/MainLoop.h"

namespace tarvello {

class ImageDwell {
  public:
    bool isRunning() const { return timer_.isActive(); }
    const std::optional<std::string>& itemId() const { return itemId_; }
    // Seconds already shown before the running stretch.
    double elapsed() const { return elapsed_; }
    // The monotonic time the running stretch started at; none while stopped.
    const std::optional<double>& startedAt() const { return startedAt_; }

    // The dwell of `itemId` runs from `uptime` on; `timer` fires at its end.
    void start(std::string itemId, double uptime, Timer timer) {
        itemId_ = std::move(itemId);
        startedAt_ = uptime;
        timer_ = std::move(timer);
    }
    // The timer ran out: the whole dwell of `duration` seconds has been shown.
    void ranOut(double duration) { elapsed_ = duration; }
    // Stops the timer at `uptime`, adding the stretch just shown (never more than `cap` in all); `reset`
    // forgets the item and the time shown.
    void stop(double uptime, double cap, bool reset) {
        if (startedAt_)
            elapsed_ = std::min(cap, elapsed_ + std::max(0.0, uptime - *startedAt_));
        timer_.cancel();
        startedAt_.reset();
        if (reset) {
            itemId_.reset();
            elapsed_ = 0;
        }
    }

  private:
    Timer timer_;
    std::optional<std::string> itemId_;
    std::optional<double> startedAt_;  // uptime (monotonic) of the start
    double elapsed_ = 0;
};

}  // namespace tarvello

// Simulated system events: a test fires the wake and the time-zone change itself.
#pragma once

#include "platform/SystemEvents.h"

namespace tarvello {

class SimSystemEvents final : public SystemEvents {
  public:
    SystemEventRegistration onWake(std::function<void()> handler) override {
        return wake_.subscribe(std::move(handler));
    }
    SystemEventRegistration onTimeZoneChange(std::function<void()> handler) override {
        return timeZone_.subscribe(std::move(handler));
    }

    void fireWake() { wake_.emit(); }
    void fireTimeZoneChange() { timeZone_.emit(); }
    bool hasWakeHandlers() const { return wake_.hasSubscribers(); }
    bool hasTimeZoneHandlers() const { return timeZone_.hasSubscribers(); }

  private:
    Signal<> wake_;
    Signal<> timeZone_;
};

}  // namespace tarvello

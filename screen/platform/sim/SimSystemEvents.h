// Simulated system events: a test fires the wake and the time-zone change itself.
#pragma once

#include "platform/SystemEvents.h"

namespace tarvello {

class SimSystemEvents final : public SystemEvents {
  public:
    SystemEventRegistration onWake(std::function<void()> handler) override {
        return wake_.add(std::move(handler));
    }
    SystemEventRegistration onTimeZoneChange(std::function<void()> handler) override {
        return timeZone_.add(std::move(handler));
    }

    void fireWake() { wake_.fire(); }
    void fireTimeZoneChange() { timeZone_.fire(); }
    bool hasWakeHandlers() const { return !wake_.empty(); }
    bool hasTimeZoneHandlers() const { return !timeZone_.empty(); }

  private:
    SystemEventHandlers wake_;
    SystemEventHandlers timeZone_;
};

}  // namespace tarvello

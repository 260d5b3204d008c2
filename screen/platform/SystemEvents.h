// The system events the program reacts to: the machine waking from sleep and the local time zone changing.
// Both make the scheduled-event timers be rebuilt, because wall-clock deadlines move under them.
#pragma once

#include <functional>

#include "base/Signal.h"

namespace tarvello {

// Keeps a handler registered for as long as it is held; dropping or cancelling it ends the registration.
using SystemEventRegistration = Subscription;

class SystemEvents {
  public:
    virtual ~SystemEvents() = default;

    // `handler` runs on the main loop after the machine woke from sleep.
    [[nodiscard]] virtual SystemEventRegistration onWake(std::function<void()> handler) = 0;
    // `handler` runs on the main loop after the local time zone changed (the process's zone is already
    // updated when it runs).
    [[nodiscard]] virtual SystemEventRegistration onTimeZoneChange(std::function<void()> handler) = 0;
};

}  // namespace tarvello

// The system events the program reacts to: the machine waking from sleep and the local time zone changing.
// Both make the scheduled-event timers be rebuilt, because wall-clock deadlines move under them.
#pragma once

#include <functional>
#include <memory>
#include <vector>

namespace tarvello {

// Keeps a handler registered for as long as it is held; dropping it ends the registration.
using SystemEventRegistration = std::shared_ptr<const std::function<void()>>;

class SystemEvents {
  public:
    virtual ~SystemEvents() = default;

    // `handler` runs on the main loop after the machine woke from sleep.
    [[nodiscard]] virtual SystemEventRegistration onWake(std::function<void()> handler) = 0;
    // `handler` runs on the main loop after the local time zone changed (the process's zone is already
    // updated when it runs).
    [[nodiscard]] virtual SystemEventRegistration onTimeZoneChange(std::function<void()> handler) = 0;
};

// A list of handlers held weakly: what both implementations keep per event.
class SystemEventHandlers {
  public:
    SystemEventRegistration add(std::function<void()> handler) {
        auto registration = std::make_shared<const std::function<void()>>(std::move(handler));
        handlers_.push_back(registration);
        return registration;
    }
    // Runs every live handler once; handlers registered or dropped meanwhile are handled safely.
    void fire() {
        auto handlers = handlers_;
        for (const auto& weak : handlers) {
            if (auto handler = weak.lock())
                (*handler)();
        }
        std::erase_if(handlers_, [](const auto& weak) { return weak.expired(); });
    }
    bool empty() const {
        for (const auto& weak : handlers_) {
            if (!weak.expired())
                return false;
        }
        return true;
    }

  private:
    std::vector<std::weak_ptr<const std::function<void()>>> handlers_;
};

}  // namespace tarvello

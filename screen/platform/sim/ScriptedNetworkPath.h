// A network path whose state the test sets; updates are posted to the loop like the real one.
#pragma once

#include <memory>

#include "platform/NetworkPath.h"

namespace tarvello {

class ScriptedNetworkPath final : public NetworkPath {
  public:
    explicit ScriptedNetworkPath(MainLoop& loop, NetworkPathUpdate initial = {true, true})
        : loop_(loop), current_(initial) {}

    Scheduled start(std::function<void(NetworkPathUpdate)> onUpdate) override {
        auto state = std::make_shared<ScheduledState>();
        handler_ = std::move(onUpdate);
        state_ = state;
        post(current_);
        return Scheduled(state);
    }
    std::vector<NetworkInterfaceAddress> interfaceAddresses() const override { return interfaces; }
    std::optional<std::string> defaultRouteInterface() const override { return defaultRoute; }

    // Changes the path; the watcher hears of it on the loop.
    void set(NetworkPathUpdate update) {
        current_ = update;
        post(update);
    }

    std::vector<NetworkInterfaceAddress> interfaces;
    std::optional<std::string> defaultRoute;

  private:
    void post(NetworkPathUpdate update) {
        std::weak_ptr<ScheduledState> weak = state_;
        loop_.post([this, weak, update] {
            auto state = weak.lock();
            if (state && !state->cancelled && handler_)
                handler_(update);
        });
    }

    MainLoop& loop_;
    NetworkPathUpdate current_;
    std::function<void(NetworkPathUpdate)> handler_;
    std::weak_ptr<ScheduledState> state_;
};

}  // namespace tarvello

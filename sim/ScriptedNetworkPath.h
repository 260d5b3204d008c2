// A network path whose state the test sets; updates are posted to the loop like the real one.
#pragma once

#include <memory>

#include "platform/NetworkPath.h"

namespace tarvello {

class ScriptedNetworkPath final : public NetworkPath {
  public:
    explicit ScriptedNetworkPath(MainLoop& loop, NetworkPathUpdate initial = {true, true})
        : loop_(loop), current_(initial) {}

    CancelToken start(std::function<void(NetworkPathUpdate)> onUpdate) override {
        CancelToken token = CancelToken::alive();
        handler_ = std::move(onUpdate);
        started_ = token.watch();
        post(current_);
        return token;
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
        loop_.post([this, started = started_, update] {
            if (!started.cancelled() && handler_)
                handler_(update);
        });
    }

    MainLoop& loop_;
    NetworkPathUpdate current_;
    std::function<void(NetworkPathUpdate)> handler_;
    CancelWatch started_;
};

}  // namespace tarvello

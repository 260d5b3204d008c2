// Displays set by the test. Each change is announced on a later turn of the loop, like the desktop's.
#pragma once

#include <memory>

#include "base/MainLoop.h"
#include "platform/Displays.h"

namespace tarvello {

class SimDisplays final : public Displays {
  public:
    explicit SimDisplays(MainLoop& loop) : loop_(loop) {}

    std::vector<ConnectedDisplay> connectedDisplays() const override { return displays_; }
    Subscription onDisplaysChanged(std::function<void()> handler) override {
        return signals_->displays.subscribe(std::move(handler));
    }
    std::optional<std::string> controlWindowDisplayId() const override { return controlDisplay_; }
    Subscription onControlWindowDisplayChanged(std::function<void()> handler) override {
        return signals_->controlWindow.subscribe(std::move(handler));
    }

    // Plugs, unplugs, moves or mirrors monitors.
    void setDisplays(std::vector<ConnectedDisplay> displays) {
        displays_ = std::move(displays);
        announce(&Signals::displays);
    }
    // Moves the control window (nothing: not mapped).
    void setControlWindowDisplay(std::optional<std::string> id) {
        controlDisplay_ = std::move(id);
        announce(&Signals::controlWindow);
    }

  private:
    struct Signals {
        Signal<> displays;
        Signal<> controlWindow;
    };

    void announce(Signal<> Signals::*which) {
        std::weak_ptr<Signals> weak = signals_;
        loop_.post([weak, which] {
            if (auto signals = weak.lock())
                ((*signals).*which).emit();
        });
    }

    MainLoop& loop_;
    std::vector<ConnectedDisplay> displays_;
    std::optional<std::string> controlDisplay_;
    std::shared_ptr<Signals> signals_ = std::make_shared<Signals>();
};

}  // namespace tarvello

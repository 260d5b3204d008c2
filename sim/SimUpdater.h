// An updater whose can-check state the test sets. Values are delivered on a later turn of the loop.
#pragma once

#include <memory>

#include "base/MainLoop.h"
#include "platform/Updater.h"

namespace tarvello {

// Counts starts and checks, and tells observers a can-check state that begins as false. Both
// observing and setting go through `deliver`, so a handler hears nothing before the loop's next
// turn.
class SimUpdater final : public Updater {
  public:
    explicit SimUpdater(MainLoop& loop) : loop_(loop) {}

    void start(std::shared_ptr<const UpdateVersionDisplay> display) override {
        ++starts;
        versionDisplay = std::move(display);
    }
    Subscription observeCanCheck(std::function<void(bool)> handler) override {
        auto subscription = core_->changes.subscribe(std::move(handler));
        // This emits to every current subscriber, so earlier ones hear the state again when a new
        // one joins.
        deliver();
        return subscription;
    }
    void checkForUpdates() override { ++checks; }

    void setCanCheck(bool canCheck) {
        core_->canCheck = canCheck;
        deliver();
    }

    int starts = 0;
    int checks = 0;
    std::shared_ptr<const UpdateVersionDisplay> versionDisplay;

  private:
    struct Core {
        bool canCheck = false;
        Signal<bool> changes;
    };

    void deliver() {
        std::weak_ptr<Core> weak = core_;
        // The state is read when the task runs: setting true then false beforehand emits false
        // twice. The weak pointer makes the task do nothing once the updater is gone.
        loop_.post([weak] {
            if (auto core = weak.lock())
                core->changes.emit(core->canCheck);
        });
    }

    MainLoop& loop_;
    std::shared_ptr<Core> core_ = std::make_shared<Core>();
};

}  // namespace tarvello

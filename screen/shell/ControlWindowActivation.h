// Tells the output controller whether the screen counts as activated: once when the control window is first
// shown, then each time the answer changes (never the same answer twice). Changes are looked at on the turn
// after the state changed, so the several fields that enrollment writes are seen together.
#pragma once

#include <memory>

#include "base/Guard.h"
#include "base/MainLoop.h"
#include "base/Signal.h"
#include "shell/MacOutputController.h"

namespace tarvello {

class AppState;

class ControlWindowActivation {
  public:
    // Reports the current answer at once. The state, controller and loop must outlive this object.
    ControlWindowActivation(AppState& state, MacOutputController& output, MainLoop& loop);
    ControlWindowActivation(const ControlWindowActivation&) = delete;
    ControlWindowActivation& operator=(const ControlWindowActivation&) = delete;

  private:
    void scheduleCheck();
    void check();

    AppState& state_;
    MacOutputController& output_;
    MainLoop& loop_;
    bool reported_;
    bool checkPending_ = false;
    Lifetime lifetime_;
    Subscription activatedObserver_;
    Subscription screenObserver_;
};

}  // namespace tarvello

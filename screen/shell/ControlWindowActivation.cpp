#include "shell/ControlWindowActivation.h"

#include "shell/ControlWindowModel.h"

namespace tarvello {

ControlWindowActivation::ControlWindowActivation(AppState& state, MacOutputController& output, MainLoop& loop)
    : state_(state),
      output_(output),
      loop_(loop),
      reported_(countsAsActivated(state)),
      lifetime_(std::make_shared<ControlWindowActivation* const>(this)) {
    output_.setActivated(reported_);
    activatedObserver_ = state_.activated.subscribe([this](bool) { scheduleCheck(); });
    screenObserver_ = state_.screen.subscribe([this](const Screen&) { scheduleCheck(); });
}

void ControlWindowActivation::scheduleCheck() {
    if (checkPending_)
        return;
    checkPending_ = true;
    std::weak_ptr<ControlWindowActivation* const> weak = lifetime_;
    loop_.post([weak] {
        if (auto self = weak.lock())
            (*self)->check();
    });
}

void ControlWindowActivation::check() {
    checkPending_ = false;
    const bool activated = countsAsActivated(state_);
    if (activated == reported_)
        return;
    reported_ = activated;
    output_.setActivated(activated);
}

}  // namespace tarvello

/*
 * Both observers lead to one posted check, which works the answer out again from the state instead
 * of using the signalled value, and passes it on only when it differs from reported_.
 */
#include "shell/ControlWindowActivation.h"

#include "engine/AppState.h"
#include "shell/MacControlView.h"

namespace tarvello {

ControlWindowActivation::ControlWindowActivation(AppState& state, MacOutputController& output, MainLoop& loop)
    : state_(state), output_(output), loop_(loop), reported_(MacControlView::isActivated(state)) {
    output_.setActivated(reported_);
    activatedObserver_ = state_.activated.subscribe([this](bool) { scheduleCheck(); });
    screenObserver_ = state_.screen.subscribe([this](const Screen&) { scheduleCheck(); });
}

void ControlWindowActivation::scheduleCheck() {
    if (checkPending_)
        return;
    checkPending_ = true;
    loop_.post(guarded(lifetime_, [this] { check(); }));
}

void ControlWindowActivation::check() {
    // Cleared before the report, so that a state change made during setActivated can schedule
    // another check.
    checkPending_ = false;
    const bool activated = MacControlView::isActivated(state_);
    if (activated == reported_)
        return;
    reported_ = activated;
    output_.setActivated(activated);
}

}  // namespace tarvello

// Showing and hiding the output: the window, its placement on the chosen display and the keep-awake
// assertion while it shows.
#include "base/Log.h"
#include "shell/MacOutputController.h"
#include "shell/ShellTexts.h"

namespace tarvello {

namespace {

// Full screen only where the audience's display is separate from the operator's: a known control display
// that is not the chosen one, more than one display, and no mirroring.
OutputWindowPlacement placementOn(const MacOutputDisplay& chosen, std::size_t displayCount,
                                  const std::optional<std::string>& controlDisplayId) {
    const bool fullScreen =
        controlDisplayId && *controlDisplayId != chosen.id && displayCount > 1 && !chosen.mirrored;
    if (fullScreen)
        return {OutputWindowMode::fullScreen, chosen.id, chosen.frame};
    return {OutputWindowMode::windowed, chosen.id,
            chosen.workArea.insetBy(MacOutputController::windowedInset)};
}

}  // namespace

void MacOutputController::showOutput() {
    if (!activated_ || !selectedDisplay())
        return;
    if (!outputWindow_)
        makeOutputWindow();
    if (!presentOutputWindow())
        return;
    hasPresentedOutput_ = true;
    if (selection->selectedID && isConnected(*selection->selectedID)) {
        selection.mutate([](OutputDisplaySelection& value) {
            value.isShowing = true;
            value.disconnected = false;
        });
    }
    updatePlaybackBlocking();
    // A failed attempt is tried again by the next show.
    if (!sleepAssertion_)
        keepDisplayAwake();
}

void MacOutputController::keepDisplayAwake() {
    // Held from now on, so that a hide before the answer gives back whatever the system grants meanwhile.
    const std::uint32_t id = ports_.powerAssertions.create(
        shell_texts::sleepAssertionReason,
        guarded(lifetime_, [this](std::int32_t status) { keepAwakeAnswered(status); }));
    sleepAssertion_ = HeldPowerAssertion(ports_.powerAssertions, id);
}

void MacOutputController::keepAwakeAnswered(std::int32_t status) {
    sleepPreventionFailed = status != 0;
    // A failed attempt holds nothing; the next show tries again.
    if (status != 0)
        sleepAssertion_.release();
}

void MacOutputController::hideOutput() {
    selection.mutate([](OutputDisplaySelection& value) { value.isShowing = false; });
    sleepPreventionFailed = false;
    if (outputWindow_)
        outputWindow_->hide();
    sleepAssertion_.release();
}

void MacOutputController::makeOutputWindow() {
    OutputWindowDescription description;
    description.title =
        std::string(shell_texts::applicationTitle) + std::string(shell_texts::outputWindowTitleSuffix);
    description.width = shell_texts::outputWindowWidth;
    description.height = shell_texts::outputWindowHeight;
    // The close button only hides the output.
    outputWindow_ = ports_.outputWindows.make(description, guarded(lifetime_, [this] { hideOutput(); }));
}

bool MacOutputController::presentOutputWindow() {
    if (!outputWindow_)
        return false;
    const auto chosen = selectedDisplay();
    if (!chosen)
        return false;
    const auto placement = placementOn(*chosen, displays->size(), ports_.displays.controlWindowDisplayId());
    const bool visible = outputWindow_->present(placement);
    if (!visible)
        consoleLine("Output window is not visible on display " + quoted(chosen->name));
    return visible;
}

}  // namespace tarvello

// The output controller's choice of display, its reaction to activation and to the desktop's monitors, and
// the playback gate. Showing and hiding the window are in OutputWindowPresentation.cpp.
#include "shell/MacOutputController.h"

#include <algorithm>

#include "engine/AppState.h"
#include "shell/ShellTexts.h"

namespace tarvello {

MacOutputController::MacOutputController(MacOutputControllerPorts ports) : ports_(ports) {
    // An empty stored id (a hand-edited store) means no choice, like a missing key.
    auto stored = ports_.defaults.value(outputDisplayKey);
    if (stored && stored->empty())
        stored.reset();
    selection.mutate([&](OutputDisplaySelection& value) { value.selectedID = std::move(stored); });

    // Not yet activated: a missing stored display is only marked, and the gate blocks and pauses.
    refreshDisplays();

    screenObserver_ = ports_.displays.onDisplaysChanged([this] { refreshDisplays(); });

    // The user pause is seen on a later turn, after the change that caused it, starting with its current
    // value.
    auto deliver = [this, &loop = ports_.loop](bool userPaused) {
        loop.post(guarded(lifetime_, [this, userPaused] { userPausedChanged(userPaused); }));
    };
    playbackObserver_ = ports_.appState.userPaused.subscribe(deliver);
    deliver(ports_.appState.userPaused.get());

    controlScreenObserver_ =
        ports_.displays.onControlWindowDisplayChanged([this] { controlWindowDisplayChanged(); });
}

MacOutputController::~MacOutputController() = default;

std::optional<MacOutputDisplay> MacOutputController::selectedDisplay() const {
    const auto& id = selection->selectedID;
    if (!id)
        return std::nullopt;
    const auto& list = displays.get();
    auto found =
        std::find_if(list.begin(), list.end(), [&](const auto& display) { return display.id == *id; });
    if (found == list.end())
        return std::nullopt;
    return *found;
}

bool MacOutputController::isConnected(const std::string& id) const {
    const auto& list = displays.get();
    return std::any_of(list.begin(), list.end(), [&](const auto& display) { return display.id == id; });
}

std::string MacOutputController::statusText() const {
    namespace texts = shell_texts;
    if (selection->disconnected)
        return std::string(texts::statusDisconnected);
    auto chosen = selectedDisplay();
    if (!chosen)
        return std::string(texts::statusChooseDisplay);
    if (selection->isShowing && sleepPreventionFailed.get())
        return chosen->name + std::string(texts::statusSleepPreventionFailed);
    return chosen->name + std::string(texts::statusSeparator) +
           std::string(selection->isShowing ? texts::statusShowing : texts::statusHidden);
}

void MacOutputController::selectDisplay(const std::string& id) {
    std::optional<std::string> chosen;
    if (id.empty())
        hideOutput();
    else
        chosen = id;

    selection.mutate([&](OutputDisplaySelection& value) {
        value.selectedID = chosen;
        if (!chosen)
            value.isShowing = false;
    });
    // A store that cannot be written keeps the choice for this run only.
    if (chosen)
        (void)ports_.defaults.setValue(outputDisplayKey, *chosen);
    else
        (void)ports_.defaults.remove(outputDisplayKey);

    if (chosen && !isConnected(*chosen)) {
        selection.mutate([](OutputDisplaySelection& value) {
            value.isShowing = false;
            value.disconnected = true;
        });
    }
    // A showing output moves to the newly chosen display.
    if (selection->isShowing)
        (void)presentOutputWindow();
    else
        hideOutput();
    updatePlaybackBlocking();
}

void MacOutputController::refreshDisplays() {
    displays = ports_.displays.connectedDisplays();

    bool lostWhileShowing = false;
    const auto& id = selection->selectedID;
    if (id && !isConnected(*id)) {
        lostWhileShowing = selection->isShowing;
        selection.mutate([](OutputDisplaySelection& value) {
            value.isShowing = false;
            value.disconnected = true;
        });
    }
    // A display that stays missing pauses and hides again on every change while activated.
    if (lostWhileShowing || (activated_ && selection->disconnected)) {
        ports_.appState.pausePlayback(true);
        hideOutput();
    }
    // The monitors may have moved or changed size.
    if (selection->isShowing)
        (void)presentOutputWindow();
    updatePlaybackBlocking();
}

void MacOutputController::setActivated(bool value) {
    if (activated_ != value)
        sendWillChange();
    activated_ = value;
    if (!value) {
        hideOutput();
    } else {
        if (!outputWindow_)
            makeOutputWindow();
        if (!restoredOutput_) {
            restoredOutput_ = true;
            if (selectedDisplay()) {
                showOutput();
                if (startupPlaybackPending_ && selection->isShowing)
                    ports_.appState.resumePlayback();
            } else {
                // Without its display the launch presentation is given up: a later "Show Output" does not
                // resume it.
                ports_.appState.pausePlayback(true);
            }
            startupPlaybackPending_ = false;
        }
    }
    updatePlaybackBlocking();
}

void MacOutputController::controlWindowDisplayChanged() {
    if (selection->isShowing)
        (void)presentOutputWindow();
}

void MacOutputController::updatePlaybackBlocking() {
    // Whether the output shows now plays no part: hiding it after it has once shown leaves playback allowed.
    const bool allowed = activated_ && selectedDisplay() && hasPresentedOutput_ && !selection->disconnected;
    setPlaybackBlockedByOutput(!allowed);
    if (allowed)
        return;
    if (!restoredOutput_ && ports_.appState.selectedItem.get() && !ports_.appState.userPaused.get())
        startupPlaybackPending_ = true;
    ports_.appState.pausePlayback(true);
}

void MacOutputController::setPlaybackBlockedByOutput(bool blocked) {
    ports_.appState.setPlaybackBlockedByOutput(blocked);
}

void MacOutputController::userPausedChanged(bool userPaused) {
    if (activated_ && !userPaused && ports_.appState.playbackBlockedByOutput())
        ports_.appState.pausePlayback(true);
}

}  // namespace tarvello

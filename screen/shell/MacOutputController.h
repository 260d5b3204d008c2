// Decides where the audience sees the presentation: the connected displays, the operator's choice of output
// display (kept across launches), the one output window on it (full screen when that display is separate
// from the control window's and not mirrored, otherwise windowed) and the keep-awake assertion while it
// shows. It is the only writer of the application state's `playbackBlockedByOutput`: playback stays blocked
// and paused until the screen counts as activated and the output has been shown on a connected chosen
// display, and again whenever that display goes missing or activation is lost. Main loop only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Guard.h"
#include "base/MainLoop.h"
#include "base/Published.h"
#include "platform/Displays.h"
#include "platform/OutputWindow.h"
#include "platform/PowerAssertion.h"
#include "platform/Settings.h"
#include "shell/HeldPowerAssertion.h"
#include "shell/OutputDisplaySelection.h"

namespace tarvello {

class AppState;

// The references must outlive the controller.
struct MacOutputControllerPorts {
    AppState& appState;
    Settings& defaults;
    Displays& displays;
    OutputWindows& outputWindows;
    PowerAssertions& powerAssertions;
    MainLoop& loop;
};

class MacOutputController : public ObservableObject {
  public:
    // The settings key of the chosen display's id.
    static constexpr std::string_view outputDisplayKey = "outputDisplayUUID";
    // A windowed output keeps this far from the edges of its display's work area.
    static constexpr int windowedInset = 80;

    // Restores the chosen display, reads the displays and blocks (and pauses) playback; playback that the
    // restored state started waits for the first activation.
    explicit MacOutputController(MacOutputControllerPorts ports);
    ~MacOutputController() override;
    MacOutputController(const MacOutputController&) = delete;
    MacOutputController& operator=(const MacOutputController&) = delete;

    // The connected displays as last read.
    Published<std::vector<MacOutputDisplay>> displays{this};
    Published<OutputDisplaySelection> selection{this};
    // The last attempt to keep the display awake failed.
    Published<bool> sleepPreventionFailed{this, false};

    // The last value given to `setActivated`.
    bool activated() const { return activated_; }
    // The entry of `displays` that is chosen; nothing when none is chosen or it is not connected.
    std::optional<MacOutputDisplay> selectedDisplay() const;
    // The status line of the control window.
    std::string statusText() const;

    // The picker's choice; the empty text chooses no display.
    void selectDisplay(const std::string& id);
    // Whether the screen counts as activated: told when the control window first shows and on every change.
    void setActivated(bool value);
    // The "Show Output" and "Hide Output" commands.
    void showOutput();
    void hideOutput();
    // Re-reads the displays (at construction and on every change of the desktop's monitors).
    void refreshDisplays();
    // Places and raises the output window on the chosen display; answers whether it is visible.
    bool presentOutputWindow();
    // The control window moved to another display or first got one: a showing output is placed again, since
    // its mode depends on the control window's display.
    void controlWindowDisplayChanged();

  private:
    void makeOutputWindow();
    // Recomputes the gate; pauses playback whenever it finds it blocked.
    void updatePlaybackBlocking();
    // The one place that writes the application state's gate.
    void setPlaybackBlockedByOutput(bool blocked);
    // A resume while the gate is blocked is undone.
    void userPausedChanged(bool userPaused);
    bool isConnected(const std::string& id) const;
    void keepDisplayAwake();
    void keepAwakeAnswered(std::int32_t status);

    MacOutputControllerPorts ports_;
    std::unique_ptr<OutputWindow> outputWindow_;
    // The output window has been presented and was visible at least once since launch. Never cleared.
    bool hasPresentedOutput_ = false;
    HeldPowerAssertion sleepAssertion_;
    bool activated_ = false;
    // The first activation has been handled. Never cleared.
    bool restoredOutput_ = false;
    // Playback that was running at launch waits for the output.
    bool startupPlaybackPending_ = false;
    // Read weakly by work posted to the loop.
    Lifetime lifetime_;
    Subscription screenObserver_;
    Subscription playbackObserver_;
    Subscription controlScreenObserver_;
};

}  // namespace tarvello

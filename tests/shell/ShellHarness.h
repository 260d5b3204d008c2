// The output controller on the simulated loop, displays, output windows and power assertions, over an
// application state whose saved presentation plays on the simulated player.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "../engine/SelectionHarness.h"
#include "shell/MacOutputController.h"
#include "sim/SimDisplays.h"
#include "sim/SimOutputWindows.h"
#include "sim/SimPowerAssertions.h"

namespace tarvello::testing {

// Display "A" is at the left; the others follow side by side. Each has a 32-point panel at the top.
inline MacOutputDisplay display(const std::string& id, int index = 0, bool mirrored = false) {
    MacOutputDisplay result;
    result.id = id;
    result.name = "Display " + id;
    result.frame = {index * 1920, 0, 1920, 1080};
    result.workArea = {index * 1920, 32, 1920, 1048};
    result.mirrored = mirrored;
    return result;
}

inline std::vector<MacOutputDisplay> displaysNamed(const std::vector<std::string>& ids) {
    std::vector<MacOutputDisplay> result;
    for (const auto& id : ids)
        result.push_back(display(id, static_cast<int>(result.size())));
    return result;
}

struct ShellHarness {
    PlaybackHarness playback;
    SimMainLoop& loop = playback.h.loop;
    MemorySettings& settings = playback.h.settings;
    SimDisplays displays{loop};
    SimOutputWindows windows;
    SimPowerAssertions power{loop};
    std::unique_ptr<AppState> state;
    std::unique_ptr<MacOutputController> output;

    // A paired screen whose saved state starts a three-video presentation (unless `presenting` is false),
    // with the output controller built right after the state, on the same turn, as the program does.
    void launch(std::vector<MacOutputDisplay> connected, std::optional<std::string> stored,
                std::optional<std::string> controlDisplay = "A", bool presenting = true) {
        displays.setDisplays(std::move(connected));
        displays.setControlWindowDisplay(std::move(controlDisplay));
        if (stored) {
            ASSERT_TRUE(settings.setValue(MacOutputController::outputDisplayKey, *stored));
        }
        Content content;
        content.video("v1");
        content.video("v2");
        content.video("v3");
        playback.scriptAll(content);
        PersistedData saved = content.saved();
        if (!presenting)
            saved.autoStartPlaylistId.reset();
        playback.h.save(saved);
        AppStatePorts ports = playback.h.ports();
        ports.playerFactory = playback.backend.get();
        state = std::make_unique<AppState>(ports);
        output = std::make_unique<MacOutputController>(
            MacOutputControllerPorts{*state, settings, displays, windows, power, loop});
    }

    // Lets the loop run and the players get ready.
    void settle() { loop.advance(0.5); }

    bool presentationPlays() const {
        const auto& player = state->parentPlayerState.get()->currentPlayer;
        return player && player->timeControlStatus() == TimeControlStatus::playing;
    }
    const OutputWindowPlacement* lastPlacement() const {
        const auto* window = windows.last();
        return window && !window->placements.empty() ? &window->placements.back() : nullptr;
    }
    bool windowVisible() const { return windows.last() && windows.last()->visible; }
};

}  // namespace tarvello::testing

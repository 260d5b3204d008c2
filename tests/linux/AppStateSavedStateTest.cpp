// The saved state on the real settings file: a crash at any point of a save leaves a state that restores.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "../state/AppStateHarness.h"
#include "base/Log.h"
#include "platform/linux/JsonFileSettings.h"
#include "platform/sim/TempFiles.h"

namespace tarvello::testing {
namespace {

namespace fs = std::filesystem;

TEST(AppStateSavedState, ACrashDuringASaveRestoresTheOldOrTheNewStateWhole) {
    ConsoleCapture console;
    TempFiles temp;
    const JsonFileSettings::Paths paths{temp.root() / "config", temp.root() / "managed.json"};
    SimMainLoop loop;
    SimSystemEvents systemEvents;
    FakeServiceLink link(loop);
    auto make = [&](Settings& settings) {
        return std::make_unique<AppState>(AppStatePorts{loop, settings, temp, systemEvents, link, nullptr,
                                                        [] { return Calendar("UTC"); }, nullptr});
    };

    // The old state: "p1" on screen. The new one: "p2" on screen.
    std::string newSettingsFile;
    {
        JsonFileSettings settings(paths);
        ASSERT_TRUE(settings.setValue(AppState::dataKey, encodePersistedData(pairedContent()).value()));
        auto state = make(settings);
        state->startPlaylist("p1", true);
        state->persist();
        std::ifstream old(paths.directory / JsonFileSettings::fileName, std::ios::binary);
        const std::string oldFile((std::istreambuf_iterator<char>(old)), {});
        state->startPlaylist("p2", true);
        state->persist();
        std::ifstream fresh(paths.directory / JsonFileSettings::fileName, std::ios::binary);
        newSettingsFile.assign(std::istreambuf_iterator<char>(fresh), {});
        // Back to the old file for the crash cases.
        std::ofstream(paths.directory / JsonFileSettings::fileName, std::ios::binary | std::ios::trunc)
            << oldFile;
    }

    // A crash leaves the temporary file of the new state anywhere from empty to complete, never renamed.
    const fs::path stray = paths.directory / ("settings.json.tmp-" + std::to_string(::getpid() + 1) + "-1");
    for (std::size_t cut : {std::size_t{0}, newSettingsFile.size() / 2, newSettingsFile.size()}) {
        SCOPED_TRACE(cut);
        std::ofstream(stray, std::ios::binary) << newSettingsFile.substr(0, cut);
        JsonFileSettings settings(paths);
        auto state = make(settings);
        EXPECT_EQ(state->selectedPlaylist.get(), "p1");
        EXPECT_EQ(state->cardStack.get(), (CardStack{Card::home, Card::playlist, Card::mediaPlayer}));
    }
    // Once renamed into place the new state is the one that restores.
    std::ofstream(paths.directory / JsonFileSettings::fileName, std::ios::binary | std::ios::trunc)
        << newSettingsFile;
    JsonFileSettings settings(paths);
    EXPECT_EQ(make(settings)->selectedPlaylist.get(), "p2");
}

}  // namespace
}  // namespace tarvello::testing

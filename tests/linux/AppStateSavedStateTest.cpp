// The saved state on the real files: a crash at any point of a save leaves a state that restores, and the
// state that older versions kept inside the settings file moves to its own file.
#include <gtest/gtest.h>

#include <fstream>

#include "../engine/AppStateHarness.h"
#include "FileTestSupport.h"
#include "base/Log.h"
#include "linux/FileSavedStateStore.h"
#include "linux/JsonFileSettings.h"
#include "sim/TempFiles.h"

namespace tarvello::testing {
namespace {

namespace fs = std::filesystem;

struct SavedStateFiles {
    SavedStateFiles() { make(); }
    // Opens the files afresh, as a launch does.
    void make() {
        state.reset();
        savedState.reset();
        settings = std::make_unique<JsonFileSettings>(paths);
        savedState = std::make_unique<FileSavedStateStore>(paths.directory);
        state =
            std::make_unique<AppState>(AppStatePorts{loop, *settings, *savedState, temp, systemEvents, link,
                                                     nullptr, [] { return Calendar("UTC"); }, nullptr});
    }
    fs::path stateFile() const { return paths.directory / FileSavedStateStore::fileName; }
    fs::path settingsFile() const { return paths.directory / JsonFileSettings::fileName; }

    ConsoleCapture console;
    TempFiles temp;
    const JsonFileSettings::Paths paths{temp.root() / "config", temp.root() / "managed.json"};
    SimMainLoop loop;
    SimSystemEvents systemEvents;
    FakeServiceLink link{loop};
    std::unique_ptr<JsonFileSettings> settings;
    std::unique_ptr<FileSavedStateStore> savedState;
    std::unique_ptr<AppState> state;
};

TEST(AppStateSavedState, ACrashDuringASaveRestoresTheOldOrTheNewStateWhole) {
    SavedStateFiles f;
    // The old state: "p1" on screen. The new one: "p2" on screen.
    ASSERT_TRUE(f.savedState->save(encodePersistedData(pairedContent()).value()));
    f.make();
    f.state->startPlaylist("p1", true);
    f.state->persist();
    f.state->finishSaving();
    const std::string oldFile = readText(f.stateFile());
    f.state->startPlaylist("p2", true);
    f.state->persist();
    f.state->finishSaving();
    const std::string newFile = readText(f.stateFile());
    // Back to the old file for the crash cases.
    writeText(f.stateFile(), oldFile);

    // A crash leaves the temporary file of the new state anywhere from empty to complete, never renamed.
    const fs::path stray = f.paths.directory / "data.json.tmp-a1B2c3";
    for (std::size_t cut : {std::size_t{0}, newFile.size() / 2, newFile.size()}) {
        SCOPED_TRACE(cut);
        writeText(stray, newFile.substr(0, cut));
        f.make();
        EXPECT_EQ(f.state->selectedPlaylist.get(), "p1");
        EXPECT_EQ(f.state->cardStack.get(), (CardStack{Card::home, Card::playlist, Card::mediaPlayer}));
    }
    // Once renamed into place the new state is the one that restores.
    writeText(f.stateFile(), newFile);
    f.make();
    EXPECT_EQ(f.state->selectedPlaylist.get(), "p2");
}

TEST(AppStateSavedState, TheStateInsideTheSettingsFileMovesToItsOwnFileAtTheFirstSave) {
    SavedStateFiles f;
    ASSERT_TRUE(f.settings->setValue("deviceId", "D-1"));
    PersistedData saved = pairedContent();
    saved.autoStartPlaylistId = "p2";
    ASSERT_TRUE(f.settings->setValue(AppState::dataKey, encodePersistedData(saved).value()));
    f.make();
    EXPECT_EQ(f.state->selectedPlaylist.get(), "p2");

    f.state->persist();
    f.state->finishSaving();
    EXPECT_FALSE(Json::parse(readText(f.settingsFile())).contains(AppState::dataKey));
    EXPECT_EQ(decodePersistedData(readText(f.stateFile())).value(), saved);
    f.make();
    EXPECT_EQ(f.settings->value("deviceId"), "D-1");
    EXPECT_EQ(f.state->selectedPlaylist.get(), "p2");
    EXPECT_EQ(f.state->playlistsById.get(), saved.playlistsById);
}

}  // namespace
}  // namespace tarvello::testing

/*
 * Builds the application state from saved documents and checks what the constructor restores, what
 * it leaves to later turns of the loop, and what persist writes back. The document must be in the
 * store before the state is made, because it decides the first screen during construction. Saves
 * can run on another thread, so tests call finishSaving or destroy the state before they read the
 * store. A relaunch is played by making a second state on the same harness.
 */
#include <mutex>
#include <thread>

#include "AppStateHarness.h"
#include "EngineInternals.h"

namespace tarvello::testing {
namespace {

// One saved document, or none, with the cards, activation and selection expected right after
// construction.
struct ConstructionCase {
    const char* name;
    std::optional<std::string> stored;  // raw "data" value; nothing: none stored
    CardStack cards;
    bool activated;
    std::optional<std::string> selectedPlaylist;
    std::optional<std::int64_t> selectedIndex;
};

// Gives the document in the form the store holds, so that a test can save it as it is or parse it
// and change members first.
std::string bytesOf(const PersistedData& data) {
    return encodePersistedData(data).value();
}

// Works on its own copy, so several cases can start from the same content.
PersistedData withAutoStart(PersistedData data, std::string id) {
    data.autoStartPlaylistId = std::move(id);
    return data;
}

TEST(AppStateConstruction, DecidesTheFirstScreenFromTheSavedState) {
    // Has an account and an auto-start playlist, yet the open activation code keeps it on the
    // activation card. The playlist is still selected, but no item is.
    PersistedData pending = withAutoStart(pairedContent(), "p1");
    pending.screen.activationCode = "ABC123";
    PersistedData noAccount = pairedContent();
    noAccount.account.reset();
    // Still valid JSON, but without a member that decoding requires. The whole document is then
    // refused and the state starts as if nothing were stored, while the extra member below is
    // ignored.
    Json missingTheme = Json::parse(bytesOf(pairedContent()));
    missingTheme.erase("theme");
    Json extraMember = Json::parse(bytesOf(pairedContent()));
    extraMember["somethingNew"] = 42;

    // In the "gone" and "empty" rows the playlist id stays selected although there is nothing to
    // play: the cards stay at home and no index is set.
    const std::vector<ConstructionCase> cases = {
        {"nothing stored", std::nullopt, {Card::activation}, false, std::nullopt, std::nullopt},
        {"not JSON", std::string("{not json"), {Card::activation}, false, std::nullopt, std::nullopt},
        {"theme missing", missingTheme.dump(), {Card::activation}, false, std::nullopt, std::nullopt},
        {"no account", bytesOf(noAccount), {Card::activation}, false, std::nullopt, std::nullopt},
        {"pairing code pending", bytesOf(pending), {Card::activation}, false, "p1", std::nullopt},
        {"paired, no auto-start", bytesOf(pairedContent()), {Card::home}, true, std::nullopt, std::nullopt},
        {"unknown member", extraMember.dump(), {Card::home}, true, std::nullopt, std::nullopt},
        {"auto-start",
         bytesOf(withAutoStart(pairedContent(), "p1")),
         {Card::home, Card::playlist, Card::mediaPlayer},
         true,
         "p1",
         0},
        {"auto-start unknown",
         bytesOf(withAutoStart(pairedContent(), "gone")),
         {Card::home},
         true,
         "gone",
         std::nullopt},
        {"auto-start empty",
         bytesOf(withAutoStart(pairedContent(), "empty")),
         {Card::home},
         true,
         "empty",
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AppStateHarness h;
        if (c.stored) {
            ASSERT_TRUE(h.savedState.save(*c.stored));
        }
        auto state = h.make();
        EXPECT_EQ(state->cardStack.get(), c.cards);
        EXPECT_EQ(state->activated.get(), c.activated);
        EXPECT_EQ(state->selectedPlaylist.get(), c.selectedPlaylist);
        EXPECT_EQ(state->selectedIndex.get(), c.selectedIndex);
        // The cleanup runs once per construction, whatever the stored document was.
        EXPECT_EQ(h.serviceLink.legacyCleans, 1);
        // Both player states must already point back to their owner when the constructor returns.
        EXPECT_EQ(state->parentPlayerState.get()->appState.get(), state.get());
        EXPECT_EQ(state->childPlayerState.get()->appState.get(), state.get());
    }
}

TEST(AppStateConstruction, AutoStartSelectsTheFirstItemAndCountsItsPlay) {
    AppStateHarness h;
    auto state = h.start(withAutoStart(pairedContent(), "p1"));
    // The item at index 0 of "p1" is "p1-0" and its media is "m-p1-0". Construction selects it and
    // counts one play, without a turn of the loop.
    EXPECT_EQ(state->selectedItemId.get(), "p1-0");
    EXPECT_EQ(state->selectedIndex.get(), 0);
    EXPECT_EQ(state->mediaPlayCountById.get().at("m-p1-0"), 1);
    EXPECT_FALSE(state->userPaused.get());
}

TEST(AppStateConstruction, RestoresTheSavedContent) {
    AppStateHarness h;
    PersistedData data = pairedContent();
    data.theme.primaryText = "#FFFFFF";
    data.events.push_back(OneOffEvent{"e1", Date::fromReference(0), Date::fromReference(0), "p1"});
    auto state = h.start(data);
    EXPECT_EQ(state->screen.get(), data.screen);
    EXPECT_EQ(state->account.get(), data.account);
    EXPECT_EQ(state->playlistsById.get(), data.playlistsById);
    EXPECT_EQ(state->itemsById.get(), data.itemsById);
    EXPECT_EQ(state->mediaById.get(), data.mediaById);
    EXPECT_EQ(state->events, data.events);
    EXPECT_EQ(state->theme.get(), data.theme);
    // The test sets neither duration, so these are the values a state starts with.
    EXPECT_DOUBLE_EQ(state->activeDissolveDuration.get(), 0.5);
    EXPECT_DOUBLE_EQ(state->unifiedVisualTransitionDuration.get(), 0.5);
}

TEST(AppStateConstruction, StartsEnrollmentTwoSecondsLaterAndObserversOnTheNextTurn) {
    AppStateHarness h;
    auto state = h.make();
    // Observers are registered on the first turn of the loop, not inside the constructor.
    EXPECT_FALSE(h.systemEvents.hasWakeHandlers());
    h.loop.runUntilIdle();
    EXPECT_TRUE(h.systemEvents.hasWakeHandlers());
    EXPECT_TRUE(h.systemEvents.hasTimeZoneHandlers());

    // One millisecond short of the two seconds. Running the loop until idle did not move the time,
    // so the next step lands exactly on 2.0.
    h.loop.advance(1.999);
    EXPECT_TRUE(h.serviceLink.activationStarts.empty());
    h.loop.advance(0.001);
    ASSERT_EQ(h.serviceLink.activationStarts.size(), 1u);
    EXPECT_DOUBLE_EQ(h.serviceLink.activationStarts[0], 2.0);
    // A further minute shows that enrollment is started once and not repeated.
    h.loop.advance(60);
    EXPECT_EQ(h.serviceLink.activationStarts.size(), 1u);
}

TEST(AppStateConstruction, DelayedWorkDoesNothingOnceTheStateIsGone) {
    AppStateHarness h;
    auto state = h.make();
    // The loop has not had a turn yet, so both the registration of observers and the delayed
    // enrollment are still pending. They must not reach the destroyed state when their time comes.
    state.reset();
    h.loop.advance(5);
    EXPECT_TRUE(h.serviceLink.activationStarts.empty());
    EXPECT_FALSE(h.systemEvents.hasWakeHandlers());
}

TEST(AppStateConstruction, SharedInstanceIsBuiltOnceOnFirstUse) {
    static AppStateHarness* harness = nullptr;
    AppStateHarness h;
    harness = &h;
    int builds = 0;
    AppState::installShared([&] {
        ++builds;
        return std::make_unique<AppState>(harness->ports());
    });
    AppState& first = AppState::shared();
    AppState& second = AppState::shared();
    EXPECT_EQ(&first, &second);
    EXPECT_EQ(builds, 1);
    // The shared state was built on the ports of the local harness, so it has to go before the
    // harness leaves scope.
    AppState::releaseShared();
}

// ---- saving ----

TEST(AppStatePersistence, RecordsTheAutoStartPlaylistOnlyForAPresentationOnScreen) {
    struct Case {
        const char* name;
        CardStack cards;
        bool screenSaver;
        std::optional<std::string> expected;
    };
    // The playlist is recorded when the media player is the top card and no screen saver is
    // running. The last two rows break one of these conditions each, and then nothing is recorded
    // although "p1" is chosen.
    const std::vector<Case> cases = {
        {"media player on top", {Card::home, Card::playlist, Card::mediaPlayer}, false, "p1"},
        {"playlist on top", {Card::home, Card::playlist}, false, std::nullopt},
        {"screen saver presentation", {Card::home, Card::mediaPlayer}, true, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AppStateHarness h;
        auto state = h.start(pairedContent());
        state->setCards(c.cards);
        inside(*state).selection().choosePlaylist("p1");
        inside(*state).isRunningScreenSaver() = c.screenSaver;
        state->persist();
        state->finishSaving();
        auto saved = h.saved();
        ASSERT_TRUE(saved);
        EXPECT_EQ(saved->autoStartPlaylistId, c.expected);
        EXPECT_EQ(saved->playlistsById, state->playlistsById.get());
        auto raw = Json::parse(*h.savedState.document());
        // Checks the raw document as well: without a playlist the member must be absent, not
        // present with a null value.
        EXPECT_EQ(raw.contains("autoStartPlaylistId"), c.expected.has_value());
    }
}

TEST(AppStatePersistence, SavedPresentationStartsAgainAtTheNextLaunch) {
    AppStateHarness h;
    {
        // The inner block ends the first run. Destroying the state completes the pending save, so
        // the second state finds it.
        auto state = h.start(pairedContent());
        state->startPlaylist("p2", true);
        state->persist();
    }
    auto relaunched = h.make();
    EXPECT_EQ(relaunched->cardStack.get(), (CardStack{Card::home, Card::playlist, Card::mediaPlayer}));
    EXPECT_EQ(relaunched->selectedItemId.get(), "p2-0");
}

TEST(AppStatePersistence, AFailedWriteKeepsThePreviousSavedState) {
    AppStateHarness h;
    auto state = h.start(pairedContent());
    state->setCards({Card::home, Card::playlist, Card::mediaPlayer});
    inside(*state).selection().choosePlaylist("p1");
    state->persist();
    state->finishSaving();
    const auto before = h.savedState.document();

    h.savedState.setFailSaves(true);
    // Both changes would show if the failed save had touched the store: "p2" would be missing, and
    // with home on top no playlist would be recorded.
    state->playlistsById.mutate([](auto& playlists) { playlists.erase("p2"); });
    state->setCards({Card::home});
    state->persist();
    state->finishSaving();
    EXPECT_EQ(h.savedState.document(), before);

    h.savedState.setFailSaves(false);
    auto relaunched = h.make();
    EXPECT_TRUE(relaunched->playlistsById.get().contains("p2"));
    EXPECT_EQ(relaunched->selectedPlaylist.get(), "p1");
}

TEST(AppStatePersistence, SavesAreWrittenOffTheMainLoopAndTheLastOneBeforeQuitting) {
    // Notes the calling thread of each save and then stores as usual. The list is guarded because
    // saves arrive from a thread other than the test's.
    class ThreadRecordingStore final : public MemorySavedStateStore {
      public:
        bool save(std::string_view document) override {
            {
                std::lock_guard lock(mutex);
                threads.push_back(std::this_thread::get_id());
            }
            return MemorySavedStateStore::save(document);
        }
        std::mutex mutex;
        std::vector<std::thread::id> threads;
    };
    AppStateHarness h;
    ThreadRecordingStore store;
    // The qualified call bypasses the override, so this setup write from the test's own thread
    // does not enter the list checked at the end.
    ASSERT_TRUE(store.MemorySavedStateStore::save(bytesOf(pairedContent())));
    auto state = std::make_unique<AppState>(
        AppStatePorts{h.loop, h.settings, store, h.files, h.systemEvents, h.serviceLink, nullptr, {}, {}});
    state->startPlaylist("p1", true);
    state->persist();
    // The second save follows without waiting for the first. The later state must win, whether or
    // not the earlier one was written in between.
    state->startPlaylist("p2", true);
    state->persist();
    // The destructor must not return before the last save is written, since the store is read
    // right after it. The store is declared earlier and so outlives the state.
    state.reset();  // quitting
    EXPECT_EQ(decodePersistedData(*store.document()).value().autoStartPlaylistId, "p2");
    ASSERT_FALSE(store.threads.empty());
    for (const auto& thread : store.threads)
        EXPECT_NE(thread, std::this_thread::get_id());
}

// Older versions kept the saved state as a string in the settings. A crash after the first save of this
// version (before the copy was dropped) leaves it in both places; the state's own place is then the newer.
TEST(AppStatePersistence, TheFirstSaveMovesTheStateOutOfTheSettings) {
    struct Case {
        const char* name;
        bool inOwnPlace;
        bool ownPlaceUnreadable;
        bool firstSaveFails;
        // Also the playlist expected in the final save. "p1" comes from the copy in the settings
        // and "p2" from the state's own place, so the id tells which one was read.
        std::optional<std::string> restoredPlaylist;
    };
    const std::vector<Case> cases = {
        {"only in the settings", false, false, false, "p1"},
        {"in both places", true, false, false, "p2"},
        {"own place unreadable", true, true, false, std::nullopt},
        {"first save fails", false, false, true, "p1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AppStateHarness h;
        // An unrelated setting that must survive the removal of the old copy.
        ASSERT_TRUE(h.settings.setValue("deviceId", "D-1"));
        ASSERT_TRUE(h.settings.setValue(AppState::dataKey, bytesOf(withAutoStart(pairedContent(), "p1"))));
        if (c.inOwnPlace)
            h.save(withAutoStart(pairedContent(), "p2"));
        // An unreadable own place does not fall back to the settings: that copy may be older, so
        // nothing is restored.
        h.savedState.setUnreadable(c.ownPlaceUnreadable);
        h.savedState.setFailSaves(c.firstSaveFails);
        auto state = h.make();
        EXPECT_EQ(state->selectedPlaylist.get(), c.restoredPlaylist);

        state->persist();
        // The old copy is dropped after a successful save and kept after a failed one, so that one
        // readable state remains. There is no finishSaving before this check, so the first save
        // must be complete when persist returns.
        EXPECT_EQ(h.settings.value(AppState::dataKey).has_value(), c.firstSaveFails);
        h.savedState.setFailSaves(false);
        // The retry succeeds, and with that the copy in the settings goes in the failing case too.
        state->persist();
        EXPECT_FALSE(h.settings.value(AppState::dataKey));
        EXPECT_EQ(h.settings.value("deviceId"), "D-1");
        state->finishSaving();
        h.savedState.setUnreadable(false);
        EXPECT_EQ(h.saved()->autoStartPlaylistId, c.restoredPlaylist);
    }
}

}  // namespace
}  // namespace tarvello::testing

#include "AppStateHarness.h"
#include "EngineInternals.h"

namespace tarvello::testing {
namespace {

PersistedData withScreenSaver(PersistedData data, std::int64_t minutes, std::string playlistId = "p2") {
    data.theme.screenSaverIdleTimeOut = minutes;
    data.theme.screenSaverPlaylistId = std::move(playlistId);
    return data;
}

// Puts the state into a presentation of "p1" item 1 with the operator's pause, the HUD and the preview shown.
void playSecondItemPaused(AppState& state) {
    state.setCards({Card::home, Card::playlist, Card::mediaPlayer});
    inside(state).selection().choosePlaylist("p1");
    state.selectItem(1, {.recordPlay = false});
    state.lastFocusedPlaylistItemId = "p1-1";
    state.userPaused = true;
    state.showHUD = true;
}

// The presentation was stopped and cleared: the player wrapper forgot its item and its watchdog ended.
bool presentationStopped(const AppState& state) {
    const auto& parent = *state.parentPlayerState.get();
    return !parent.selectedItem.get() && !parent.stateMonitor.isActive();
}

TEST(CardStack, ChangesOfScreenStopPlaybackClearThePauseAndHideOverlays) {
    struct Case {
        const char* name;
        std::function<void(AppState&)> act;
        CardStack cards;
        bool homeSelectionReset;
    };
    const std::vector<Case> cases = {
        {"setCards home", [](AppState& s) { s.setCards({Card::home}); }, {Card::home}, true},
        {"setCards playlist",
         [](AppState& s) {
             s.setCards({Card::home, Card::playlist});
         },
         {Card::home, Card::playlist},
         false},
        {"pushCard",
         [](AppState& s) { inside(s).pushCard(Card::playlist); },
         {Card::home, Card::playlist, Card::mediaPlayer, Card::playlist},
         false},
        {"goBack to playlist", [](AppState& s) { s.goBack(); }, {Card::home, Card::playlist}, false},
        {"goBack twice",
         [](AppState& s) {
             s.goBack();
             s.goBack();
         },
         {Card::home},
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AppStateHarness h;
        auto state = h.start(withScreenSaver(pairedContent(), 5));
        playSecondItemPaused(*state);
        h.loop.advance(120);  // the idle time restarts from the change, not from launch

        c.act(*state);
        EXPECT_EQ(state->cardStack.get(), c.cards);
        EXPECT_TRUE(presentationStopped(*state));
        EXPECT_FALSE(state->userPaused.get());
        EXPECT_FALSE(state->showHUD.get());
        EXPECT_EQ(state->selectedPlaylist.get(), "p1");
        EXPECT_EQ(state->selectedIndex.get().has_value(), !c.homeSelectionReset);
        EXPECT_EQ(state->selectedItemId.get().has_value(), !c.homeSelectionReset);
        EXPECT_EQ(state->lastFocusedPlaylistItemId.get().has_value(), !c.homeSelectionReset);

        // The screen saver waits its full five minutes from this change.
        ASSERT_TRUE(inside(*state).screenSaverTimer().isActive());
        h.loop.advance(299);
        EXPECT_FALSE(inside(*state).isRunningScreenSaver());
        h.loop.advance(1);
        EXPECT_TRUE(inside(*state).isRunningScreenSaver());
    }
}

TEST(CardStack, GoingBackClosesThePreviewFirstAndNeverRemovesTheLastCard) {
    AppStateHarness h;
    auto state = h.start(pairedContent());
    playSecondItemPaused(*state);
    state->showPreviewOverlay = true;
    state->goBack();
    EXPECT_FALSE(state->showPreviewOverlay.get());
    EXPECT_EQ(state->cardStack.get(), (CardStack{Card::home, Card::playlist, Card::mediaPlayer}));
    EXPECT_TRUE(state->userPaused.get());
    EXPECT_FALSE(presentationStopped(*state));

    state->setCards({Card::home});
    state->userPaused = true;
    state->goBack();
    EXPECT_EQ(state->cardStack.get(), CardStack{Card::home});
    EXPECT_TRUE(state->userPaused.get());

    state->setCards({});
    EXPECT_EQ(state->cardStack.get(), CardStack{Card::home});
}

// "p2-1" as a mix of the visual children "first" and "child".
PersistedData withMixInP2(PersistedData data) {
    auto& mix = data.itemsById["p2-1"];
    mix.itemType = PlaylistItemType::mix;
    mix.mediaId = std::nullopt;
    mix.childItemIds = std::vector<std::string>{"first", "child"};
    std::int64_t sort = 0;
    for (const char* id : {"first", "child"}) {
        PlaylistItem child = mediaItem(id, "p2", std::string("m-") + id);
        child.parentItemId = "p2-1";
        child.mixTrack = MixTrack::visual;
        child.sort = sort++;
        data.itemsById[id] = child;
        data.mediaById[*child.mediaId] = videoMedia(*child.mediaId);
    }
    return data;
}

TEST(CardStack, OpensTheFocusedPlaylistAndPlaysTheFocusedItem) {
    AppStateHarness h;
    auto state = h.start(withMixInP2(pairedContent()));
    EXPECT_FALSE(inside(*state).canOpenFocusedPlaylist());  // nothing focused
    state->lastFocusedHomePlaylistId = "nope";
    EXPECT_FALSE(state->openFocusedPlaylist());
    state->lastFocusedHomePlaylistId = "p2";
    EXPECT_FALSE(inside(*state).canPlayFocusedItem());
    ASSERT_TRUE(state->openFocusedPlaylist());
    EXPECT_EQ(state->cardStack.get(), (CardStack{Card::home, Card::playlist}));
    EXPECT_EQ(state->selectedPlaylist.get(), "p2");
    EXPECT_FALSE(inside(*state).canOpenFocusedPlaylist());  // not on home any more

    EXPECT_FALSE(state->playFocusedItem());     // no item focused
    state->lastFocusedPlaylistItemId = "p1-0";  // not an item of p2
    EXPECT_FALSE(inside(*state).canPlayFocusedItem());
    state->lastFocusedPlaylistItemId = "p2-1";
    state->lastFocusedPlaylistMixItemId = "child";
    state->setPlaybackBlockedByOutput(true);
    EXPECT_FALSE(state->playFocusedItem());
    EXPECT_EQ(state->cardStack.get(), (CardStack{Card::home, Card::playlist}));

    state->setPlaybackBlockedByOutput(false);
    ASSERT_TRUE(state->playFocusedItem());
    EXPECT_EQ(state->cardStack.get(), (CardStack{Card::home, Card::playlist, Card::mediaPlayer}));
    // The mix child focused on the playlist screen is the one the presentation starts with.
    EXPECT_EQ(state->selectedItemId.get(), "p2-1");
    EXPECT_EQ(state->selectedChildItemId.get(), "child");
    EXPECT_EQ(state->mediaPlayCountById.get().at("m-child"), 1);
}

TEST(CardStack, StartPlaylistIgnoresWhatCannotOrNeedNotStart) {
    AppStateHarness h;
    auto state = h.start(pairedContent());
    state->startPlaylist("p1", true);
    state->selectItem(1);
    state->userPaused = true;
    const auto presenting = [&] {
        return state->cardStack.get() == CardStack{Card::home, Card::playlist, Card::mediaPlayer} &&
               state->selectedPlaylist.get() == "p1" && state->selectedItemId.get() == "p1-1" &&
               state->parentPlayerState.get()->selectedItem.get();
    };

    // Already on screen (paused): nothing, the pause stays.
    state->startPlaylist("p1", true);
    EXPECT_TRUE(presenting());
    EXPECT_TRUE(state->userPaused.get());
    // Unknown, empty, or blocked by the output: nothing.
    state->startPlaylist("gone", true);
    state->startPlaylist("empty", true);
    state->setPlaybackBlockedByOutput(true);
    state->startPlaylist("p2", true);
    EXPECT_TRUE(presenting());
    EXPECT_EQ(state->mediaPlayCountById.get().count("m-p2-0"), 0u);
    state->setPlaybackBlockedByOutput(false);

    // Without the playlist card, and from the playlist screen of the same playlist.
    state->startPlaylist("p2", false);
    EXPECT_EQ(state->cardStack.get(), (CardStack{Card::home, Card::mediaPlayer}));
    EXPECT_EQ(state->selectedItemId.get(), "p2-0");
    state->setCards({Card::home, Card::playlist});
    inside(*state).selection().choosePlaylist("p2");
    state->startPlaylist("p2", true);
    EXPECT_EQ(state->cardStack.get(), (CardStack{Card::home, Card::playlist, Card::mediaPlayer}));
    EXPECT_EQ(state->selectedIndex.get(), 0);
    EXPECT_EQ(state->selectedItemId.get(), "p2-0");
    EXPECT_EQ(state->mediaPlayCountById.get().at("m-p2-0"), 2);
    EXPECT_FALSE(state->userPaused.get());
}

// ---- screen saver ----

TEST(ScreenSaver, StartsItsPlaylistAfterTheIdleMinutes) {
    AppStateHarness h;
    auto state = h.start(withScreenSaver(pairedContent(), 2));
    state->setCards({Card::home, Card::playlist});
    h.loop.advance(119);
    EXPECT_EQ(state->cardStack.get(), (CardStack{Card::home, Card::playlist}));
    h.loop.advance(1);
    EXPECT_EQ(state->cardStack.get(), (CardStack{Card::home, Card::mediaPlayer}));
    EXPECT_EQ(state->selectedPlaylist.get(), "p2");
    EXPECT_EQ(state->selectedIndex.get(), 0);
    EXPECT_TRUE(inside(*state).isRunningScreenSaver());
    // Re-armed by the start's own change of screen.
    EXPECT_TRUE(inside(*state).screenSaverTimer().isActive());

    // Saving now records no auto-start; the next change of screen ends the screen-saver flag.
    state->persist();
    state->finishSaving();
    EXPECT_FALSE(h.saved()->autoStartPlaylistId);
    state->goBack();
    EXPECT_FALSE(inside(*state).isRunningScreenSaver());
}

TEST(ScreenSaver, DoesNotStartOverThePresentationOrThePairingScreen) {
    for (Card top : {Card::mediaPlayer, Card::activation}) {
        SCOPED_TRACE(std::string(cardName(top)));
        AppStateHarness h;
        auto state = h.start(withScreenSaver(pairedContent(), 0));
        state->startPlaylist("p1", true);
        if (top == Card::activation)
            state->setCards({Card::activation});
        h.loop.runUntilIdle();  // an idle time of 0 fires at once
        EXPECT_EQ(state->cardStack.get().back(), top);
        EXPECT_FALSE(inside(*state).isRunningScreenSaver());
        EXPECT_FALSE(inside(*state).screenSaverTimer().isActive());
        h.loop.advance(3600);
        EXPECT_EQ(state->cardStack.get().back(), top);
    }
}

TEST(ScreenSaver, NeedsBothAnIdleTimeAndAPlaylist) {
    AppStateHarness h;
    PersistedData data = pairedContent();
    data.theme.screenSaverIdleTimeOut = 1;
    auto state = h.start(data);
    EXPECT_FALSE(inside(*state).screenSaverTimer().isActive());

    // A missing screen-saver playlist still marks the (non-)presentation as the screen saver's.
    AppStateHarness other;
    auto missing = other.start(withScreenSaver(pairedContent(), 1, "gone"));
    other.loop.advance(60);
    EXPECT_EQ(missing->cardStack.get(), CardStack{Card::home});
    EXPECT_TRUE(inside(*missing).isRunningScreenSaver());
}

// ---- system observers and change streams ----

TEST(SystemObservers, WakeAndZoneChangeRebuildTheEventTimersOnTheNextTurn) {
    AppStateHarness h;
    auto state = h.start(pairedContent());
    // Monday 2026-01-05 09:00 UTC; a Monday event at 10:00 is armed for today.
    state->events.push_back(RecurringEvent{"weekly", DayOfWeak::Monday, Date::fromUnix(36000), "p1"});
    h.systemEvents.fireWake();
    EXPECT_TRUE(inside(*state).scheduleEventTimers().empty());  // queued, not run inside the handler
    h.loop.runUntilIdle();
    EXPECT_TRUE(inside(*state).scheduleEventTimers().contains("weekly"));

    state->events.clear();
    h.systemEvents.fireTimeZoneChange();
    h.loop.runUntilIdle();
    EXPECT_TRUE(inside(*state).scheduleEventTimers().empty());
}

TEST(ChangeStreams, ASubscriberThatPausesAgainLosesNoChange) {
    // The output controller's rule: while the output is blocked, the end of the operator's pause is undone.
    AppStateHarness h;
    auto state = h.start(pairedContent());
    state->setPlaybackBlockedByOutput(true);
    std::vector<bool> seen;
    auto subscription = state->userPaused.subscribe([&](bool paused) {
        seen.push_back(paused);
        if (!paused && state->playbackBlockedByOutput()) {
            state->pausePlayback(true);
            state->userPaused = true;
        }
    });
    state->userPaused = true;
    state->setCards({Card::home, Card::playlist});  // clears the pause
    // The forced pause itself announces the pause once more before the subscriber's own assignment.
    EXPECT_EQ(seen, (std::vector<bool>{true, false, true, true}));
    EXPECT_TRUE(state->userPaused.get());
}

}  // namespace
}  // namespace tarvello::testing

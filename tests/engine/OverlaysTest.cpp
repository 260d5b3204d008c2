/*
 * Runs an AppState on a simulated loop through its overlays, the centre click and the feed states.
 * The presenting helpers load content and start a playlist; a test then changes the state or its
 * internals, advances the loop and reads the observables back. Time passes only through
 * h.loop.advance, so each time-out can be checked just before and just after it is due. Steps made
 * between two advances happen at the same loop time, which the arithmetic in the tests relies on.
 */
#include "AppStateHarness.h"
#include "EngineInternals.h"
#include "sim/SimPlayer.h"

namespace tarvello::testing {
namespace {

// Overlay data that exists but fills no slot. It is not the same as having no data: std::nullopt
// falls back to the standard overlay, while this gives no overlay content.
InfoOverlayData noSlots() {
    return InfoOverlayData{};
}

// Fills the left slot, whereas the standard overlay has a clock on the right, so a comparison can
// tell a playlist's own overlay from the fallback.
InfoOverlayData textOverlay() {
    InfoOverlayData data;
    data.slots.left = InfoOverlaySlot::text("Welcome");
    data.theme = InfoOverlayTheme::basic;
    return data;
}

// "p1" of the paired content with its overlay settings and item 1 forcing the overlay.
std::unique_ptr<AppState> presenting(AppStateHarness& h, bool alwaysOn,
                                     std::optional<InfoOverlayData> overlay, std::int64_t index = 0) {
    PersistedData data = pairedContent();
    data.playlistsById["p1"].infoOverlayAlwaysOn = alwaysOn;
    data.playlistsById["p1"].infoOverlayData = overlay;
    data.itemsById["p1-1"].showOverlay = true;
    auto state = h.start(data);
    state->startPlaylist("p1", true);
    // Starting the playlist already selects index 0, so only another index needs a selection. With
    // recordPlay off that extra move stays out of the play counts.
    if (index != 0)
        state->selectItem(index, {.recordPlay = false});
    return state;
}

TEST(InfoOverlay, ContentPinningAndForcingFollowThePlaylistAndItem) {
    InfoOverlayData standard;
    standard.slots.right = InfoOverlaySlot::clock();
    struct Case {
        const char* name;
        bool alwaysOn;
        std::optional<InfoOverlayData> overlay;
        std::int64_t index;
        std::optional<InfoOverlayData> content;
        bool pinned;
        bool forced;
    };
    // Always-on and a forcing item matter only when there is content to show. The last row sets
    // both, yet its empty slots give no content, so the overlay is neither pinned nor forced. In
    // the second row the standard overlay counts as content and can be pinned.
    const std::vector<Case> cases = {
        {"no overlay data", false, std::nullopt, 0, standard, false, false},
        {"no overlay data, always on", true, std::nullopt, 0, standard, true, false},
        {"own overlay", false, textOverlay(), 0, textOverlay(), false, false},
        {"forcing item", false, textOverlay(), 1, textOverlay(), false, true},
        {"empty slots, always on, forcing item", true, noSlots(), 1, std::nullopt, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AppStateHarness h;
        auto state = presenting(h, c.alwaysOn, c.overlay, c.index);
        EXPECT_EQ(state->currentInfoOverlayData(), c.content);
        EXPECT_EQ(state->isInfoOverlayAlwaysOn(), c.pinned);
        EXPECT_EQ(state->isInfoOverlayForced(), c.forced);
    }
    AppStateHarness h;
    auto state = h.start(pairedContent());
    EXPECT_EQ(state->currentInfoOverlayData(), standard);  // nothing selected
}

TEST(InfoOverlay, FollowsTheItemForcedHidesAtOncePinnedLingers) {
    AppStateHarness h;
    auto state = presenting(h, false, textOverlay(), 1);
    inside(*state).updateInfoOverlayForItem();
    EXPECT_TRUE(state->showInfoOverlay.get());

    // Leaving the forcing item hides the overlay at once.
    state->selectItem(2, {.automatic = true, .recordPlay = false});
    inside(*state).updateInfoOverlayForItem();
    EXPECT_FALSE(state->showInfoOverlay.get());

    // A pinned overlay that stops being pinned stays 20 s more.
    state->playlistsById.mutate([](auto& p) { p["p1"].infoOverlayAlwaysOn = true; });
    state->refreshInfoOverlayPinning();
    EXPECT_TRUE(state->showInfoOverlay.get());
    state->playlistsById.mutate([](auto& p) { p["p1"].infoOverlayAlwaysOn = false; });
    inside(*state).updateInfoOverlayForItem();
    // The two advances bracket the 20 s delay: 19.9 s falls short of it, and 20.1 s in total is
    // past it.
    h.loop.advance(19.9);
    EXPECT_TRUE(state->showInfoOverlay.get());
    h.loop.advance(0.2);
    EXPECT_FALSE(state->showInfoOverlay.get());
}

// Opening the preview starts the timer at 0 s, and the restart at 15 s moves its end from 20 s to
// 35 s. The preview is therefore still up at 34.9 s and gone at 35.1 s, together with the HUD.
TEST(Overlays, HideTogetherTwentySecondsAfterTheLastRestartExceptAPinnedOverlay) {
    for (bool pinned : {false, true}) {
        SCOPED_TRACE(pinned ? "pinned" : "unpinned");
        AppStateHarness h;
        auto state = presenting(h, pinned, std::nullopt);
        state->refreshInfoOverlayPinning();
        state->openPreviewOverlay();
        state->showHUD = true;
        h.loop.advance(15);
        state->restartOverlayTimer();
        h.loop.advance(19.9);
        EXPECT_TRUE(state->showPreviewOverlay.get());
        h.loop.advance(0.2);
        EXPECT_FALSE(state->showPreviewOverlay.get());
        EXPECT_FALSE(state->showHUD.get());
        // Unpinned, the info overlay reads false here, then true and false after the two toggles.
        // Pinned, it reads true at all three checks, which is why the expected values are pinned,
        // true, pinned.
        EXPECT_EQ(state->showInfoOverlay.get(), pinned);

        state->toggleInfoOverlay();  // a pinned overlay cannot be toggled
        EXPECT_EQ(state->showInfoOverlay.get(), true);
        state->toggleInfoOverlay();
        EXPECT_EQ(state->showInfoOverlay.get(), pinned);
    }
}

// Entry 2 is the last, and moving on from it stays there instead of wrapping round. Going back
// three times gives 1, 0 and 0, so the start holds the focus in the same way. Selecting closes the
// preview and the info overlay that opened with it.
TEST(PreviewOverlay, FocusStaysWithinTheListAndSelectsTheFocusedEntry) {
    AppStateHarness h;
    auto state = presenting(h, false, std::nullopt, 2);
    state->openPreviewOverlay();
    EXPECT_TRUE(state->showPreviewOverlay.get());
    EXPECT_TRUE(state->showInfoOverlay.get());
    EXPECT_EQ(state->previewFocusedIndex.get(), 2);
    state->previewFocusNext();
    EXPECT_EQ(state->previewFocusedIndex.get(), 2);
    state->previewFocusPrevious();
    state->previewFocusPrevious();
    state->previewFocusPrevious();
    EXPECT_EQ(state->previewFocusedIndex.get(), 0);
    inside(*state).selectPreviewFocusedItem();
    EXPECT_EQ(state->selectedIndex.get(), 0);
    EXPECT_EQ(state->mediaPlayCountById.get().at("m-p1-0"), 2);  // started once, selected once more
    EXPECT_FALSE(state->showPreviewOverlay.get());
    EXPECT_FALSE(state->showInfoOverlay.get());

    // A selection outside the list focuses the first entry.
    inside(*state).selection().moveTo(7);
    // Index 7 is replaced by the first entry; it is not clamped to the last one, 2.
    state->openPreviewOverlay();
    EXPECT_EQ(state->previewFocusedIndex.get(), 0);
    EXPECT_EQ(inside(*state).previewIndex(std::nullopt, std::nullopt), std::nullopt);
    EXPECT_EQ(inside(*state).previewIndex(1, std::string("p1-1")), std::nullopt);  // not a mix
}

// ---- centre click ----

// A presentation of five items, at the middle one, so that the click can move either way.
std::unique_ptr<AppState> presentingMiddleOfFive(AppStateHarness& h) {
    PersistedData data = pairedContent();
    // The five entries have the indices 0 to 4. A start at 2 leaves room for two steps forward, so
    // a row that expects 4 does not depend on what happens past the end.
    addPlaylist(data, "p5", 5);
    auto state = h.start(data);
    state->startPlaylist("p5", true);
    state->selectItem(2, {.recordPlay = false});
    return state;
}

struct ClickCase {
    const char* name;
    std::optional<ControlStyle> style;  // none: no account
    // The selected index (from 2) after one click, once its window has passed, and after two clicks 0.2 s
    // apart (from 2 again) and their window.
    std::int64_t afterFirst;
    std::int64_t afterWindow;
    std::int64_t afterDouble;
};

// Only the click style has to wait, because a single click means next and a double click means
// back. One click leaves the index at 2 until the window has passed and then gives 3; a second
// click after 0.2 s gives 1 instead. The other rows act on each click at once, so two clicks lead
// from 2 to 4.
TEST(CenterClick, FollowsTheControlStyle) {
    const std::vector<ClickCase> cases = {
        {"click: next once the window passes, back on a double click", ControlStyle::click, 2, 3, 1},
        {"tap: next at each click", ControlStyle::tap, 3, 3, 4},
        {"swipe", ControlStyle::swipe, 3, 3, 4},
        {"no account", std::nullopt, 3, 3, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AppStateHarness h;
        auto state = presentingMiddleOfFive(h);
        if (c.style) {
            state->account = account(*c.style);
        } else {
            state->account = std::nullopt;
        }
        state->handleCenterClick();
        EXPECT_EQ(state->selectedIndex.get(), c.afterFirst);
        h.loop.advance(0.5);
        EXPECT_EQ(state->selectedIndex.get(), c.afterWindow);

        // The 0.5 s above has let the window of the first click pass. Were it still open, the next
        // click could count as the second of a pair.
        state->selectItem(2, {.recordPlay = false});
        state->handleCenterClick();
        h.loop.advance(0.2);
        state->handleCenterClick();
        // Waiting past the window also shows that a double click leaves no delayed step forward
        // behind: the index would otherwise move on from 1.
        h.loop.advance(1);
        EXPECT_EQ(state->selectedIndex.get(), c.afterDouble);
    }
}

TEST(CenterClick, SelectsFromThePreviewOrResumesFromTheHud) {
    AppStateHarness h;
    auto state = presenting(h, false, std::nullopt);
    state->account = account(ControlStyle::click);
    state->openPreviewOverlay();
    state->previewFocusNext();
    // The click selects the focused entry 1 at once, although the style is click, but it still
    // opens the double-click window. That window is what moves the selection to 2 below.
    state->handleCenterClick();
    EXPECT_EQ(state->selectedIndex.get(), 1);
    EXPECT_FALSE(state->showPreviewOverlay.get());
    // The window then expires with the preview hidden and advances.
    h.loop.advance(0.5);
    EXPECT_EQ(state->selectedIndex.get(), 2);

    // With the HUD up the click resumes and moves nowhere.
    state->account = account(ControlStyle::tap);
    state->userPaused = true;
    state->showHUD = true;
    // Under the tap style a plain click moves on at once, so an index that stays at 2 shows that
    // the HUD took this click.
    state->handleCenterClick();
    EXPECT_FALSE(state->userPaused.get());
    EXPECT_FALSE(state->showHUD.get());
    h.loop.advance(1);
    EXPECT_EQ(state->selectedIndex.get(), 2);
}

// ---- feed states ----

TEST(FeedStates, LoadingTimesOutAfterTwentySecondsUnlessItEnds) {
    AppStateHarness h;
    auto state = h.start(pairedContent());
    // Both loadings would time out at 20 s. At 10 s the first ends, and the second begins again
    // and is now due at 30 s, so it is still loading at 20 s and turns to error at 30 s.
    inside(*state).setFeedState("a", FeedState::loading);
    inside(*state).setFeedState("b", FeedState::loading);
    h.loop.advance(10);
    inside(*state).setFeedState("a", FeedState::loaded);
    inside(*state).setFeedState("b", FeedState::loading);  // a new loading restarts the time-out
    h.loop.advance(10);
    EXPECT_EQ(state->feedStateById.get().at("a"), FeedState::loaded);
    EXPECT_EQ(state->feedStateById.get().at("b"), FeedState::loading);
    h.loop.advance(10);
    EXPECT_EQ(state->feedStateById.get().at("b"), FeedState::error);
    // A timer's entry has to go both when loading ends early, as for "a", and when the timer
    // fires, as for "b".
    EXPECT_TRUE(inside(*state).feedTimeoutTimers().empty());
    inside(*state).setFeedState("b", FeedState::loaded);  // a late success still counts
    EXPECT_EQ(state->feedStateById.get().at("b"), FeedState::loaded);
}

// A live stream on a simulated player that needs startsAfter seconds to load, already playing,
// selected and monitored once constructed. The member order matters: players is initialised from
// h.loop, and destruction in reverse releases the player and the state before the loop they run
// on.
struct LiveStream {
    AppStateHarness h;
    std::shared_ptr<SimPlayerBackend> players = SimPlayerBackend::create(h.loop);
    std::unique_ptr<AppState> state;
    std::shared_ptr<Player> player;

    explicit LiveStream(double startsAfter) {
        PersistedData data = pairedContent();
        data.mediaById["live"] =
            Media(StreamMedia{"live", "Live", "https://example.test/live.m3u8", StreamType::HLS});
        state = h.start(data);
        SimMediaScript script;
        script.duration = std::nullopt;
        script.loadLatency = startsAfter;
        players->setScript("https://example.test/live.m3u8", script);
        player = players->makePlayer(PlayerItem{"https://example.test/live.m3u8", std::nullopt, true});
        player->play();
        // The stream has to be the media on screen before its monitor starts, since the monitor
        // ends once it finds another item there.
        inside(*state).selection().showMedia(data.mediaById["live"]);
        inside(*state).startHLSMonitor("live", player);
    }
    // Throws if the stream has no feed state; starting the monitor sets one to loading.
    FeedState feed() const { return state->feedStateById.get().at("live"); }
};

TEST(FeedStates, LiveStreamTurnsLoadedAtTheTickAfterItPlays) {
    LiveStream live(3.1);
    EXPECT_EQ(live.feed(), FeedState::loading);
    // The stream starts at 3.1 s, between the checks at 3.0 s and 3.25 s, and the monitor notices
    // at its next tick.
    live.h.loop.advance(3.0);
    EXPECT_EQ(live.feed(), FeedState::loading);
    live.h.loop.advance(0.25);
    EXPECT_EQ(live.feed(), FeedState::loaded);
    EXPECT_TRUE(inside(*live.state).hlsMonitorTimers().empty());
    // Runs past the 20 s loading time-out, which must no longer turn the loaded feed into an
    // error.
    live.h.loop.advance(30);
    EXPECT_EQ(live.feed(), FeedState::loaded);
}

// The time-out marks the feed as failed at 20 s but does not end the monitor. Its polling
// therefore sees the stream start at 25 s and corrects the state by 25.5 s.
TEST(FeedStates, ALateLiveStreamTurnsErrorThenLoaded) {
    LiveStream live(25);
    live.h.loop.advance(20);
    EXPECT_EQ(live.feed(), FeedState::error);
    EXPECT_FALSE(inside(*live.state).hlsMonitorTimers().empty());  // still polling while selected
    live.h.loop.advance(5.5);
    EXPECT_EQ(live.feed(), FeedState::loaded);
}

TEST(FeedStates, MonitorStopsWhenAnotherItemIsOnScreen) {
    LiveStream live(25);
    inside(*live.state).selection().showMedia(videoMedia("other"));
    live.h.loop.advance(0.25);
    EXPECT_TRUE(inside(*live.state).hlsMonitorTimers().empty());
    // The loading time-out does not depend on the monitor and still gives an error at 20 s. The
    // stream starts at 25 s, but nothing is polling it any more, so the error stays.
    live.h.loop.advance(30);
    EXPECT_EQ(live.feed(), FeedState::error);
}

}  // namespace
}  // namespace tarvello::testing

// Fitting the running presentation to new content.
#include <gtest/gtest.h>

#include "SelectionHarness.h"
#include "engine/ImageDwell.h"

namespace tarvello::testing {
namespace {

// Starts a presentation, edits its published content by hand as a sync would, then calls
// reconcilePlaybackAfterSync() and checks the selection, the cards, the players and the image
// timer. The content maps are published values, so an edit changes a copy and assigns it back
// whole. The split content puts v, s and w at positions 0, 1 and 2, and the expected positions in
// the tests follow from that order.
Content splitContent() {
    Content c;
    c.video("v");
    auto& split = c.kind("s", PlaylistItemType::split);
    split.splitLayout = SplitLayout::two;
    // Only the left of the two regions is filled. That is enough for the split to be selected, and
    // it means that removing this one child later leaves nothing playable in it.
    c.image("s-l", 8, "s").splitRegion = "left";
    c.video("w");
    return c;
}

// Changes only which items are listed and in what order. The item records stay in itemsById, so an
// id dropped by one call, such as "s", can be listed again by a later one.
void replacePlaylist(AppState& state, std::vector<std::string> itemIds) {
    auto playlists = state.playlistsById.get();
    playlists["p"].itemIds = std::move(itemIds);
    state.playlistsById = playlists;
}

TEST(Reconcile, DoesNothingAwayFromThePresentation) {
    PlaybackHarness ph;
    auto state = ph.start(splitContent());
    state->selectItem(1);
    // Dropping the media player card closes the presentation but keeps s selected at position 1.
    // The new list has no s, so a reconcile that ignored the cards would have something to change.
    state->setCards({Card::home, Card::playlist});
    replacePlaylist(*state, {"v"});
    state->reconcilePlaybackAfterSync();
    EXPECT_EQ(state->cards(), (CardStack{Card::home, Card::playlist}));
    EXPECT_EQ(state->selectedItemId.get(), "s");
    EXPECT_EQ(state->selectedIndex.get(), 1);
}

TEST(Reconcile, ASplitKeepsItsVersionMovesOnOrLeaves) {
    PlaybackHarness ph;
    auto state = ph.start(splitContent());
    state->selectItem(1);
    // The version and the snapshot are read before the sync as baselines. The snapshots are
    // compared as pointers, so the test asks for a new object that still carries the old playback
    // version.
    const auto version = state->visualPlaybackVersion.get();
    auto before = state->selectedSplitSnapshot.get();

    // Still listed (moved to the front): a new snapshot with the same playback version.
    replacePlaylist(*state, {"s", "v", "w"});
    state->reconcilePlaybackAfterSync();
    EXPECT_NE(state->selectedSplitSnapshot.get(), before);
    EXPECT_EQ(state->selectedSplitSnapshot.get()->playbackVersion(), version);
    EXPECT_EQ(state->visualPlaybackVersion.get(), version);
    EXPECT_EQ(state->selectedIndex.get(), 0);

    // Removed: the first playable item at or after the old position, wrapping.
    replacePlaylist(*state, {"v", "w"});
    // The split was last at position 0, which is v in the new list, so no wrapping is needed here.
    state->reconcilePlaybackAfterSync();
    EXPECT_EQ(state->selectedItemId.get(), "v");

    // A split with nothing playable left leaves the presentation.
    state->selectItem(0);
    replacePlaylist(*state, {"s"});
    // Position 0 now names s, since the list changed underneath. The split has to be selected
    // while its child still exists, because an item that cannot play is not selected.
    state->selectItem(0);
    auto items = state->itemsById.get();
    // Only the child's record goes; the split still names "s-l" among its children, so the id no
    // longer leads to an item.
    items.erase("s-l");
    state->itemsById = items;
    state->reconcilePlaybackAfterSync();
    EXPECT_EQ(state->cards(), (CardStack{Card::home, Card::playlist}));
}

TEST(Reconcile, StillImagesFollowTheirNewNextAction) {
    PlaybackHarness ph;
    Content content;
    content.image("i", 10);
    content.video("v");
    auto state = ph.start(content);
    ASSERT_TRUE(state->imageDwell().isRunning());

    auto items = state->itemsById.get();
    items["i"].nextAction = NextAction::pause;
    state->itemsById = items;
    state->reconcilePlaybackAfterSync();
    EXPECT_FALSE(state->imageDwell().isRunning());

    // This is still the local copy from above, edited once more and assigned again.
    items["i"].nextAction = NextAction::next;
    state->itemsById = items;
    // The content stays the same over the next two reconciles and only this flag changes, so it
    // alone decides whether the dwell starts.
    state->userPaused = true;
    state->reconcilePlaybackAfterSync();
    EXPECT_FALSE(state->imageDwell().isRunning()) << "not while paused";
    state->userPaused = false;
    state->reconcilePlaybackAfterSync();
    EXPECT_TRUE(state->imageDwell().isRunning());
}

TEST(Reconcile, AnUnwatchedVideoEndsAtOnceAndALiveStreamIsLeftAlone) {
    PlaybackHarness ph;
    Content content;
    content.video("v").nextAction = NextAction::pause;
    content.add("live", streamMedia("m-live", StreamType::HLS, "https://live.example/s.m3u8"));
    content.video("w");
    ph.scriptAll(content);
    auto state = ph.start(content);
    auto& parent = *state->parentPlayerState.get();

    // The item held its last frame (its watchdog ended); a sync changes it to next.
    ph.h.loop.advance(10.5);
    parent.handleItemEnd();
    // With the watchdog ended nothing else would notice the new next action, so the reconcile
    // itself has to move on.
    ASSERT_FALSE(parent.stateMonitor.isActive());
    state->reconcilePlaybackAfterSync();
    EXPECT_EQ(state->selectedItemId.get(), "v") << "pause still holds";
    auto items = state->itemsById.get();
    items["v"].nextAction = NextAction::next;
    state->itemsById = items;
    state->reconcilePlaybackAfterSync();
    EXPECT_EQ(state->selectedItemId.get(), "live");

    // Holding the shared pointer keeps this player alive, so a replacement could not get the same
    // address and pass the comparison.
    const auto player = parent.currentPlayer;
    state->reconcilePlaybackAfterSync();
    EXPECT_EQ(parent.currentPlayer, player);
    EXPECT_EQ(state->selectedItemId.get(), "live");
}

}  // namespace
}  // namespace tarvello::testing

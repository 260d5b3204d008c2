// A playlist of every kind played by the engine alone on the simulated loop and player.
#include <gtest/gtest.h>

#include "EngineInternals.h"
#include "SelectionHarness.h"
#include "base/Log.h"

namespace tarvello::testing {
namespace {

Content everyKind() {
    Content c;
    c.video("v");
    c.image("i", 5);
    c.audio("a");
    c.video("a-v", "a");
    c.image("a-i", 3, "a");
    c.add("live", streamMedia("m-live", StreamType::HLS, "https://live.example/stream.m3u8")).duration = 4;
    c.add("feed", streamMedia("m-feed", StreamType::Image, "https://feeds.example/now.jpg")).duration = 6;
    auto& split = c.kind("s", PlaylistItemType::split);
    split.splitLayout = SplitLayout::two;
    split.duration = 8;
    c.image("s-l", 8, "s").splitRegion = "left";
    c.add("doc", fileMedia("m-doc", MediaType::document, "pdf"));
    return c;
}

TEST(SelectionScenario, PlaysThroughEveryKindAndWrapsAtTheEnd) {
    PlaybackHarness ph;
    const Content content = everyKind();
    ph.scriptAll(content);
    auto state = ph.start(content);
    auto& parent = *state->parentPlayerState.get();
    auto& child = *state->childPlayerState.get();

    // Launch auto-start: the video, an operator-like start (no HUD move).
    EXPECT_EQ(state->selectedItemId.get(), "v");
    EXPECT_EQ(playingUrl(parent), fileAddress("m-v", "mp4"));
    EXPECT_EQ(state->visualPlaybackVersion.get(), 1);
    EXPECT_EQ(state->hudSeekVersion.get(), 0);
    EXPECT_EQ(plays(*state, "m-v"), 1);

    // The video ends (as its view reports): the image follows, as an automatic move.
    ph.h.loop.advance(10.5);
    parent.handleItemEnd();
    EXPECT_EQ(state->selectedItemId.get(), "i");
    EXPECT_EQ(state->currentImageURL.get(), fileAddress("m-i", "jpg"));
    EXPECT_EQ(parent.currentPlayer, nullptr);
    EXPECT_EQ(state->visualPlaybackVersion.get(), 2);
    EXPECT_EQ(state->hudSeekVersion.get(), 1);

    // Its 5 s dwell moves on to the audio item, which shows its first child (a video) over the audio.
    ph.h.loop.advance(4.9);
    EXPECT_EQ(state->selectedItemId.get(), "i");
    ph.h.loop.advance(0.2);
    EXPECT_EQ(state->selectedItemId.get(), "a");
    EXPECT_EQ(state->selectedChildItemId.get(), "a-v");
    EXPECT_EQ(playingUrl(parent), fileAddress("m-a", "mp3"));
    EXPECT_EQ(playingUrl(child), fileAddress("m-a-v", "mp4"));
    EXPECT_EQ(state->currentImageURL.get(), std::nullopt);
    EXPECT_EQ(state->visualPlaybackVersion.get(), 3);

    // The video child ends: the image child follows while the audio plays on in the same player.
    auto audioPlayer = parent.currentPlayer;
    child.handleItemEnd();
    EXPECT_EQ(state->selectedChildItemId.get(), "a-i");
    EXPECT_EQ(state->selectedChildIndex.get(), 1);
    EXPECT_EQ(parent.currentPlayer, audioPlayer);
    EXPECT_EQ(child.currentPlayer, nullptr);
    EXPECT_EQ(state->currentImageURL.get(), fileAddress("m-a-i", "jpg"));
    EXPECT_EQ(plays(*state, "m-a"), 2) << "each child step counts the audio item again";

    // The image child's dwell wraps to the first child; the audio is not reloaded.
    ph.h.loop.advance(3.1);
    EXPECT_EQ(state->selectedChildItemId.get(), "a-v");
    EXPECT_EQ(parent.currentPlayer, audioPlayer);

    // The audio's natural end comes through the surface as an operator-like move to the next top-level
    // item: no HUD move, overlays hidden.
    const auto hudBefore = state->hudSeekVersion.get();
    state->nextItem({.wrap = true, .skipChildren = true});
    EXPECT_EQ(state->selectedItemId.get(), "live");
    EXPECT_EQ(state->hudSeekVersion.get(), hudBefore);
    EXPECT_EQ(playingUrl(parent), "https://live.example/stream.m3u8");
    EXPECT_NE(parent.currentPlayer, audioPlayer) << "a live stream always gets a fresh player";

    // The live stream's dwell (4 s) moves to the feed, which shows its cached image and loads too.
    ph.h.loop.advance(4.1);
    EXPECT_EQ(state->selectedItemId.get(), "feed");
    EXPECT_EQ(state->currentImageURL.get(), "file:///nonexistent/caches/media/m-feed.jpg");
    EXPECT_EQ(state->feedStateById.get().at("m-feed"), FeedState::loading);

    // Then the split: a snapshot carrying the new playback version, nothing on the players.
    ph.h.loop.advance(6.1);
    EXPECT_EQ(state->selectedItemId.get(), "s");
    ASSERT_NE(state->selectedSplitSnapshot.get(), nullptr);
    EXPECT_EQ(state->selectedSplitSnapshot.get()->playbackVersion(), state->visualPlaybackVersion.get());
    EXPECT_EQ(state->selectedMedia.get(), std::nullopt);
    EXPECT_EQ(parent.currentPlayer, nullptr);

    // The split view's own timer asks for the next item: the document is committed but nothing loads.
    state->nextItem({.wrap = true, .automatic = true});
    EXPECT_EQ(state->selectedItemId.get(), "doc");
    EXPECT_EQ(state->selectedSplitSnapshot.get(), nullptr);
    EXPECT_EQ(parent.currentPlayer, nullptr);
    EXPECT_EQ(state->currentImageURL.get(), std::nullopt);

    // Past the end the engine wraps to the first item.
    state->nextItem({.wrap = true, .automatic = true});
    EXPECT_EQ(state->selectedItemId.get(), "v");
    EXPECT_EQ(state->selectedIndex.get(), 0);
    EXPECT_EQ(plays(*state, "m-v"), 2);
}

TEST(SelectionScenario, NextActionsPauseLoopAndNext) {
    PlaybackHarness ph;
    Content content;
    content.video("held").nextAction = NextAction::pause;
    content.video("looped").nextAction = NextAction::loop;
    content.image("still", 2).nextAction = NextAction::pause;
    ph.scriptAll(content);
    auto state = ph.start(content);
    auto& parent = *state->parentPlayerState.get();

    // pause: the last frame stays, the player is paused and nothing moves.
    ph.h.loop.advance(10.5);
    parent.handleItemEnd();
    EXPECT_EQ(state->selectedItemId.get(), "held");
    ASSERT_NE(parent.currentPlayer, nullptr);
    EXPECT_EQ(parent.currentPlayer->timeControlStatus(), TimeControlStatus::paused);
    EXPECT_FALSE(parent.stateMonitor.isActive());

    // loop without a transition restarts the same player from zero, without counting a play.
    state->selectItem(1);
    auto player = parent.currentPlayer;
    ph.h.loop.advance(10.5);
    parent.handleItemEnd();
    ph.h.loop.advance(0.5);
    EXPECT_EQ(parent.currentPlayer, player);
    EXPECT_EQ(player->timeControlStatus(), TimeControlStatus::playing);
    EXPECT_LT(player->currentTime(), 1.0);
    EXPECT_EQ(plays(*state, "m-looped"), 1);

    // A still image whose next action is pause gets no dwell timer.
    state->selectItem(2);
    EXPECT_FALSE(state->imageDwell().isRunning());
    ph.h.loop.advance(30);
    EXPECT_EQ(state->selectedItemId.get(), "still");
}

TEST(SelectionScenario, BlockedOutputPausesInsteadOfSelecting) {
    PlaybackHarness ph;
    Content content;
    content.video("a");
    content.video("b");
    ph.scriptAll(content);
    auto state = ph.start(content);
    state->setPlaybackBlockedByOutput(true);
    const auto version = state->visualPlaybackVersion.get();

    state->selectItem(1);
    EXPECT_EQ(state->selectedItemId.get(), "a");
    EXPECT_EQ(state->visualPlaybackVersion.get(), version);
    EXPECT_TRUE(state->userPaused.get());
    EXPECT_TRUE(state->showHUD.get());
    EXPECT_EQ(plays(*state, "m-b"), 0);
    // Not even the end of an item moves on while blocked.
    state->parentPlayerState.get()->handleItemEnd();
    EXPECT_EQ(state->selectedItemId.get(), "a");
}

TEST(SelectionScenario, UnplayableItemsAreSkippedAndANoPlayablePlaylistStaysPut) {
    PlaybackHarness ph;
    Content content;
    content.video("a");
    content.add("gone", std::nullopt).mediaId = "missing";
    content.video("c");
    content.add("gone2", std::nullopt);
    auto state = ph.start(content);

    state->selectItem(1);
    EXPECT_EQ(state->selectedItemId.get(), "c");
    EXPECT_EQ(state->selectedIndex.get(), 2);
    // The last item cannot play: the redirect wraps to the first playable item.
    state->selectItem(3);
    EXPECT_EQ(state->selectedItemId.get(), "a");

    // With nothing playable left nothing changes.
    auto media = state->mediaById.get();
    media.clear();
    state->mediaById = media;
    state->selectItem(2);
    EXPECT_EQ(state->selectedItemId.get(), "a");
}

TEST(SelectionScenario, PlayCountsFollowTheMediaKeys) {
    PlaybackHarness ph;
    Content content;
    auto& both = content.video("both");
    both.externalMediaId = "ext-1";
    content.add("stream", streamMedia("m-s", StreamType::HLS, "https://s.example/a.m3u8"));
    content.item("stream").mediaId = std::nullopt;
    content.item("stream").streamId = "m-s";
    auto state = ph.start(content);
    EXPECT_EQ(plays(*state, "m-both"), 1);
    EXPECT_EQ(state->externalMediaPlayCountById.get().at("ext-1"), 1);

    state->selectItem(1);
    EXPECT_EQ(state->selectedItemId.get(), "stream");
    EXPECT_EQ(state->mediaPlayCountById.get().size(), 1u);
    EXPECT_EQ(state->externalMediaPlayCountById.get().size(), 1u);
    // recordPlay false (a loop with a dissolve) counts nothing.
    state->selectItem(0, {.automatic = true, .forceRestart = true, .recordPlay = false});
    EXPECT_EQ(plays(*state, "m-both"), 1);
}

struct DissolveCase {
    const char* name;
    std::optional<double> transitionDuration;
    bool outgoingIsDocument;
    std::optional<std::int64_t> childIndex;
    bool dissolves;
    double duration;
};

TEST(SelectionScenario, TheOutgoingItemDecidesTheDissolve) {
    const DissolveCase cases[] = {
        {"1.5 s stays", 1.5, false, std::nullopt, true, 1.5},
        {"10 s stays", 10.0, false, std::nullopt, true, 10.0},
        {"0.75 s becomes 0.5 s", 0.75, false, std::nullopt, true, 0.5},
        {"12 s becomes 0.5 s", 12.0, false, std::nullopt, true, 0.5},
        {"a document never dissolves", 1.0, true, std::nullopt, false, 0.5},
        {"a requested child is a hard cut", 1.0, false, 0, false, 0.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PlaybackHarness ph;
        Content content;
        auto& first = c.outgoingIsDocument
                          ? content.add("out", fileMedia("m-out", MediaType::document, "pdf"))
                          : content.video("out");
        first.transition = PlaybackTransition::dissolve;
        first.transitionDuration = c.transitionDuration;
        content.video("in");
        content.video("in-child", "in");
        ph.scriptAll(content);
        auto state = ph.start(content);
        // The first selection after launch never dissolves.
        EXPECT_EQ(state->unifiedVisualTransitionVersion.get(), 0);

        state->selectItem(1, {.childIndex = c.childIndex, .automatic = true});
        EXPECT_EQ(state->selectedItemId.get(), "in");
        EXPECT_EQ(state->unifiedVisualTransitionVersion.get(), c.dissolves ? 1 : 0);
        if (c.dissolves) {
            EXPECT_DOUBLE_EQ(state->activeDissolveDuration.get(), c.duration);
            EXPECT_EQ(state->unifiedVisualTransitionItemId.get(), "in-child")
                << "the visual child dissolves in";
            EXPECT_EQ(state->pendingDissolveItemId.get(), "in");
        }
    }
}

TEST(SelectionScenario, ReselectingTheCurrentIndexIsACutUnlessForced) {
    PlaybackHarness ph;
    Content content;
    content.video("v").transition = PlaybackTransition::dissolve;
    ph.scriptAll(content);
    auto state = ph.start(content);
    state->selectItem(0);
    EXPECT_EQ(state->unifiedVisualTransitionVersion.get(), 0);
    state->selectItem(0, {.automatic = true, .forceRestart = true, .recordPlay = false});
    EXPECT_EQ(state->unifiedVisualTransitionVersion.get(), 1);
}

TEST(SelectionScenario, AStaleSelectionAfterACardChangeTakesTheItemChangeRoad) {
    // Starting a playlist forgets the selected item but not its index: a stale index other than the one
    // requested counts as an item change (teardown before the load); the same index does not.
    for (std::int64_t stale : {1, 0}) {
        SCOPED_TRACE(stale);
        PlaybackHarness ph;
        Content content;
        content.video("a");
        content.video("b");
        ph.scriptAll(content);
        auto state = ph.start(content);
        state->selectItem(stale);
        state->setCards({Card::home, Card::playlist});
        EXPECT_EQ(state->selectedIndex.get(), stale);

        ConsoleCapture console;
        state->startPlaylist("p", true);
        EXPECT_EQ(state->selectedItemId.get(), "a");
        EXPECT_EQ(console.contains("stop clear=false"), stale != 0);
    }
}

TEST(SelectionScenario, AnAudioOrDocumentChildEndsTheSelectionEarly) {
    PlaybackHarness ph;
    Content content;
    content.video("v");
    content.audio("a");
    content.audio("a-a", "a");
    ph.scriptAll(content);
    auto state = ph.start(content);
    ConsoleCapture console;
    state->selectItem(1);
    EXPECT_TRUE(console.contains("ERROR: Child media not an supporte type"));
    // The audio was loaded, but the selection was never committed.
    EXPECT_EQ(playingUrl(*state->parentPlayerState.get()), fileAddress("m-a", "mp3"));
    EXPECT_EQ(state->selectedItemId.get(), "v");
    EXPECT_EQ(state->selectedMedia.get()->id(), "m-v");
}

TEST(SelectionScenario, LeavingASplitReleasesItsOutgoingAudio) {
    PlaybackHarness ph;
    Content content;
    auto& split = content.kind("s", PlaylistItemType::split);
    split.splitLayout = SplitLayout::two;
    content.image("s-l", 8, "s").splitRegion = "left";
    content.video("v");
    ph.scriptAll(content);
    auto state = ph.start(content);
    auto outgoing = ph.backend->makePlayer(PlayerItem{fileAddress("m-v", "mp4"), std::nullopt, true});
    outgoing->play();
    inside(*state).splitBoundaryOutgoingAudioPlayer() = outgoing;
    state->parentPlayerState.get()->currentPlayer = outgoing;

    state->selectItem(1);
    EXPECT_EQ(inside(*state).splitBoundaryOutgoingAudioPlayer(), nullptr);
    EXPECT_EQ(outgoing->rate(), 0);
    EXPECT_NE(state->parentPlayerState.get()->currentPlayer, outgoing);
}

}  // namespace
}  // namespace tarvello::testing

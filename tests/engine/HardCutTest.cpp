/*
 * Plays short playlists on a simulated clock and checks the gapless change from one video to the
 * next. The next item is loaded on a second player 0.5 s after a selection; once its item and its
 * layer have both reported ready, a boundary observer on the playing video triggers the cut, which
 * makes the second player current. The outgoing player is paused 0.1 s after the cut and the
 * following item is prepared 0.2 s after it. Tests step the loop to just before and just after
 * these moments, so changing one delay shifts the numbers in several of them.
 */
#include <gtest/gtest.h>

#include "DissolveScenario.h"
#include "EngineInternals.h"
#include "base/Log.h"
#include "engine/PlaybackSurfaceContent.h"

namespace tarvello::testing {
namespace {

// Where a 10 s clip started at 0.1 s (its load) ends: the cut armed 1/15 s before lands there, so that the
// clip's last frame is shown for its whole interval.
constexpr double earlyCutAt = 0.1 + 10.0;

// Adds to the scenario the plain two-video playlist and a way to see whether the early cut is
// armed.
class HardCutTest : public DissolveScenario {
  protected:
    // Only sets the playlist up; nothing plays until the test selects an item. Neither item
    // dissolves, so the change from a to b is a hard cut.
    void twoVideos() {
        start({{item("a"), video("m-a")}, {item("b"), video("m-b")}});
        h.script(mediaOf(0));
        h.script(mediaOf(1));
    }
    // Counts the registrations recorded for the player, not the observers still active: 0 means
    // the early cut was never armed on it, 1 that it was armed once.
    std::size_t boundaries(const std::shared_ptr<Player>& player) {
        return callValues(*h.players, player, "addBoundaryTimeObserver").size();
    }
};

TEST_F(HardCutTest, TwoVideosCutGaplesslyAndPrepareTheNextAgain) {
    twoVideos();
    DissolveSurfaceStandIn surface(*state, h);
    ConsoleCapture console;
    select(0);
    auto a = parentPlayer();
    h.loop.advance(1);
    auto b = state->preparedNextPlayer.get();
    ASSERT_TRUE(b);
    EXPECT_EQ(state->preparedNextItemId.get(), std::optional<std::string>("b"));
    EXPECT_TRUE(console.contains("prepare next item=b player=ObjectIdentifier(0x"));
    EXPECT_TRUE(console.contains("prepared item ready item=b"));
    EXPECT_TRUE(console.contains("prepared layer ready item=b ready=true"));
    EXPECT_TRUE(console.contains("prepared preroll item=b finished=true"));
    EXPECT_EQ(callValues(*h.players, b, "preroll").size(), 1u);
    EXPECT_EQ(boundaries(a), 1u);  // the early cut is armed on the playing player
    const auto hudBefore = state->hudSeekVersion.get();

    // Brings the clock to 1 + 9.099 = 10.099 s, one millisecond before the cut at 10.1 s; the next
    // step of 0.002 s crosses it.
    h.loop.advance(earlyCutAt - 1 - 0.001);
    EXPECT_TRUE(surface.cutTimes.empty());
    EXPECT_TRUE(callValues(*h.players, b, "playImmediately").empty()) << "would hide the last frame of a";
    h.loop.advance(0.002);
    ASSERT_EQ(surface.cutTimes.size(), 1u);
    const double cut = surface.cutTimes[0];
    EXPECT_NEAR(cut, earlyCutAt, 1e-6);
    EXPECT_NEAR(a->currentTime(), 10.0, 1e-6) << "a was shown to its end";
    EXPECT_EQ(parentPlayer(), b);
    EXPECT_EQ(state->selectedItemId.get(), std::optional<std::string>("b"));
    EXPECT_EQ(state->selectedIndex.get(), std::optional<std::int64_t>(1));
    EXPECT_EQ(state->hudSeekVersion.get(), hudBefore + 1);
    // The cut counts as a play of m-b although no selection command was given for it.
    EXPECT_EQ(state->mediaPlayCountById.get().at("m-b"), 1);
    // Compared exactly, not within a tolerance: the incoming player has to start in the same loop
    // step as the cut.
    EXPECT_EQ(callValues(*h.players, b, "playImmediately").back().uptime, cut);
    EXPECT_TRUE(console.contains("hard cut item=b preroll=true"));
    // The prepared set still describes the new current player until the restart.
    EXPECT_EQ(state->preparedNextPlayer.get(), b);

    // The outgoing player is left alone for 0.1 s, then paused; 0.2 s after the cut the item after is
    // prepared (wrapping to the first).
    EXPECT_TRUE(callValues(*h.players, a, "pause").empty());
    // Reaches 10.251 s, between the pause of a at 10.2 s and the restart of the preparation at
    // 10.3 s, so the prepared player must still be b. The 0.1 s step further down passes the
    // restart.
    h.loop.advance(0.15);
    auto pauses = callValues(*h.players, a, "pause");
    ASSERT_EQ(pauses.size(), 1u);
    EXPECT_NEAR(pauses[0].uptime, cut + 0.1, 1e-6);
    EXPECT_EQ(state->preparedNextPlayer.get(), b);
    h.loop.advance(0.1);
    EXPECT_EQ(state->preparedNextItemId.get(), std::optional<std::string>("a"));
    auto again = state->preparedNextPlayer.get();
    ASSERT_TRUE(again);
    // Item a is prepared again on a new player; the one that played it before is not reused.
    EXPECT_NE(again, a);
    EXPECT_NE(again, b);
    // The first call recorded for the new player dates its preparation.
    EXPECT_EQ(h.players->callsOf(again->id()).front().uptime, cut + 0.2);
    EXPECT_EQ(b->timeControlStatus(), TimeControlStatus::playing);
    EXPECT_TRUE(h.players->faults().empty());
}

TEST_F(HardCutTest, ItemAndLayerReadinessArmTheCutInEitherOrder) {
    for (bool layerFirst : {false, true}) {
        SCOPED_TRACE(layerFirst ? "layer first" : "item first");
        twoVideos();
        DissolveSurfaceStandIn surface(*state, h, false);
        select(0);
        auto a = parentPlayer();
        // The clock stands between the two moments, which lets the layer report come before the
        // item's; a further 0.1 s, to 0.65 s, brings the item's own.
        h.loop.advance(0.55);  // prepared at 0.5 s, its item ready at 0.6 s
        auto b = state->preparedNextPlayer.get();
        ASSERT_TRUE(b);
        if (layerFirst) {
            inside(*state).preparedLayerReady(b, "b");
            EXPECT_TRUE(inside(*state).preparedNext().layerReady());
            EXPECT_FALSE(inside(*state).preparedNext().itemReady());
            EXPECT_EQ(boundaries(a), 0u);
            h.loop.advance(0.1);
            EXPECT_EQ(boundaries(a), 1u);
        } else {
            h.loop.advance(0.1);
            EXPECT_TRUE(inside(*state).preparedNext().itemReady());
            EXPECT_EQ(boundaries(a), 0u);
            // Reports for another item or another player change nothing.
            inside(*state).preparedLayerReady(b, "a");
            inside(*state).preparedLayerReady(nullptr, "b");
            inside(*state).preparedLayerReady(h.players->makePlayer(), "b");
            EXPECT_FALSE(inside(*state).preparedNext().layerReady());
            inside(*state).preparedLayerReady(b, "b");
            EXPECT_EQ(boundaries(a), 1u);
        }
        // Goes to 10.75 s, past the cut at 10.1 s but well before b could end, so exactly one cut
        // is expected.
        h.loop.advance(earlyCutAt);
        EXPECT_EQ(surface.cutTimes.size(), 1u);
        EXPECT_EQ(parentPlayer(), b);
        state.reset();
    }
}

// Each case has one obstacle. In the first two the layer is reported, so the pause or the blocked
// output alone can be what refuses the cut.
TEST_F(HardCutTest, RefusedCutLeavesTheEndToTheOrdinaryPath) {
    struct Case {
        const char* name;
        bool userPaused;
        bool blocked;
        bool layerReported;
    };
    for (const Case& c :
         {Case{"operator paused", true, false, true}, Case{"output blocked", false, true, true},
          Case{"layer never ready", false, false, false}}) {
        SCOPED_TRACE(c.name);
        twoVideos();
        DissolveSurfaceStandIn surface(*state, h, false);
        select(0);
        h.loop.advance(1);
        auto b = state->preparedNextPlayer.get();
        if (c.layerReported)
            inside(*state).preparedLayerReady(b, "b");
        state->userPaused = c.userPaused;
        state->setPlaybackBlockedByOutput(c.blocked);
        // Asks for the cut directly at 1 s instead of waiting for the boundary. A refusal must
        // change nothing, so the selection and the prepared player are compared with what they
        // were.
        EXPECT_FALSE(inside(*state).performHardCut());
        EXPECT_EQ(state->hardCutVersion.get(), 0);
        EXPECT_EQ(state->selectedItemId.get(), std::optional<std::string>("a"));
        EXPECT_EQ(state->preparedNextPlayer.get(), b);
        // Only the case without a layer plays on to its end: 1 + 10 = 11 s is past 10.1 s, where
        // an armed cut would have come.
        if (!c.userPaused && !c.blocked) {
            h.loop.advance(10);  // no early cut
            EXPECT_EQ(state->hardCutVersion.get(), 0);
            // The video view reports the end: it goes through the next action.
            state->parentPlayerState.get()->handleItemEnd();
            // Item b is reached by an ordinary selection, which the unchanged hardCutVersion
            // shows.
            EXPECT_EQ(state->selectedItemId.get(), std::optional<std::string>("b"));
            EXPECT_EQ(state->hardCutVersion.get(), 0);
        }
        state.reset();
    }
}

TEST_F(HardCutTest, SelectingThePreparedItemWithoutACutStillChangesThePicture) {
    // The surface keeps the picture for content named like the prepared item until a hard cut, so a
    // selection of that item without one must leave nothing prepared under its name.
    struct Case {
        const char* name;
        bool loopingDissolve;  // the item on screen loops with a dissolve: it is its own prepared next
        std::size_t pick;
    };
    for (const Case& c : {Case{"the next item", false, 1}, Case{"the looping item itself", true, 0}}) {
        SCOPED_TRACE(c.name);
        PlaylistItem first = item("a");
        if (c.loopingDissolve) {
            first = dissolving(first, 1.0);
            first.nextAction = NextAction::loop;
        }
        start({{first, video("m-a")}, {item("b"), video("m-b")}});
        h.script(mediaOf(0));
        h.script(mediaOf(1));
        DissolveSurfaceStandIn surface(*state, h);
        select(0);
        h.loop.advance(1);
        auto prepared = state->preparedNextPlayer.get();
        ASSERT_TRUE(prepared);
        ASSERT_EQ(state->preparedNextItemId.get(), std::optional<std::string>(items[c.pick].id));
        // Read after the preparation, so that the step of one expected below belongs to the
        // selection alone.
        const auto version = state->visualPlaybackVersion.get();

        select(c.pick);  // the operator picks the prepared item; no dissolve, no hard cut
        EXPECT_FALSE(state->preparedNextItemId.get());
        EXPECT_FALSE(state->preparedNextPlayer.get());
        // The prepared player is not adopted: it is stopped and dropped, and the item is loaded
        // again on a player of its own.
        EXPECT_NE(parentPlayer(), prepared);
        EXPECT_EQ(prepared->rate(), 0.0);
        EXPECT_EQ(state->visualPlaybackVersion.get(), version + 1);
        EXPECT_EQ(state->hardCutVersion.get(), 0);
        // Long enough for the 0.1 s load of the new player, and short of the 0.5 s after which the
        // next preparation would begin.
        h.loop.advance(0.3);
        EXPECT_EQ(parentPlayer()->timeControlStatus(), TimeControlStatus::playing);
        state.reset();
    }
}

// Taking the prepared set at its word would make b both the outgoing and the incoming player of
// the dissolve. Only b is set to dissolve, so a still reaches it by a hard cut.
TEST_F(HardCutTest, ADissolveRightAfterACutKeepsTheCutToPlayerGoingAsItsOutgoing) {
    // Until the restart 0.2 s after a cut, the prepared set still names the player now on screen.
    struct Case {
        const char* name;
        std::int64_t index;
        bool forceRestart;
    };
    for (const Case& c : {Case{"away to the first item", 0, false}, Case{"onto itself", 1, true}}) {
        SCOPED_TRACE(c.name);
        start({{item("a"), video("m-a")}, {dissolving(item("b"), 1.0), video("m-b")}});
        h.script(mediaOf(0));
        h.script(mediaOf(1));
        DissolveSurfaceStandIn surface(*state, h);
        select(0);
        h.loop.advance(earlyCutAt + 0.001);
        ASSERT_EQ(surface.cutTimes.size(), 1u);
        auto b = parentPlayer();

        // At 10.201 s the restart, due at 10.3 s, has not come, so the prepared set still names b.
        h.loop.advance(0.1);
        // An automatic selection is what lets the dissolve of b apply; a pick by the operator
        // would change at once. Index 1 is already selected, so that case also needs forceRestart.
        state->selectItem(c.index,
                          {.automatic = true, .forceRestart = c.forceRestart, .recordPlay = !c.forceRestart});
        ASSERT_EQ(state->selectedIndex.get(), std::optional<std::int64_t>(c.index));
        EXPECT_NE(parentPlayer(), b) << "the incoming is a player of its own";
        EXPECT_EQ(b->rate(), 1.0);
        // The incoming player is ready after 0.1 s and its layer 0.05 s later, so the one-second
        // ramp is 0.35 s old here and the volume of b is near 0.65.
        h.loop.advance(0.5);
        EXPECT_TRUE(callValues(*h.players, b, "pause").empty()) << "plays on under the dissolve";
        EXPECT_LT(b->volume(), 1.0f);
        // Now 1.5 s after the selection, past the end of the ramp at 1.15 s.
        h.loop.advance(1.0);
        EXPECT_EQ(b->rate(), 0.0) << "retired with the dissolve";
        state.reset();
    }
}

TEST_F(HardCutTest, StoppingPlaybackCancelsPreparationsStillToCome) {
    struct Case {
        const char* name;
        double stopAt;  // seconds after the selection of the first video
    };
    // Both stops fall into a waiting time: 0.1 s is before the preparation at 0.5 s, and 10.15 s
    // lies between the cut at 10.1 s and the restart at 10.3 s.
    for (const Case& c :
         {Case{"the selection's preparation", 0.1}, Case{"the cut's restart", earlyCutAt + 0.05}}) {
        SCOPED_TRACE(c.name);
        twoVideos();
        DissolveSurfaceStandIn surface(*state, h);
        select(0);
        auto a = parentPlayer();
        h.loop.advance(c.stopAt);
        state->setCards({Card::home, Card::playlist});
        EXPECT_FALSE(state->preparedNextPlayer.get());
        // Passes the moment at which the cancelled preparation would have run, so a timer left
        // behind would show up as a prepared player.
        h.loop.advance(1);
        EXPECT_FALSE(state->preparedNextPlayer.get());
        EXPECT_FALSE(state->preparedNextItemId.get());
        // In the second case a is the outgoing player, whose own pause was still 0.05 s away when
        // playback stopped.
        EXPECT_EQ(a->rate(), 0.0);
        state.reset();
    }
}

TEST_F(HardCutTest, CutReadinessFallbackShowsTheContentAfterFiveSeconds) {
    start({{item("a"), video("m-a")}});
    PlaybackSurfaceContent first{"a", 3};
    PlaybackSurfaceContent second{"b", 4};
    inside(*state).scheduleCutReadinessFallback(first);
    h.loop.advance(2);
    // The five seconds count anew from here: the first call was due at 5 s, this one is due at 7
    // s. Nothing at 6.9 s shows that the first is gone, and 7.1 s shows the identity of the
    // second.
    inside(*state).scheduleCutReadinessFallback(second);  // a new cut replaces the pending one
    h.loop.advance(4.9);
    EXPECT_FALSE(state->cutReadinessFallbackRenderIdentity.get());
    h.loop.advance(0.2);
    EXPECT_EQ(state->cutReadinessFallbackRenderIdentity.get(), std::optional<std::string>(second.identity()));
    EXPECT_FALSE(inside(*state).preparedNext().isCutFallbackArmed());
    // Cancelling also clears an identity that has already been published, not just a timer still
    // running.
    inside(*state).cancelCutReadinessFallback();
    EXPECT_FALSE(state->cutReadinessFallbackRenderIdentity.get());

    // Readiness seen in time cancels it.
    inside(*state).scheduleCutReadinessFallback(first);
    h.loop.advance(1);
    inside(*state).cancelCutReadinessFallback();
    h.loop.advance(10);
    EXPECT_FALSE(state->cutReadinessFallbackRenderIdentity.get());

    // A split never gets one.
    PlaybackSurfaceContent split{"s", 5};
    PlaylistItem splitItem = item("s");
    splitItem.itemType = PlaylistItemType::split;
    // The snapshot marks this content as a split; the check right after the call shows that no
    // timer is armed, rather than one that is ignored later.
    split.splitSnapshot = std::make_shared<SplitCompositeSnapshot>(splitItem, ItemsById{}, MediaById{}, 5);
    inside(*state).scheduleCutReadinessFallback(split);
    EXPECT_FALSE(inside(*state).preparedNext().isCutFallbackArmed());
    h.loop.advance(10);
    EXPECT_FALSE(state->cutReadinessFallbackRenderIdentity.get());
}

TEST_F(HardCutTest, WhatGetsPrepared) {
    struct Case {
        const char* name;
        PlaylistItem current;
        PlaylistItem next;
        Media nextMedia;
        std::optional<std::string> prepared;
    };
    PlaylistItem louder = item("b");
    louder.volume = 50;
    PlaylistItem subtitled = item("b");
    subtitled.showSubtitles = true;
    PlaylistItem trimmed = item("b");
    trimmed.inPoint = 1000;
    PlaylistItem pausing = item("a");
    pausing.nextAction = NextAction::pause;
    for (const Case& c :
         {Case{"plain videos", item("a"), item("b"), video("m-b"), "b"},
          Case{"into a dissolve", dissolving(item("a"), 1), subtitled, video("m-b"), std::nullopt},
          Case{"dissolve, other volume", dissolving(item("a"), 1), louder, video("m-b"), "b"},
          Case{"cut, other volume", item("a"), louder, video("m-b"), std::nullopt},
          Case{"trimmed next", item("a"), trimmed, video("m-b"), std::nullopt},
          Case{"pause action", pausing, item("b"), video("m-b"), std::nullopt},
          Case{"image next", item("a"), item("b"), image("m-b"), std::nullopt}}) {
        SCOPED_TRACE(c.name);
        start({{c.current, video("m-a")}, {c.next, c.nextMedia}});
        h.script(mediaOf(0));
        h.script(mediaOf(1));
        select(0);
        // Just past the 0.5 s at which the preparation runs.
        h.loop.advance(0.6);
        EXPECT_EQ(state->preparedNextItemId.get(), c.prepared);
        // The id and the player must be set together or both be empty.
        EXPECT_EQ(state->preparedNextPlayer.get() != nullptr, c.prepared.has_value());
        state.reset();
    }

    // An item that loops with a dissolve prepares itself.
    PlaylistItem looping = dissolving(item("a"), 1);
    looping.nextAction = NextAction::loop;
    start({{looping, video("m-a")}});
    h.script(mediaOf(0));
    select(0);
    h.loop.advance(0.6);
    EXPECT_EQ(state->preparedNextItemId.get(), std::optional<std::string>("a"));
    // The same item needs a second player, since the one on screen goes on as the outgoing side of
    // its own dissolve.
    EXPECT_NE(state->preparedNextPlayer.get(), parentPlayer());
}

TEST_F(HardCutTest, LoadingOnThePlayerStateMakesFreshPlayersForVideo) {
    PlaylistItem tune = item("t");
    Media song = video("m-t");
    // The helper makes a video, so its type and file type are changed to get an audio item, the
    // kind that keeps its player when loaded again.
    song.cacheable()->mediaType = MediaType::audio;
    song.cacheable()->fileType = "mp3";
    start({{item("a"), video("m-a")}, {tune, song}, {item("b"), video("m-b")}});
    for (std::size_t i = 0; i < 3; ++i)
        h.script(mediaOf(i));
    inside(*state).loadOnPlayerState(items[1], mediaOf(1),
                                     {.replace = true, .autoPlay = true, .pausePrevious = true});
    auto first = parentPlayer();
    inside(*state).loadOnPlayerState(items[1], mediaOf(1),
                                     {.replace = true, .autoPlay = true, .pausePrevious = true});
    EXPECT_EQ(parentPlayer(), first);  // audio reuses the player
    inside(*state).loadOnPlayerState(items[0], mediaOf(0),
                                     {.replace = true, .autoPlay = true, .pausePrevious = true});
    EXPECT_NE(parentPlayer(), first);  // a video always gets a fresh player (and layer)
    // From here on this variable hides the helper function of the same name, which is why the
    // calls below are written layer::video.
    auto video = parentPlayer();

    // Loading on the parent stops a child player unless it is kept for a running dissolve.
    inside(*state).loadOnPlayerState(items[2], mediaOf(2),
                                     {.onChild = true, .autoPlay = true, .pausePrevious = true});
    ASSERT_TRUE(state->childPlayerState.get()->currentPlayer);
    inside(*state).loadOnPlayerState(items[0], mediaOf(0),
                                     {.replace = true, .autoPlay = true, .pausePrevious = true});
    EXPECT_FALSE(state->childPlayerState.get()->currentPlayer);
    EXPECT_NE(parentPlayer(), video);

    // The tune shows the video "pic" on the child and dissolves into "b": "b" loads on the parent while
    // the picture of "pic" fades out.
    state->itemsById.mutate([](auto& all) {
        // The link is set on both sides: pic names t as its parent, and t lists pic among its
        // children.
        PlaylistItem pic = item("pic");
        pic.parentItemId = "t";
        all["pic"] = pic;
        all["t"].childItemIds = std::vector<std::string>{"pic"};
        all["t"] = dissolving(all["t"], 1);
    });
    state->mediaById.mutate([](auto& all) { all["m-pic"] = layer::video("m-pic"); });
    h.script(layer::video("m-pic"));
    select(1);
    auto picture = state->childPlayerState.get()->currentPlayer;
    ASSERT_TRUE(picture);
    advanceTo(2);
    EXPECT_EQ(state->selectedItemId.get(), std::optional<std::string>("b"));
    EXPECT_EQ(inside(*state).dissolve().childOutgoing().player, picture);
    // Unlike the plain load on the parent above, which cleared the child, this one leaves the
    // picture in place because the dissolve still needs it as its outgoing side.
    EXPECT_EQ(state->childPlayerState.get()->currentPlayer, picture);
}

}  // namespace
}  // namespace tarvello::testing

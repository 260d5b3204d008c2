/*
 * Drives the playback surface in simulated time and checks which slot is drawn, on which player
 * and at what opacity, while one item gives way to another. A test saves content, starts the
 * harness, selects an item by index with or without a dissolve, runs the loop until idle and then
 * moves the clock to just before and just after the expected change. Slots are listed bottom to
 * top, so with two of them front() is the incoming layer and back() the picture on top. The last
 * tests cover the end of audio items and mixes, and the cache files of splits.
 */
#include <gtest/gtest.h>

#include "../engine/EngineInternals.h"
#include "SurfaceHarness.h"

namespace tarvello::testing {
namespace {

// Seconds from a player's item to its first frame on a layer: load 0.1 + first frame 0.05.
constexpr double layerLatency = 0.15;

struct UnifiedSurface : ::testing::Test {
    SurfaceHarness s;

    // Replaces the script for the item's mp4 file. It has to be called before the player it is
    // meant to slow down loads that file, which is why the tests call it ahead of the selection or
    // preparation concerned.
    void slowLayer(const std::string& mediaId, double firstFrameLatency) {
        SimMediaScript script;
        script.firstFrameLatency = firstFrameLatency;
        s.v.playback.backend->setScript(fileAddress(mediaId, "mp4"), script);
    }

    struct Change {
        std::string outgoing;  // the slot keys
        std::string incoming;
        double at = 0;
    };
    // Plays v1, then moves on to v2 (by a dissolve of that many seconds, else by the operator's cut), v2's
    // first frame taking `v2FirstFrame` seconds.
    Change fromFirstToSecondVideo(std::optional<double> dissolve, std::optional<double> v2FirstFrame = {}) {
        Content c;
        auto& first = c.video("v1");
        if (dissolve)
            dissolves(first, *dissolve);
        c.video("v2");
        s.start(c);
        Change change;
        change.outgoing = s.topKey();
        // Set after v1 has started but before the selection, because the selection is what makes
        // v2's player load its file.
        if (v2FirstFrame)
            slowLayer("m-v2", *v2FirstFrame);
        s.select(1, dissolve.has_value());
        s.loop().runUntilIdle();
        // Taken once the selection's work has run, so it is the zero point for the layer latency,
        // the readiness fallbacks and the fades measured by the tests.
        change.at = s.now();
        // A slot key is the item id, a colon and the visual playback version. The version is read
        // after the loop has run, so it is the one that belongs to the new selection.
        change.incoming = "v2:" + std::to_string(s.state().visualPlaybackVersion.get());
        return change;
    }
};

TEST_F(UnifiedSurface, ACutWaitsUnderThePictureUntilTheNewLayerIsReady) {
    const auto [outgoing, incoming, selected] = fromFirstToSecondVideo(std::nullopt);
    ASSERT_EQ(outgoing.substr(0, 3), "v1:");
    auto waiting = s.slot(incoming);
    ASSERT_TRUE(waiting) << s.dump();
    EXPECT_EQ(waiting->player, s.parentPlayer()) << "the new player's layer is built underneath";
    EXPECT_EQ(s.topKey(), outgoing);

    s.advanceTo(selected + layerLatency - 0.01);
    EXPECT_EQ(s.topKey(), outgoing);
    // The layer is due 0.15 s after the selection, so the two probes fall at 0.14 s and 0.151 s.
    // The extra millisecond keeps the second one clear of rounding at the exact moment.
    s.advanceTo(selected + layerLatency + 0.001);
    EXPECT_EQ(s.topKey(), incoming) << s.dump();
    EXPECT_FALSE(s.slot(outgoing));
    EXPECT_FALSE(s.state().cutReadinessFallbackRenderIdentity.get()) << "the fallback is cancelled";
    // Six seconds outlast the five-second fallback, so a fallback still pending would have acted
    // by now and could have disturbed the slot on top.
    s.advance(6);
    EXPECT_EQ(s.topKey(), incoming);
}

TEST_F(UnifiedSurface, ACutWhoseLayerNeverReportsCompletesOnTheFallbackAfterFiveSeconds) {
    // With a first frame 60 s away the layer cannot report within the test, which leaves the
    // fallback as the one thing able to complete the cut.
    const auto [outgoing, incoming, selected] = fromFirstToSecondVideo(std::nullopt, 60);

    s.advanceTo(selected + 4.99);
    EXPECT_EQ(s.topKey(), outgoing);
    EXPECT_TRUE(s.slot(incoming));
    s.advanceTo(selected + 5.0);
    EXPECT_EQ(s.topKey(), incoming) << s.dump();
    EXPECT_FALSE(s.slot(outgoing));
    // The completed cut shows the new player even though it has no frame yet; the picture is not
    // held back any longer.
    EXPECT_EQ(s.slots().back().player, s.parentPlayer());
}

TEST_F(UnifiedSurface, AnImageDissolvesInAtOnceTheOutgoingSlotFadingLinearly) {
    Content c;
    dissolves(c.video("v1"), 2.0);
    c.image("i2", 10);
    s.start(c);
    const std::string outgoing = s.topKey();
    s.select(1, true);
    s.loop().runUntilIdle();
    const double begun = s.now();

    // Bottom to top: an image has no player layer to wait for, so i2 is already in place under v1
    // in the turn of the selection.
    ASSERT_EQ(s.drawnItems(), (std::vector<std::string>{"i2", "v1"})) << s.dump();
    EXPECT_EQ(s.slot(outgoing)->zIndex, 1) << "the outgoing content lies on top";
    s.advanceTo(begun + 1.0);
    EXPECT_NEAR(s.slot(outgoing)->opacity, 0.5, 1e-9) << "halfway through the fade";
    // The incoming slot is opaque from the beginning and just the slot above it fades, so the
    // background does not shine through halfway.
    EXPECT_EQ(s.slots().front().opacity, 1.0);
    EXPECT_EQ(s.linesWith("visual dissolve begin item=i2 duration=2.000"), 1);

    s.advanceTo(begun + 2.0);
    EXPECT_EQ(s.topItem(), "i2") << s.dump();
    EXPECT_FALSE(s.slot(outgoing));
    EXPECT_EQ(s.linesWith("visual dissolve finish item=i2 duration=2.000"), 1);
    EXPECT_FALSE(s.state().unifiedVisualTransitionItemId.get());
}

TEST_F(UnifiedSurface, AVideoDissolveWaitsForItsLayer) {
    const auto [outgoing, incoming, selected] = fromFirstToSecondVideo(2.0);

    ASSERT_EQ(s.drawnItems(), (std::vector<std::string>{"v2", "v1"})) << s.dump();
    s.advanceTo(selected + layerLatency - 0.01);
    EXPECT_EQ(s.slot(outgoing)->opacity, 1.0) << "no fade before the incoming layer is ready";

    // The two-second fade starts when the layer is ready at 0.15 s, not at the selection, so its
    // middle is at 1.15 s and its end at 2.15 s.
    s.advanceTo(selected + layerLatency + 1.0);
    EXPECT_NEAR(s.slot(outgoing)->opacity, 0.5, 1e-6) << s.dump();
    s.advanceTo(selected + layerLatency + 2.0);
    EXPECT_EQ(s.topItem(), "v2");
    EXPECT_FALSE(s.slot(outgoing));
}

TEST_F(UnifiedSurface, AVideoDissolveWhoseLayerNeverReportsGoesAheadOnTheEnginesFallback) {
    const auto [outgoing, incoming, selected] = fromFirstToSecondVideo(2.0, 60);

    // The same shape as the ready case with the engine's timeout in place of the layer latency:
    // full opacity until then, half of it one second later, gone after two.
    s.advanceTo(selected + EngineInternals::dissolveReadinessTimeout - 0.01);
    EXPECT_EQ(s.slot(outgoing)->opacity, 1.0) << s.dump();
    s.advanceTo(selected + EngineInternals::dissolveReadinessTimeout + 1.0);
    ASSERT_TRUE(s.slot(outgoing)) << s.dump();
    EXPECT_NEAR(s.slot(outgoing)->opacity, 0.5, 1e-6);
    s.advanceTo(selected + EngineInternals::dissolveReadinessTimeout + 2.0);
    EXPECT_EQ(s.topItem(), "v2");
    EXPECT_FALSE(s.slot(outgoing));
}

TEST_F(UnifiedSurface, ASecondDissolveCompletesTheFirstAndItsLateFinishIsIgnored) {
    Content c;
    dissolves(c.image("i1", 30), 2.0);
    dissolves(c.image("i2", 30), 2.0);
    c.image("i3", 30);
    s.start(c);
    s.select(1, true);
    s.loop().runUntilIdle();
    const double first = s.now();
    s.advanceTo(first + 0.5);
    // The front slot is the lower one, the incoming i2. Its key is kept to follow the same slot
    // when it becomes the outgoing content of the second dissolve.
    const std::string i2 = s.slots().front().key;
    s.select(2, true);
    s.loop().runUntilIdle();
    // i1 has left the list, so there are never three pictures stacked: starting a dissolve ends
    // the one before it.
    ASSERT_EQ(s.drawnItems(), (std::vector<std::string>{"i3", "i2"})) << s.dump();
    EXPECT_EQ(s.slot(i2)->opacity, 1.0) << "the first fade was completed at once";

    // The first fade's finish falls due now, inside the second fade.
    s.advanceTo(first + 2.0);
    ASSERT_EQ(s.drawnItems(), (std::vector<std::string>{"i3", "i2"})) << s.dump();
    // The second fade began at 0.5 s, so at 2.0 s it has run 1.5 of its 2 seconds: 1 - 1.5 / 2 =
    // 0.25. Had the first fade's late finish been obeyed, i2 would be gone or reset here.
    EXPECT_NEAR(s.slot(i2)->opacity, 0.25, 1e-9);
    EXPECT_EQ(s.linesWith("visual dissolve finish"), 0);
    s.advanceTo(first + 2.5);
    EXPECT_EQ(s.drawnItems(), std::vector<std::string>{"i3"});
    EXPECT_EQ(s.linesWith("visual dissolve finish item=i3"), 1);
}

TEST_F(UnifiedSurface, ThePreparedNextVideoIsStagedUnderneathAndShownOnTheHardCut) {
    Content c;
    c.video("v1");
    c.video("v2");
    s.start(c);
    std::vector<double> cuts;
    // The subscription is held in a local so that it stays active to the end of the test; each
    // change of the version records the time of a hard cut.
    Subscription cutTimes =
        s.state().hardCutVersion.subscribe([&](const std::int64_t&) { cuts.push_back(s.now()); });

    s.advance(1.0);
    auto prepared = s.state().preparedNextPlayer.get();
    ASSERT_TRUE(prepared) << "the next video is prepared half a second after the selection";
    auto drawn = s.slots();
    ASSERT_EQ(s.drawnItems(), (std::vector<std::string>{"v2", "v1"})) << s.dump();
    EXPECT_EQ(drawn[0].player, prepared);
    EXPECT_EQ(drawn[1].zIndex, 1) << "the current picture stays on top";

    // The key of the staged slot is remembered to prove that the cut raises this same slot and
    // does not build another, which would have to wait for a frame again.
    const std::string staged = s.slots().front().key;
    // Moves in steps of 10 ms to stop close to the cut. The limit of 11 s ends the loop when no
    // cut comes, and the size check then fails instead of the test hanging.
    while (cuts.empty() && s.now() < 11)
        s.advance(0.01);
    ASSERT_EQ(cuts.size(), 1u) << "the early hard cut";
    s.loop().runUntilIdle();
    EXPECT_EQ(s.topKey(), staged) << "shown in the turn of the cut\n" << s.dump();
    EXPECT_EQ(s.slots().back().player, prepared);
    EXPECT_EQ(s.parentPlayer(), prepared);
    EXPECT_EQ(s.slots().size(), 1u);
    // A hard cut between prepared videos must not pass through the dissolve path at all.
    EXPECT_EQ(s.linesWith("visual dissolve"), 0);
}

TEST_F(UnifiedSurface, TheContentOfThePreparedItemOnAFreshPlayerIsShownWithoutAHardCut) {
    Content c;
    c.video("v1");
    c.video("v2");
    s.start(c);
    // Comes before the preparation at half a second, so the prepared player gets the slow script
    // and is still without a frame at 1.0 s.
    slowLayer("m-v2", 2.0);
    s.advance(1.0);
    auto prepared = s.state().preparedNextPlayer.get();
    ASSERT_TRUE(prepared);
    ASSERT_FALSE(inside(s.state()).preparedNext().layerReady());

    s.state().nextItem({.wrap = true});
    auto fresh = s.parentPlayer();
    ASSERT_NE(fresh, prepared) << "a video selection loads a player of its own";
    // v2 still counts as prepared when the surface sees the change, but on the player it prepared: only
    // a hard cut would show that one, and none comes while its layer is not ready.
    inside(s.state()).preparedNext().publish("v2", s.state().mediaById.get().at("m-v2"), prepared);
    // The fresh player needs 0.1 s to load and 2.0 s to its first frame, 2.1 s in all, so 2.5 s is
    // enough for its own layer to report, well before the five-second fallback.
    s.advance(2.5);
    ASSERT_FALSE(s.slots().empty());
    EXPECT_EQ(s.topItem(), "v2") << s.dump();
    EXPECT_EQ(s.slots().back().player, fresh);
}

// A video looping on its own whose next player is late: the end selects it again on a fresh player, whose
// content bears the identity of the picture on screen. A report of the picture's own layer must not
// complete the cut onto the fresh player, which has no frame yet.
TEST_F(UnifiedSurface, OnlyTheIncomingPlayersReadinessCompletesACut) {
    Content c;
    c.video("v1");
    s.start(c);
    s.advance(1.0);
    // One second in, the player for the first repeat has already been prepared with the normal
    // script, so that repeat still cuts in time and the delay strikes the one after it.
    slowLayer("m-v1", 60);  // the players made from now on have no frame for a minute
    // The clip ends about every ten seconds; 10.3 and 20.3 lie just behind its first and second
    // end.
    s.advanceTo(10.3);
    const auto onScreen = s.slots().back();
    ASSERT_EQ(onScreen.player, s.parentPlayer()) << "the first loop's hard cut";
    s.advanceTo(20.3);
    ASSERT_NE(s.parentPlayer(), onScreen.player) << "the end selected the item again";
    auto waiting = s.slots().front();
    ASSERT_EQ(waiting.player, s.parentPlayer()) << s.dump();
    ASSERT_EQ(waiting.item(), "v1");

    // The layer on screen reports ready once more (its player reloads its item).
    slowLayer("m-v1", 0.05);
    // Putting the same item back makes the old player load again, and with the quick script its
    // layer reports about 0.15 s later.
    onScreen.player->replaceCurrentItem(onScreen.player->currentItem());
    // Half a second covers that report but stays short of the five-second fallback, which would
    // rightly complete the cut and hide what is tested.
    s.advance(0.5);
    EXPECT_EQ(s.slots().back().player, onScreen.player) << s.dump();
    EXPECT_TRUE(s.slots().back().framed());
}

TEST_F(UnifiedSurface, TheParentItemsEndFollowsTheNextActionUnlessTheOperatorPaused) {
    struct Case {
        const char* name;
        NextAction action;
        bool paused;
        std::string selectedAfter;
        int restartsAtZero;
    };
    const Case cases[] = {
        {"next", NextAction::next, false, "i2", 0},
        {"loop", NextAction::loop, false, "a1", 1},
        {"pause", NextAction::pause, false, "a1", 0},
        {"paused by the operator", NextAction::next, true, "a1", 0},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // Each case gets a harness of its own, since the selection, the pause flag and the
        // recorded calls of one case would spoil the next.
        SurfaceHarness h;
        Content c;
        c.audio("a1").nextAction = test.action;
        c.image("i2", 10);
        h.start(c);
        ASSERT_TRUE(h.surface() && SceneProbe(*h.surface()).find("parentPlayer")) << h.dump();
        // The audio player stays in the tree at an opacity just above zero, practically invisible
        // but not removed.
        EXPECT_EQ(SceneProbe(*h.surface()).find("parentPlayer")->opacity(h.now()), 0.001);
        auto audio = h.parentPlayer();
        if (test.paused)
            h.state().userPaused = true;  // the end still arrives (the player was not told to pause)
        h.advance(10.3);
        EXPECT_EQ(h.state().selectedItemId.get(), test.selectedAfter);
        int restarts = 0;
        // A restart shows in the recorded calls as a seek to 0 directly followed by play.
        // Neighbouring calls are compared from index 1, so an empty or single-entry list counts as
        // no restart.
        const auto calls = h.v.playback.backend->callsOf(audio->id());
        for (std::size_t i = 1; i < calls.size(); ++i)
            if (calls[i - 1].call == "seek" && calls[i - 1].value == 0 && calls[i].call == "play")
                ++restarts;
        EXPECT_EQ(restarts, test.restartsAtZero);
    }
}

TEST_F(UnifiedSurface, TheEndOfAMixsSoundMovesItsAudioTrackOn) {
    Content c;
    c.kind("m", PlaylistItemType::mix);
    c.audio("au1", "m").mixTrack = MixTrack::audio;
    c.audio("au2", "m").mixTrack = MixTrack::audio;
    // The picture lasts 60 s against about ten for the first sound, so the sound's end alone falls
    // inside the test, and the mix must stay selected with its picture untouched.
    c.image("pic", 60, "m").mixTrack = MixTrack::visual;
    s.start(c);
    auto first = playingUrl(*s.state().parentPlayerState.get());
    ASSERT_TRUE(first);
    s.advance(10.3);
    auto second = playingUrl(*s.state().parentPlayerState.get());
    ASSERT_TRUE(second);
    EXPECT_NE(*first, *second) << "the other sound plays";
    EXPECT_EQ(s.state().selectedItemId.get(), "m");
    EXPECT_EQ(s.topItem(), "pic");
}

TEST_F(UnifiedSurface, PublishesTheCacheFilesOfTheSplitsOnScreenAndForgetsThemWhenItLeaves) {
    Content c;
    twoRegionSplit(c, "s");
    s.start(c);
    EXPECT_EQ(s.state().activeSplitCacheFileIds, (std::set<std::string>{"f-m-s-l", "f-m-s-r"}));
    EXPECT_EQ(inside(s.state()).activeSplitSnapshotItemId(), "s");

    // Removes the surface while the state lives on. The surface published these ids into the
    // state, so it has to take them back when it goes.
    s.v.scene->clearRoot();
    s.loop().runUntilIdle();
    EXPECT_TRUE(s.state().activeSplitCacheFileIds.empty());
    EXPECT_FALSE(inside(s.state()).activeSplitSnapshotItemId());
}

}  // namespace
}  // namespace tarvello::testing

#include <gtest/gtest.h>

#include <cmath>

#include "DissolveScenario.h"
#include "EngineInternals.h"
#include "base/Log.h"

namespace tarvello::testing {
namespace {

constexpr double tick = 1.0 / 60.0;

class DissolveTest : public DissolveScenario {
  protected:
    std::vector<double> starts;  // uptimes of the dissolve starts
    Subscription startWatch;

    void watchStarts() {
        startWatch = state->dissolveTransitionVersion.subscribe(
            [this](const std::int64_t&) { starts.push_back(h.loop.uptime()); });
    }

    // Every volume set from `from` on follows the linear ramp from `begin` to `end` over `duration`
    // started at `from`, and the last one is exactly `end` within one tick after the ramp's end.
    void expectRamp(const std::shared_ptr<Player>& player, double from, double duration, double begin,
                    double end) {
        std::vector<TimedValue> ramp;
        for (const auto& v : callValues(*h.players, player, "setVolume"))
            if (v.uptime >= from - 1e-9)
                ramp.push_back(v);
        ASSERT_GE(ramp.size(), static_cast<std::size_t>(duration / tick) - 2);
        for (const auto& v : ramp) {
            double p = std::min(1.0, (v.uptime - from) / duration);
            EXPECT_NEAR(v.value, begin + (end - begin) * p, 1e-4) << "at " << v.uptime;
        }
        EXPECT_EQ(ramp.back().value, end);
        EXPECT_GE(ramp.back().uptime, from + duration - 1e-9);
        EXPECT_LE(ramp.back().uptime, from + duration + tick + 1e-9);
    }
};

TEST_F(DissolveTest, LongVideoDissolvesIntoShortVideoWithCrossfadedSound) {
    for (bool prepared : {false, true}) {
        SCOPED_TRACE(prepared ? "prepared and adopted" : "loaded at the selection");
        starts.clear();
        PlaylistItem last = item("b");
        last.nextAction = NextAction::pause;  // nothing follows that could cut into the crossfade
        start({{dissolving(item("a"), 2.0), video("m-a")}, {last, video("m-b")}});
        SimMediaScript longClip;
        longClip.duration = 30.0;
        SimMediaScript shortClip;
        shortClip.duration = 2.0;
        h.script(mediaOf(0), longClip);
        h.script(mediaOf(1), shortClip);
        DissolveSurfaceStandIn surface(*state, h);
        watchStarts();
        ConsoleCapture console;

        std::vector<double> selections;
        Subscription selectionWatch = state->selectedItemId.subscribe(
            [&](const std::optional<std::string>&) { selections.push_back(h.loop.uptime()); });

        const double began = h.loop.uptime();
        select(0);
        auto a = parentPlayer();
        h.loop.advance(28.05);  // ready at 0.1 s: media time 27.95
        EXPECT_EQ(state->selectedItemId.get(), std::optional<std::string>("a"));
        std::shared_ptr<Player> preparedPlayer = state->preparedNextPlayer.get();
        ASSERT_TRUE(preparedPlayer);  // a video into a dissolve is prepared
        if (!prepared)
            inside(*state).discardPreparedNext();
        h.loop.advance(0.1);
        // The boundary one dissolve duration before the end selects the next playable item early.
        ASSERT_EQ(state->selectedItemId.get(), std::optional<std::string>("b"));
        const double selectedAt = selections.back();
        EXPECT_NEAR(selectedAt, began + 28.1, 1e-6);
        auto b = parentPlayer();
        ASSERT_NE(a, b);
        double t0 = 0;
        if (prepared) {
            // The prepared player and its layer were ready: the crossfade starts at once.
            EXPECT_EQ(b, preparedPlayer);
            EXPECT_TRUE(console.contains("adopt prepared dissolve item=b player=ObjectIdentifier(0x"));
            EXPECT_FALSE(state->preparedNextPlayer.get());
            ASSERT_EQ(starts.size(), 1u);
            t0 = starts[0];
            EXPECT_EQ(t0, selectedAt);
        } else {
            EXPECT_EQ(state->pendingDissolveItemId.get(), std::optional<std::string>("b"));
            EXPECT_EQ(callValues(*h.players, b, "setVolume").back().value, 0.0);
            // Incoming ready at +0.1 s, its first frame (the layer) 0.05 s later: the dissolve starts then.
            h.loop.advance(0.07);
            EXPECT_TRUE(starts.empty());
            EXPECT_TRUE(pendingIncomingReady(*state));
            h.loop.advance(0.1);
            ASSERT_EQ(starts.size(), 1u);
            t0 = starts[0];
            EXPECT_NEAR(t0, selectedAt + 0.15, 1e-6);
        }
        EXPECT_FALSE(state->pendingDissolveItemId.get());
        EXPECT_EQ(state->activeDissolveItemId.get(), std::optional<std::string>("b"));
        EXPECT_EQ(inside(*state).dissolve().fadingPlayers(), std::vector<std::shared_ptr<Player>>{a});
        EXPECT_FALSE(state->visualDissolveReadinessFallbackItemId.get());  // the layer came in time
        EXPECT_EQ(b->timeControlStatus(), TimeControlStatus::playing);

        h.loop.advance(2.5);
        expectRamp(a, t0, 2.0, 1.0, 0.0);
        expectRamp(b, t0, 2.0, 0.0, 1.0);
        EXPECT_TRUE(a->isMuted());
        EXPECT_FALSE(b->isMuted());
        // The outgoing player is paused and dropped once the dissolve has had its duration.
        auto pauses = callValues(*h.players, a, "pause");
        ASSERT_FALSE(pauses.empty());
        EXPECT_NEAR(pauses.back().uptime, t0 + 2.0, 1e-6);
        EXPECT_TRUE(inside(*state).dissolve().fadingPlayers().empty());
        EXPECT_EQ(inside(*state).dissolve().pendingRetirements(), 0u);
        EXPECT_FALSE(state->activeDissolveItemId.get());
        EXPECT_EQ(inside(*state).volumeFades().count(), 0u);
        EXPECT_EQ(parentPlayer(), b);
        EXPECT_EQ(state->dissolveTransitionVersion.get(), 1);
        state.reset();
    }
}

TEST_F(DissolveTest, LiveStreamStillLoadingStartsTheHandoverAfterFiveSeconds) {
    const std::string url = "https://live.example/stream.m3u8";
    start({{dissolving(item("a"), 1.0), video("m-a")}, {item("live"), liveStream("m-live", url)}});
    h.script(mediaOf(0));
    SimMediaScript slow;
    slow.duration = std::nullopt;
    slow.loadLatency = 8.0;
    h.players->setScript(url, slow);
    DissolveSurfaceStandIn surface(*state, h);
    watchStarts();

    select(0);
    h.loop.advance(3);
    auto a = parentPlayer();
    advanceTo(1);
    const double selectedAt = h.loop.uptime();
    const auto versionBefore = state->unifiedVisualTransitionVersion.get();
    h.loop.advance(4.9);
    EXPECT_TRUE(starts.empty());
    h.loop.advance(0.2);
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_NEAR(starts[0], selectedAt + 5.0, 1e-6);
    // The surface is told to stop waiting for the layer.
    EXPECT_EQ(state->visualDissolveReadinessFallbackItemId.get(), std::optional<std::string>("live"));
    EXPECT_EQ(state->unifiedVisualTransitionVersion.get(), versionBefore + 1);
    h.loop.advance(1.5);
    expectRamp(a, starts[0], 1.0, 1.0, 0.0);
    EXPECT_NEAR(callValues(*h.players, a, "pause").back().uptime, starts[0] + 1.0, 1e-6);
    // The visual fallback ends with that item's crossfade.
    inside(*state).dissolveFinished("live");
    EXPECT_FALSE(state->visualDissolveReadinessFallbackItemId.get());
}

TEST_F(DissolveTest, StillImageIncomingWaitsForNothingAndStopsTheOutgoingWrapper) {
    start({{dissolving(item("a"), 1.5), video("m-a")}, {item("pic"), image("m-pic")}});
    h.script(mediaOf(0));
    DissolveSurfaceStandIn surface(*state, h);
    watchStarts();
    select(0);
    h.loop.advance(2);
    auto a = parentPlayer();

    advanceTo(1);
    EXPECT_TRUE(pendingIncomingReady(*state));
    EXPECT_TRUE(starts.empty());  // dispatched, not started inside the selection
    h.loop.runUntilIdle();
    ASSERT_EQ(starts.size(), 1u);
    h.loop.advance(2);
    expectRamp(a, starts[0], 1.5, 1.0, 0.0);
    // Still the parent's current player at the end: the wrapper is stopped and cleared.
    EXPECT_FALSE(parentPlayer());
    EXPECT_TRUE(h.players->isReleased(a->id()) || a->rate() == 0);

    // The surface waits for the picture's pixels, as long as it would for a layer.
    EXPECT_FALSE(state->visualDissolveReadinessFallbackItemId.get());
    h.loop.advance(starts[0] + EngineInternals::dissolveReadinessTimeout - 0.01 - h.loop.uptime());
    EXPECT_FALSE(state->visualDissolveReadinessFallbackItemId.get());
    h.loop.advance(0.02);
    EXPECT_EQ(state->visualDissolveReadinessFallbackItemId.get(), std::optional<std::string>("pic"));
}

TEST_F(DissolveTest, FadesOfOnePlayer) {
    start({{item("a"), video("m-a")}});
    h.script(mediaOf(0));
    select(0);
    h.loop.advance(1);
    auto a = parentPlayer();

    // A second fade supersedes the first at once; only the second sets the final volume.
    inside(*state).fadeVolume(a, 0.0f, 2.0);
    h.loop.advance(0.5);
    const double second = h.loop.uptime();
    const float from = a->volume();
    EXPECT_NEAR(from, 0.75, 0.01);
    inside(*state).fadeVolume(a, 0.5f, 1.0);
    h.loop.advance(3);
    expectRamp(a, second, 1.0, from, 0.5);
    EXPECT_FALSE(a->isMuted());
    EXPECT_EQ(inside(*state).volumeFades().count(), 0u);

    struct Case {
        const char* name;
        float start;
        float target;
        double duration;
        bool muted;
    };
    for (const Case& c : {Case{"zero duration to silence", 0.8f, 0.0f, 0.0, true},
                          Case{"negative duration", 0.8f, 0.3f, -1.0, false},
                          Case{"already at the target", 0.4f, 0.4f, 2.0, false},
                          Case{"already silent", 0.0f, 0.0f, 2.0, true}}) {
        SCOPED_TRACE(c.name);
        a->setVolume(c.start);
        h.players->clearCalls();
        inside(*state).fadeVolume(a, c.target, c.duration);
        EXPECT_EQ(a->volume(), c.target);
        EXPECT_EQ(a->isMuted(), c.muted);
        EXPECT_EQ(inside(*state).volumeFades().count(), 0u);
        h.loop.advance(0.1);
        EXPECT_EQ(callValues(*h.players, a, "setVolume").size(), 1u);
    }

    // A player released while fading ends its ramp and forgets it.
    auto other = h.players->makePlayer();
    inside(*state).fadeVolume(other, 0.0f, 1.0);
    EXPECT_EQ(inside(*state).volumeFades().count(), 1u);
    other.reset();
    h.loop.advance(0.1);
    EXPECT_EQ(inside(*state).volumeFades().count(), 0u);
}

TEST_F(DissolveTest, IncomingThatNeverComesStartsAtOnceAndRetiresTheOutgoing) {
    struct Case {
        const char* name;
        std::string url;
        bool failAtLoad;
    };
    for (const Case& c :
         {Case{"no player could be made", "rtsp://camera/stream", false},
          Case{"the incoming item fails to load", "https://live.example/broken.m3u8", true}}) {
        SCOPED_TRACE(c.name);
        h.players->clearCalls();
        start({{dissolving(item("a"), 1.0), video("m-a")}, {item("live"), liveStream("m-live", c.url)}});
        h.script(mediaOf(0));
        if (c.failAtLoad) {
            SimMediaScript broken;
            broken.failAtLoad = "not found";
            h.players->setScript(c.url, broken);
        }
        DissolveSurfaceStandIn surface(*state, h);
        watchStarts();
        starts.clear();
        select(0);
        h.loop.advance(2);
        auto a = parentPlayer();

        advanceTo(1);
        h.loop.advance(0.2);
        // No five-second wait with the outgoing sound going on.
        ASSERT_EQ(starts.size(), 1u);
        EXPECT_EQ(state->visualDissolveReadinessFallbackItemId.get(), std::optional<std::string>("live"));
        h.loop.advance(1.2);
        EXPECT_EQ(callValues(*h.players, a, "setVolume").back().value, 0.0);
        EXPECT_TRUE(a->isMuted());
        ASSERT_FALSE(callValues(*h.players, a, "pause").empty());
        EXPECT_EQ(a->rate(), 0.0);
        EXPECT_TRUE(inside(*state).dissolve().fadingPlayers().empty());
        state.reset();
    }
}

TEST_F(DissolveTest, TheWatchdogNeverRevivesARetiredOutgoingPlayer) {
    // The incoming stream gets no player (not a web address): the outgoing one stays current, and the
    // failed load's watchdog runs on the wrapper.
    start({{dissolving(item("a"), 1.0), video("m-a")},
           {item("live"), liveStream("m-live", "rtsp://camera/stream")}});
    h.script(mediaOf(0));
    DissolveSurfaceStandIn surface(*state, h);
    select(0);
    h.loop.advance(2);
    auto a = parentPlayer();
    advanceTo(1);
    h.loop.advance(1.5);
    ASSERT_EQ(a->rate(), 0.0);

    h.loop.advance(2 * AVPlayerState::watchdogInterval);
    EXPECT_EQ(a->rate(), 0.0);
    EXPECT_EQ(callValues(*h.players, a, "play").size(), 1u) << "only its own start";
    EXPECT_NE(parentPlayer(), a);
}

TEST_F(DissolveTest, ReadinessArrivesInEitherOrder) {
    for (bool layerFirst : {true, false}) {
        SCOPED_TRACE(layerFirst ? "layer first" : "player first");
        start({{dissolving(item("a"), 1.0), video("m-a")}, {item("b"), video("m-b")}});
        h.script(mediaOf(0));
        h.script(mediaOf(1));
        DissolveSurfaceStandIn surface(*state, h, false);
        starts.clear();
        watchStarts();
        select(0);
        h.loop.advance(2);
        inside(*state).discardPreparedNext();
        advanceTo(1);
        auto b = parentPlayer();
        if (layerFirst) {
            inside(*state).pendingDissolveLayerBecameReady(b, "b");
            EXPECT_TRUE(pendingLayerReady(*state));
            EXPECT_FALSE(pendingIncomingReady(*state));
            h.loop.advance(0.15);  // the item's status report starts it
            EXPECT_EQ(starts.size(), 1u);
        } else {
            h.loop.advance(0.15);
            EXPECT_TRUE(pendingIncomingReady(*state));
            EXPECT_TRUE(starts.empty());
            // Reports naming another item or another player change nothing.
            inside(*state).pendingDissolveLayerBecameReady(b, "a");
            inside(*state).pendingDissolveLayerBecameReady(nullptr, "b");
            inside(*state).pendingDissolveLayerBecameReady(h.players->makePlayer(), "b");
            EXPECT_TRUE(starts.empty());
            inside(*state).pendingDissolveLayerBecameReady(b, "b");
            EXPECT_EQ(starts.size(), 1u);
        }
        EXPECT_FALSE(state->visualDissolveReadinessFallbackItemId.get());
        state.reset();
    }
}

TEST_F(DissolveTest, LayerThatNeverReportsStartsWithTheFallbackFiveSecondsAfterSetUp) {
    // Loaded at the selection, the incoming player is ready at once but its layer never reports: the
    // set-up's time-out starts the dissolve. An adopted prepared player is ready at the set-up itself,
    // so the layer's own time-out does.
    for (bool prepared : {false, true}) {
        SCOPED_TRACE(prepared ? "adopted" : "loaded");
        starts.clear();
        start({{dissolving(item("a"), 1.0), video("m-a")}, {item("b"), video("m-b")}});
        h.script(mediaOf(0));
        h.script(mediaOf(1));
        DissolveSurfaceStandIn surface(*state, h, false);
        watchStarts();
        select(0);
        h.loop.advance(2);
        ASSERT_TRUE(state->preparedNextPlayer.get());
        if (!prepared)
            inside(*state).discardPreparedNext();
        advanceTo(1);
        const double setUp = h.loop.uptime();
        h.loop.advance(0.2);
        EXPECT_TRUE(pendingIncomingReady(*state));
        h.loop.advance(4.75);
        EXPECT_TRUE(starts.empty());
        h.loop.advance(0.1);
        ASSERT_EQ(starts.size(), 1u);
        EXPECT_NEAR(starts[0], setUp + 5.0, 1e-6);
        EXPECT_EQ(state->visualDissolveReadinessFallbackItemId.get(), std::optional<std::string>("b"));
        state.reset();
    }
}

TEST_F(DissolveTest, VisualReadinessOfAChildFallsBackAfterFiveSeconds) {
    start({{item("a"), video("m-a")}});
    h.script(mediaOf(0));
    state->childPlayerState.get()->loadVideoPlayer(items[0], mediaOf(0),
                                                   {.autoPlay = true, .pausePrevious = true});
    auto child = state->childPlayerState.get()->currentPlayer;
    state->unifiedVisualTransitionItemId = std::string("a");
    const auto version = state->unifiedVisualTransitionVersion.get();
    inside(*state).armVisualDissolveReadiness("a", child);
    h.loop.advance(4.9);
    EXPECT_FALSE(state->visualDissolveReadinessFallbackItemId.get());
    h.loop.advance(0.2);
    EXPECT_EQ(state->visualDissolveReadinessFallbackItemId.get(), std::optional<std::string>("a"));
    EXPECT_EQ(state->unifiedVisualTransitionVersion.get(), version + 1);

    // Moved on meanwhile: no fallback.
    state->visualDissolveReadinessFallbackItemId = std::nullopt;
    inside(*state).armVisualDissolveReadiness("a", child);
    state->unifiedVisualTransitionItemId = std::string("other");
    h.loop.advance(6);
    EXPECT_FALSE(state->visualDissolveReadinessFallbackItemId.get());
}

TEST_F(DissolveTest, FinishedCrossfadeReleasesAWaitingImageDwell) {
    // A mix whose visual track dissolves from one picture into the next: the dwell of "pic" waits for the
    // surface's report that its crossfade has finished.
    for (bool paused : {true, false}) {
        SCOPED_TRACE(paused ? "paused meanwhile" : "playing");
        state = h.start(dissolvingPictureMix());
        inside(*state).selection().choosePlaylist("p");
        select(0);
        ConsoleCapture console;
        inside(*state).dissolveFinished("pic");  // not waited for
        EXPECT_TRUE(console.contains("mix trace event=dissolve-finish-ignored item=pic"));

        h.loop.advance(5.1);  // "first" has had its dwell: the track dissolves into "pic"
        ASSERT_EQ(inside(*state).dissolve().imageAwaitingCrossfade(), std::optional<std::string>("pic"));
        state->userPaused = paused;
        inside(*state).dissolveFinished("pic");
        EXPECT_FALSE(inside(*state).dissolve().imageAwaitingCrossfade().has_value());
        if (paused) {
            EXPECT_TRUE(
                console.contains("image timer not started item=pic reason=not-playable-after-dissolve"));
            EXPECT_FALSE(state->imageDwell().isRunning());
        } else {
            EXPECT_TRUE(console.contains("mix trace event=dissolve-finish-accepted item=pic"));
            EXPECT_TRUE(
                console.contains("image timer released item=pic reason=visual-dissolve-finished uptime="));
            EXPECT_EQ(state->imageDwell().itemId(), std::optional<std::string>("pic"));
        }
        state.reset();
    }
}

}  // namespace
}  // namespace tarvello::testing

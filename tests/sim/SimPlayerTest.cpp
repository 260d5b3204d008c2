/*
 * Drives simulated players through loading, playing, seeking, stalling and failing, with the
 * virtual loop as their clock, so expected positions and times are plain sums of latencies and
 * rates. A script registered on the backend under a URL decides how that media behaves; a player
 * made for the URL follows it as the loop advances and reports to observers until their tokens are
 * cancelled. The backend also logs the calls made on players and the faults it notes, and both
 * remain readable by player id or as a list. Video surfaces show the current item of the player
 * they are given.
 */
#include "sim/SimPlayer.h"

#include "sim/SimMainLoop.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace tarvello {
namespace {

constexpr const char* kClip = "file:///cache/media/clip.mp4";
constexpr const char* kLive = "https://live.example/stream.m3u8";

// Registers a ten-second clip, ready after 0.2 s with its first frame 0.05 s later, and a live
// stream without a duration. A test that needs other behaviour sets a script before it makes the
// player, even under the same URL.
class SimPlayerTest : public ::testing::Test {
  protected:
    SimPlayerTest() {
        SimMediaScript clip;
        clip.duration = 10.0;
        clip.loadLatency = 0.2;
        clip.firstFrameLatency = 0.05;
        backend->setScript(kClip, clip);
        SimMediaScript live;
        live.duration = std::nullopt;
        backend->setScript(kLive, live);
    }

    // The caller owns the player: dropping the returned pointer releases it, which the release
    // tests rely on.
    std::shared_ptr<SimPlayer> make(const std::string& url) {
        return std::dynamic_pointer_cast<SimPlayer>(backend->makePlayer(PlayerItem{url, std::nullopt, true}));
    }

    SimMainLoop loop;
    // Declared after the loop it uses, so this reference is dropped before the loop is destroyed.
    std::shared_ptr<SimPlayerBackend> backend = SimPlayerBackend::create(loop);
};

TEST_F(SimPlayerTest, LoadsToReadyWithDurationAndReportsCurrentValueFirst) {
    auto player = make(kClip);
    std::vector<PlayerStatus> statuses;
    std::vector<MediaDuration> durations;
    auto statusToken = player->observeItemStatus([&](PlayerStatus status) { statuses.push_back(status); });
    auto durationToken =
        player->observeDuration([&](MediaDuration duration) { durations.push_back(duration); });
    // Registering calls back at once, without a loop turn, which is why the lists below begin with
    // these values.
    ASSERT_EQ(statuses, std::vector<PlayerStatus>{PlayerStatus::unknown});
    ASSERT_EQ(durations, std::vector<MediaDuration>{std::nullopt});

    // Stops just short of the 0.2 s load latency; the next 0.02 s passes it.
    loop.advance(0.19);
    EXPECT_EQ(player->itemStatus(), PlayerStatus::unknown);
    loop.advance(0.02);
    EXPECT_EQ(statuses, (std::vector<PlayerStatus>{PlayerStatus::unknown, PlayerStatus::readyToPlay}));
    EXPECT_EQ(durations, (std::vector<MediaDuration>{std::nullopt, 10.0}));
    EXPECT_EQ(player->timeControlStatus(), TimeControlStatus::paused);
    // The text gives only the last part of the URL's path.
    EXPECT_EQ(playerDiagnosticsText(player.get()),
              "status=readyToPlay item=readyToPlay control=paused rate=0.0 time=0.000 duration=10.000 "
              "url=clip.mp4 error=none");
    EXPECT_EQ(playerDiagnosticsText(nullptr), "player=none");
}

TEST_F(SimPlayerTest, LoadFailures) {
    SimMediaScript broken;
    broken.failAtLoad = "file is corrupt";
    backend->setScript("file:///cache/media/broken.mp4", broken);
    struct Case {
        std::string url;
        std::string error;
    };
    for (const auto& testCase :
         {Case{"file:///cache/media/broken.mp4", "file is corrupt"},
          Case{"file:///cache/media/missing.mp4", "unknown media: file:///cache/media/missing.mp4"}}) {
        auto player = make(testCase.url);
        // Starts as true so that only a callback with false can satisfy the check below.
        bool seekFinished = true;
        player->seek(2.0, [&](bool finished) { seekFinished = finished; });
        player->play();
        loop.advance(1.0);
        EXPECT_EQ(player->itemStatus(), PlayerStatus::failed) << testCase.url;
        EXPECT_EQ(player->itemError(), testCase.error);
        EXPECT_FALSE(seekFinished);
        // Failing to load does not undo the request to play: the player goes on waiting at 0 and
        // does not fall back to paused.
        EXPECT_EQ(player->timeControlStatus(), TimeControlStatus::waitingToPlay);
        EXPECT_EQ(player->currentTime(), 0.0);
    }
}

TEST_F(SimPlayerTest, PlaysAtRateAndPostsEndOnceWithoutRewindOnPlay) {
    auto player = make(kClip);
    std::vector<std::pair<PlayerEventKind, double>> events;
    auto token = player->observeEvents(
        [&](const PlayerEvent& event) { events.emplace_back(event.kind, loop.uptime()); });
    // Asked before the item is loaded, the player keeps the rate and waits. It starts at 0.2, and
    // one second at double rate then brings it to 2.0.
    player->playImmediately(2.0);
    EXPECT_EQ(player->timeControlStatus(), TimeControlStatus::waitingToPlay);
    loop.advance(0.2);  // ready
    EXPECT_EQ(player->timeControlStatus(), TimeControlStatus::playing);
    loop.advance(1.0);
    EXPECT_NEAR(player->currentTime(), 2.0, 1e-9);
    player->pause();
    loop.advance(5.0);
    EXPECT_NEAR(player->currentTime(), 2.0, 1e-9);
    player->play();
    loop.advance(20.0);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].first, PlayerEventKind::playedToEnd);
    // Play resumes at uptime 0.2 + 1 + 5 = 6.2 from position 2. play() runs at normal rate, not
    // the earlier 2.0, so the remaining 8 s take 8 s.
    EXPECT_NEAR(events[0].second, 6.2 + 8.0, 1e-9);
    EXPECT_DOUBLE_EQ(player->currentTime(), 10.0);
    EXPECT_EQ(player->rate(), 0.0);

    // Nothing is left to play at the end, so the position stays put and no second end event is
    // posted.
    player->play();
    loop.advance(5.0);
    EXPECT_EQ(events.size(), 1u);
    EXPECT_DOUBLE_EQ(player->currentTime(), 10.0);

    // A seek leaves the end; playing again reaches it again.
    player->seek(9.5);
    player->play();
    loop.advance(1.0);
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[1].first, PlayerEventKind::timeJumped);
    EXPECT_EQ(events[2].first, PlayerEventKind::playedToEnd);
}

TEST_F(SimPlayerTest, LiveStreamIsIndefiniteAndNeverEnds) {
    auto player = make(kLive);
    bool seekFinished = true;
    player->play();
    loop.advance(100.0);
    EXPECT_EQ(player->duration(), std::nullopt);
    EXPECT_EQ(player->timeControlStatus(), TimeControlStatus::playing);
    // The live script sets no load latency, so the default applies: playing began 0.1 s in, which
    // leaves 99.9 of the 100 s.
    EXPECT_NEAR(player->currentTime(), 99.9, 1e-9);
    // Media without a duration refuses the seek, and the callback gets false once the loop has
    // run.
    player->seek(5.0, [&](bool finished) { seekFinished = finished; });
    loop.runUntilIdle();
    EXPECT_FALSE(seekFinished);
}

TEST_F(SimPlayerTest, SeekBeforeReadyIsAppliedBeforeTheFirstFrame) {
    auto player = make(kClip);
    auto surface = backend->makeVideoSurface();
    surface->setPlayer(player);
    std::vector<bool> seeks;
    player->seek(1.0, [&](bool finished) { seeks.push_back(finished); });
    player->seek(3.0, [&](bool finished) { seeks.push_back(finished); });  // overtakes the first
    std::optional<double> firstFramePts;
    auto token = surface->observeReadyForDisplay([&](bool ready) {
        // Keeps the timestamp of the first frame only. A value of 3.0 shows that the seek took
        // effect before anything was displayed; a frame from the start would give 0.
        if (ready && !firstFramePts)
            firstFramePts = surface->latestFrame()->pts;
    });
    loop.advance(1.0);
    EXPECT_EQ(seeks, (std::vector<bool>{false, true}));
    ASSERT_TRUE(firstFramePts);
    EXPECT_DOUBLE_EQ(*firstFramePts, 3.0);
    EXPECT_DOUBLE_EQ(player->currentTime(), 3.0);
}

TEST_F(SimPlayerTest, BoundaryObserversFireWhenPlaybackCrossesTheirTimes) {
    auto player = make(kClip);
    std::vector<std::pair<std::string, double>> fired;
    auto at2 = player->addBoundaryTimeObserver(2.0, [&] { fired.emplace_back("2", loop.uptime()); });
    auto at5 = player->addBoundaryTimeObserver(5.0, [&] { fired.emplace_back("5", loop.uptime()); });
    auto at9 = player->addBoundaryTimeObserver(9.0, [&] { fired.emplace_back("9", loop.uptime()); });
    auto atEnd = player->addBoundaryTimeObserver(9.933, [&] { fired.emplace_back("9.933", loop.uptime()); });
    player->play();
    loop.advance(3.0);  // ready at 0.2, crosses 2 at 2.2
    player->seek(6.0);  // jumps over 5: no firing
    at9.cancel();       // ended before its time: never fires
    loop.advance(10.0);
    ASSERT_EQ(fired.size(), 2u);
    EXPECT_EQ(fired[0].first, "2");
    EXPECT_NEAR(fired[0].second, 2.2, 1e-9);
    EXPECT_EQ(fired[1].first, "9.933");
    // The seek at uptime 3.0 puts the position at 6, so 9.933 is reached 3.933 s later. The
    // position passes 9 on the way, but that token was cancelled.
    EXPECT_NEAR(fired[1].second, 3.0 + 3.933, 1e-9);
}

// Scripted so, a boundary fires inside the player's own end handling (before other work due at the same
// time), after the end has taken effect, and a seek and play from it start the item again.
TEST_F(SimPlayerTest, InlineBoundariesFireInsideTheEndHandling) {
    for (bool inlineBoundaries : {false, true}) {
        SCOPED_TRACE(inlineBoundaries ? "inline" : "on a later turn");
        SimMediaScript script;
        script.duration = 10.0;
        script.loadLatency = 0.2;
        script.firesBoundariesInline = inlineBoundaries;
        backend->setScript(kClip, script);
        auto player = make(kClip);
        // Goes past the load, so that play starts at once and the end falls exactly 10 s later, at
        // the same instant as the other work.
        loop.advance(0.3);
        std::vector<std::string> order;
        auto atEnd = player->addBoundaryTimeObserver(10.0, [&] {
            // A rate of 0 shows that the end has already taken effect when the boundary fires.
            order.push_back(player->rate() == 0 ? "boundary after the end" : "boundary before the end");
            // Needed before play, which on its own would stay at the end.
            player->seek(0);
            player->play();
        });
        player->play();
        // Scheduled after play for the same instant, so a boundary delivered on a later turn lands
        // behind it and an inline one ahead of it.
        auto other = loop.postAfter(10.0, [&] { order.push_back("other work"); });
        loop.advance(10.5);
        EXPECT_EQ(order, inlineBoundaries
                             ? (std::vector<std::string>{"boundary after the end", "other work"})
                             : (std::vector<std::string>{"other work", "boundary after the end"}));
        EXPECT_EQ(player->timeControlStatus(), TimeControlStatus::playing);
        // The restart happens 10 s into the 10.5 s advance, which leaves half a second of the
        // second pass.
        EXPECT_NEAR(player->currentTime(), 0.5, 1e-9);
    }
}

TEST_F(SimPlayerTest, StallAndFailureDuringPlayback) {
    SimMediaScript script;
    script.duration = 10.0;
    script.loadLatency = 0;
    // Stall and failure are set by media position, the stall's length in loop time. Playback stops
    // at uptime 1, resumes at 3 and reaches the failure at position 4 at uptime 6.
    script.stallAt = 1.0;
    script.stallDuration = 2.0;
    script.failAt = 4.0;
    script.failError = "network lost";
    backend->setScript("https://cdn.example/a.m3u8", script);
    auto player = make("https://cdn.example/a.m3u8");
    std::vector<PlayerEvent> events;
    std::vector<TimeControlStatus> controls;
    auto eventToken = player->observeEvents([&](const PlayerEvent& event) { events.push_back(event); });
    auto controlToken =
        player->observeTimeControlStatus([&](TimeControlStatus status) { controls.push_back(status); });
    player->play();
    loop.advance(1.5);
    EXPECT_EQ(player->timeControlStatus(), TimeControlStatus::waitingToPlay);
    EXPECT_EQ(player->waitingReason(), "toMinimizeStalls");
    EXPECT_DOUBLE_EQ(player->currentTime(), 1.0);
    loop.advance(1.5);  // resumes at 3.0
    EXPECT_NEAR(player->currentTime(), 1.0, 1e-9);
    loop.advance(10.0);
    EXPECT_DOUBLE_EQ(player->currentTime(), 4.0);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].kind, PlayerEventKind::stalled);
    EXPECT_EQ(events[1].kind, PlayerEventKind::failedToPlayToEnd);
    EXPECT_EQ(events[1].error, "network lost");
    // The serial ties the event to the item that failed, so it can be told apart from one about
    // another item.
    EXPECT_EQ(events[1].itemSerial, player->currentItemSerial());
    EXPECT_EQ(player->itemError(), "network lost");
    // The first entry is the value at registration. Waiting shows up even with a load latency of
    // 0, and again during the stall. A failure in mid-play ends in paused, unlike a failed load,
    // which leaves the player waiting.
    EXPECT_EQ(controls,
              (std::vector<TimeControlStatus>{TimeControlStatus::paused, TimeControlStatus::waitingToPlay,
                                              TimeControlStatus::playing, TimeControlStatus::waitingToPlay,
                                              TimeControlStatus::playing, TimeControlStatus::paused}));
}

TEST_F(SimPlayerTest, PrerollCompletesAfterLatencyAndRefusesBeforeReady) {
    auto player = make(kClip);
    std::vector<bool> results;
    // The item is not ready yet, so the callback gets false and the backend notes a fault.
    player->preroll(1.0, [&](bool finished) { results.push_back(finished); });
    loop.runUntilIdle();
    EXPECT_EQ(results, std::vector<bool>{false});
    ASSERT_EQ(backend->faults().size(), 1u);

    loop.advance(0.2);
    player->preroll(1.0, [&](bool finished) { results.push_back(finished); });
    // Together with the next step this brackets the clip's first-frame latency of 0.05 s: no
    // result after 0.04, done by 0.06.
    loop.advance(0.04);
    EXPECT_EQ(results.size(), 1u);
    loop.advance(0.02);
    EXPECT_EQ(results, (std::vector<bool>{false, true}));

    // Overtaken by a new item.
    player->preroll(1.0, [&](bool finished) { results.push_back(finished); });
    // The same URL still counts as a new item, so the running preroll ends with false.
    player->replaceCurrentItem(PlayerItem{kClip, std::nullopt, false});
    loop.advance(1.0);
    EXPECT_EQ(results, (std::vector<bool>{false, true, false}));
}

TEST_F(SimPlayerTest, RecordsCallsWithTimeAndIdentityAndForgetsReleasedPlayers) {
    auto outgoing = make(kClip);
    outgoing->setName("outgoing");
    auto incoming = make(kClip);
    loop.advance(0.5);
    outgoing->play();
    loop.advance(1.0);
    incoming->playImmediately(1.0);
    for (int step = 1; step <= 4; ++step) {
        loop.advance(0.05);
        // Fades in quarters: 0.75, 0.5, 0.25, then 0.
        outgoing->setVolume(1.0f - 0.25f * step);
    }
    loop.advance(0.1);
    outgoing->pause();

    auto calls = backend->callsOf(outgoing->id());
    std::vector<std::string> names;
    for (const auto& call : calls)
        names.push_back(call.call);
    // make accounts for the first two entries, since the item is set as the player is built.
    // Naming the player is not logged, and the incoming player's calls are kept under its own id.
    EXPECT_EQ(names, (std::vector<std::string>{"create", "replaceCurrentItem", "play", "setVolume",
                                               "setVolume", "setVolume", "setVolume", "pause"}));
    EXPECT_EQ(calls.back().playerName, "outgoing");
    // Index 3 is the first volume step, at 0.5 + 1.0 + 0.05 s; index 6 is the fourth, where the
    // volume reaches 0.
    EXPECT_NEAR(calls[3].uptime, 1.55, 1e-9);
    EXPECT_FLOAT_EQ(static_cast<float>(calls[6].value), 0.0f);
    // Paused 0.3 s after the incoming player was started.
    auto started = backend->callsOf(incoming->id()).back();
    EXPECT_EQ(started.call, "playImmediately");
    EXPECT_NEAR(calls.back().uptime - started.uptime, 0.3, 1e-9);

    // A released player: recorded, no longer reachable, its pending callbacks are dropped.
    int fired = 0;
    // The position is 1.3 here, so both this boundary and the end at 10 lie within the 20 s
    // advance below and would fire if the player were still alive.
    auto boundary = outgoing->addBoundaryTimeObserver(5.0, [&] { ++fired; });
    auto eventToken = outgoing->observeEvents([&](const PlayerEvent&) { ++fired; });
    outgoing->play();
    // Taken while the player exists; afterwards the id is the key to its log.
    auto id = outgoing->id();
    outgoing.reset();
    loop.advance(20.0);
    EXPECT_EQ(fired, 0);
    EXPECT_TRUE(backend->isReleased(id));
    EXPECT_EQ(backend->player(id), nullptr);
    EXPECT_EQ(backend->callsOf(id).back().call, "release");
    boundary.cancel();  // ending a token after its player went is harmless
    EXPECT_TRUE(backend->faults().empty());
}

TEST_F(SimPlayerTest, ForgettingReleasedPlayersKeepsTheLiveOnesAndNeverReusesIds) {
    auto kept = make(kClip);
    auto released = make(kClip);
    const auto releasedId = released->id();
    released.reset();
    // Once forgotten, the id no longer counts as released although its player is gone, so a false
    // from isReleased does not prove that a player is alive.
    backend->forgetReleasedPlayers();

    EXPECT_EQ(backend->player(kept->id()), kept);
    ASSERT_EQ(backend->livePlayers().size(), 1u);
    EXPECT_FALSE(backend->isReleased(releasedId));
    EXPECT_EQ(backend->player(releasedId), nullptr);
    // Ids keep rising. A reused one would mix a new player's calls with those still logged for the
    // forgotten player.
    EXPECT_GT(make(kClip)->id(), releasedId);
    // The forgotten player's calls stay recorded.
    EXPECT_EQ(backend->callsOf(releasedId).back().call, "release");
}

TEST_F(SimPlayerTest, SurfaceReadinessFollowsTheCurrentItemAlsoWhenOnlyPrepared) {
    auto player = make(kClip);
    auto surface = backend->makeVideoSurface();
    std::vector<bool> readiness;
    auto token = surface->observeReadyForDisplay([&](bool ready) { readiness.push_back(ready); });
    surface->setPlayer(player);
    // Past the load at 0.2 but short of the first frame at 0.25: a loaded item alone does not make
    // the surface ready.
    loop.advance(0.24);
    EXPECT_FALSE(surface->isReadyForDisplay());
    loop.advance(0.02);  // ready at 0.2 + first frame 0.05, never played
    EXPECT_TRUE(surface->isReadyForDisplay());
    // Replacing the item takes readiness away until the new one has loaded and produced its own
    // first frame, even for the same URL.
    player->replaceCurrentItem(PlayerItem{kClip, std::nullopt, true});
    loop.runUntilIdle();
    EXPECT_FALSE(surface->isReadyForDisplay());
    loop.advance(1.0);
    // After the initial false only changes are reported, so attaching a player that is not ready
    // adds no entry.
    EXPECT_EQ(readiness, (std::vector<bool>{false, true, false, true}));

    // Audio-only media never shows a frame.
    SimMediaScript audio;
    audio.hasVideo = false;
    backend->setScript("file:///cache/media/song.mp3", audio);
    surface->setPlayer(make("file:///cache/media/song.mp3"));
    loop.advance(1.0);
    EXPECT_FALSE(surface->isReadyForDisplay());
    EXPECT_FALSE(surface->latestFrame());
}

}  // namespace
}  // namespace tarvello

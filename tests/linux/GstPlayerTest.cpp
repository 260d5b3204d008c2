/*
 * Plays real media through the GStreamer player and checks what it reports: status, events, time,
 * frames and errors. A test makes a player from a clip in the fixture's directory, attaches
 * observers, and then turns the main loop with waitReady(), runUntil() or runFor(), since work
 * posted to that loop runs only while it turns. The frame tap is called on a streaming thread, so
 * what it writes is guarded by a mutex and declared before the player.
 */
#include "linux/GstPlayer.h"

#include <gtest/gtest.h>

#include <mutex>

#include "linux/GstPlayerFixture.h"

namespace tarvello {
namespace {

namespace fs = std::filesystem;

TEST_F(GstPlayerTest, ReadyWithDurationPlaysToEndOnceAndKeepsTheLastFrame) {
    auto player = make(fileUrlOf(dir / "clip.mp4"));
    std::vector<PlayerStatus> statuses;
    std::vector<PlayerEventKind> events;
    auto statusToken = player->observeItemStatus([&](PlayerStatus status) { statuses.push_back(status); });
    auto eventToken = player->observeEvents([&](const PlayerEvent& event) { events.push_back(event.kind); });
    ASSERT_TRUE(waitReady(*player));
    // These 50 ms give a repeated status report time to arrive, so the exact comparison below
    // would catch it.
    loop.runFor(0.05);
    // The observer first hears the status that holds when it is attached, then the change.
    EXPECT_EQ(statuses, (std::vector<PlayerStatus>{PlayerStatus::unknown, PlayerStatus::readyToPlay}));
    ASSERT_TRUE(player->duration());
    EXPECT_NEAR(*player->duration(), 2.0, 0.05);
    EXPECT_EQ(player->timeControlStatus(), TimeControlStatus::paused);

    double started = loop.uptime();
    player->play();
    ASSERT_TRUE(loop.runUntil([&] { return !events.empty(); }, 6));
    EXPECT_EQ(events, std::vector<PlayerEventKind>{PlayerEventKind::playedToEnd});
    // Measured against the clock: two seconds of media must take about two seconds, so racing
    // through the clip fails as well as stalling.
    EXPECT_NEAR(loop.uptime() - started, 2.0, 0.4);
    EXPECT_NEAR(player->currentTime(), 2.0, 0.05);
    EXPECT_EQ(player->timeControlStatus(), TimeControlStatus::paused);
    auto last = player->latestFrame();
    ASSERT_TRUE(last);
    // A frame's pts is its start, so the last one lies about one frame before 2.0; the bound
    // allows one frame more.
    EXPECT_GE(last->pts, 2.0 - 2 * kFrame);

    player->play();  // neither rewinds nor ends again
    loop.runFor(0.5);
    EXPECT_EQ(events.size(), 1u);
    EXPECT_NEAR(player->currentTime(), 2.0, 0.05);
}

TEST_F(GstPlayerTest, SeekBeforeReadyShowsTheInPointFirst) {
    // Declared before the player: its streaming thread writes here until the player is gone.
    std::mutex mutex;
    std::vector<double> frames;
    auto player = make(fileUrlOf(dir / "silent.mp4"), std::nullopt, false);
    player->setFrameTap([&](double pts, bool) {
        std::lock_guard lock(mutex);
        frames.push_back(pts);
    });
    bool seekFinished = false;
    // Asked for before the item is ready: the seek must be kept and applied, and its completion
    // must still be reported.
    player->seek(1.0, [&](bool finished) { seekFinished = finished; });
    auto surface = factory.makeVideoSurface();
    surface->setPlayer(player);
    std::optional<double> firstShown;
    auto token = surface->observeReadyForDisplay([&](bool ready) {
        // Records the first report alone, so that a later frame cannot cover up a wrong first one.
        if (ready && !firstShown)
            firstShown = surface->latestFrame()->pts;
    });
    ASSERT_TRUE(loop.runUntil([&] { return firstShown.has_value(); }, 10));
    EXPECT_TRUE(seekFinished);
    EXPECT_NEAR(*firstShown, 1.0, 0.001);
    player->play();
    loop.runFor(0.3);
    // Locals go in reverse order, so this lock is released before the player is torn down and a
    // streaming thread waiting in the tap can finish.
    std::lock_guard lock(mutex);
    ASSERT_FALSE(frames.empty());
    EXPECT_GE(frames.front(), 1.0 - 0.001);  // frame 0 never reached the surfaces
    EXPECT_GT(frames.back(), 1.1);
}

// A frame that is still shown (or kept by anyone) while the player seeks or loops must not stop the sink
// from taking the stream's format again after the flush: the frames after the seek come with it.
TEST_F(GstPlayerTest, FramesHeldAcrossSeeksLeaveTheSinkItsFormat) {
    auto player = make(fileUrlOf(dir / "silent.mp4"), std::nullopt, false);
    ASSERT_TRUE(waitReady(*player));
    player->play();
    ASSERT_TRUE(loop.runUntil([&] { return player->latestFrame() && player->latestFrame()->pts > 0.3; }, 5));
    // Playback stands past 0.3 here, so the targets go back, then forward, then back to the start.
    for (double target : {0.2, 1.0, 0.0}) {
        // Stays in scope through the seek and the wait for later frames, which is the situation
        // under test.
        const auto held = player->latestFrame();
        bool finished = false;
        player->seek(target, [&](bool done) { finished = done; });
        ASSERT_TRUE(loop.runUntil([&] { return finished; }, 5)) << target;
        ASSERT_TRUE(loop.runUntil(
            [&] {
                const auto shown = player->latestFrame();
                return shown && shown->pts > target + 0.1 && shown->width == 320 && shown->height == 240;
            },
            5))
            << target;
        EXPECT_EQ(held->width, 320);
    }
}

TEST_F(GstPlayerTest, FailuresAreReportedOnTheItem) {
    struct Case {
        std::string url;
        // Looked for inside the item's error text, not compared with the whole of it.
        std::string errorPart;
        std::optional<std::string> captions = std::nullopt;
    };
    // Nothing here creates this file: the expected error is about where the path lies, not about a
    // file that is absent.
    fs::path outside = fs::temp_directory_path() / "outside.mp4";
    // The last case pairs a clip that plays elsewhere with captions from outside the cache:
    // refused captions fail the whole item.
    for (const auto& testCase :
         {Case{fileUrlOf(dir / "broken.mp4"), ""}, Case{fileUrlOf(dir / "missing.mp4"), ""},
          Case{fileUrlOf(dir / ".." / "gst-media" / ".." / "x.mp4"), "outside the media cache"},
          Case{fileUrlOf(outside), "outside the media cache"},
          Case{"ftp://example.com/a.mp4", "unsupported address scheme: ftp"},
          Case{"/etc/passwd", "unsupported address scheme"},
          Case{fileUrlOf(dir / "clip.mp4"), "outside the media cache", "/etc/hostname"}}) {
        auto player = make(testCase.url, testCase.captions);
        // Starts as true, so the check at the end also proves that the completion was called, with
        // false.
        bool seekFinished = true;
        player->seek(0.5, [&](bool finished) { seekFinished = finished; });
        EXPECT_FALSE(waitReady(*player)) << testCase.url;
        EXPECT_EQ(player->itemStatus(), PlayerStatus::failed) << testCase.url;
        ASSERT_TRUE(player->itemError()) << testCase.url;
        EXPECT_NE(player->itemError()->find(testCase.errorPart), std::string::npos) << *player->itemError();
        // The completion may be posted after the failure; a short run of the loop lets it arrive.
        loop.runFor(0.02);
        EXPECT_FALSE(seekFinished);
    }
}

TEST_F(GstPlayerTest, RotationTagTurnsThePictureUpright) {
    auto player = make(fileUrlOf(dir / "rotated.mp4"), std::nullopt, false);
    ASSERT_TRUE(waitReady(*player));
    ASSERT_TRUE(loop.runUntil([&] { return player->latestFrame().has_value(); }, 5));
    // A quarter turn swaps the sides: a 320x240 picture comes out 240 wide and 320 high.
    EXPECT_EQ(player->latestFrame()->width, 240);
    EXPECT_EQ(player->latestFrame()->height, 320);
}

TEST_F(GstPlayerTest, PlaysHlsOverLoopback) {
    // Declared before the player so that it outlives it; the system picks the port, so test runs
    // side by side do not collide.
    testing::LoopbackFileServer server(dir / "hls");
    auto player = make("http://127.0.0.1:" + std::to_string(server.port()) + "/playlist.m3u8");
    std::vector<PlayerEventKind> events;
    auto token = player->observeEvents([&](const PlayerEvent& event) { events.push_back(event.kind); });
    // Kept rather than asserted here; the assertion below prints the item's error with it.
    bool ready = waitReady(*player);
    if (ready) {
        ASSERT_TRUE(player->duration());
        EXPECT_NEAR(*player->duration(), 2.0, 0.2);
        player->play();
        loop.runUntil(
            [&] {
                // Searches the list instead of comparing it whole, so other events may come before
                // the end.
                return std::find(events.begin(), events.end(), PlayerEventKind::playedToEnd) != events.end();
            },
            8);
    }
    ASSERT_TRUE(ready) << player->itemError().value_or("");
    EXPECT_NE(std::find(events.begin(), events.end(), PlayerEventKind::playedToEnd), events.end());
    EXPECT_TRUE(player->latestFrame());
}

TEST_F(GstPlayerTest, ReleasedPlayerDeliversNothing) {
    auto player = make(fileUrlOf(dir / "clip.mp4"));
    int calls = 0;
    auto token = player->observeEvents([&](const PlayerEvent&) { ++calls; });
    // Playback gets about 0.05 s before the release, so this boundary normally still lies ahead
    // and would fall within the 0.3 s run afterwards if anything lived on.
    auto boundary = player->addBoundaryTimeObserver(0.1, [&] { ++calls; });
    ASSERT_TRUE(waitReady(*player));
    player->play();
    loop.runFor(0.05);
    // On a loaded machine the boundary may already have passed: only what arrives after the release counts.
    const int callsBeforeRelease = calls;
    player.reset();
    loop.runFor(0.3);
    // The tokens outlive the player here, so cancelling them must work without it.
    token.cancel();
    boundary.cancel();
    EXPECT_EQ(calls, callsBeforeRelease);
}

}  // namespace
}  // namespace tarvello

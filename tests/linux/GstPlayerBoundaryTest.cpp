#include <gtest/gtest.h>

#include <atomic>

#include "linux/GstPlayerFixture.h"

namespace tarvello {
namespace {

TEST_F(GstPlayerTest, BoundaryFiresWithinAFrameAndPrerolledPlayerStartsAtOnce) {
    std::atomic<double> firstRendered{-1};
    auto player = make(fileUrlOf(dir / "clip.mp4"));
    ASSERT_TRUE(waitReady(*player));
    std::optional<bool> prerolled;
    player->preroll(1.0, [&](bool finished) { prerolled = finished; });
    ASSERT_TRUE(loop.runUntil([&] { return prerolled.has_value(); }, 5));
    EXPECT_TRUE(*prerolled);

    player->setFrameTap([&](double, bool rendered) {
        double expected = -1;
        if (rendered)
            firstRendered.compare_exchange_strong(expected, loop.uptime());
    });
    std::vector<std::pair<double, double>> fired;  // media time, loop time
    auto boundary = player->addBoundaryTimeObserver(
        1.0, [&] { fired.emplace_back(player->latestFrame()->pts, loop.uptime()); });
    auto skipped = player->addBoundaryTimeObserver(0.5, [&] { fired.emplace_back(-1, -1); });
    skipped.cancel();
    double started = loop.uptime();
    player->playImmediately(1.0);
    ASSERT_TRUE(loop.runUntil([&] { return !fired.empty(); }, 5));
    // Generous bounds: the test machine may be busy; the frame times above are what must be exact.
    EXPECT_LT(firstRendered.load() - started, 0.5);
    ASSERT_EQ(fired.size(), 1u);
    EXPECT_NEAR(fired[0].first, 1.0, kFrame + 0.001);
    EXPECT_NEAR(fired[0].second - started, 1.0, 0.5);
    loop.runFor(1.3);
    EXPECT_EQ(fired.size(), 1u);
}

// A boundary between two frames is reached on the frame before it, since the next one is already past
// it; waiting for the position to pass it would come up to a frame late.
TEST_F(GstPlayerTest, BoundaryBetweenFramesFiresOnTheFrameBeforeIt) {
    auto player = make(fileUrlOf(dir / "slow.mp4"), std::nullopt, false);
    ASSERT_TRUE(waitReady(*player));
    double boundary = 10.8 * kSlowFrame;
    std::optional<double> shown;
    std::optional<double> position;
    auto token = player->addBoundaryTimeObserver(boundary, [&] {
        shown = player->latestFrame()->pts;
        position = player->currentTime();
    });
    player->play();
    ASSERT_TRUE(loop.runUntil([&] { return shown.has_value(); }, 5));
    EXPECT_NEAR(*shown, 10 * kSlowFrame, 0.001);
    EXPECT_LT(*position, boundary);
}

// An item that loops at the media's end: the boundary at the end seeks back and plays from inside the
// end handling, and the player plays on.
TEST_F(GstPlayerTest, BoundaryAtTheEndCanStartTheItemAgain) {
    auto player = make(fileUrlOf(dir / "silent.mp4"), std::nullopt, false);
    ASSERT_TRUE(waitReady(*player));
    ASSERT_TRUE(player->duration());
    int loops = 0;
    auto end = player->addBoundaryTimeObserver(*player->duration(), [&] {
        ++loops;
        player->seek(0);
        player->play();
    });
    player->play();
    ASSERT_TRUE(loop.runUntil([&] { return loops == 2; }, 8)) << "loops: " << loops;
    EXPECT_TRUE(loop.runUntil([&] { return player->currentTime() > 0.3; }, 2));
    EXPECT_EQ(player->timeControlStatus(), TimeControlStatus::playing);
}

}  // namespace
}  // namespace tarvello

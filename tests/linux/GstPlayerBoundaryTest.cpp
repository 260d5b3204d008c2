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
    skipped.reset();
    double started = loop.uptime();
    player->playImmediately(1.0);
    ASSERT_TRUE(loop.runUntil([&] { return !fired.empty(); }, 5));
    EXPECT_LT(firstRendered.load() - started, 0.05);
    ASSERT_EQ(fired.size(), 1u);
    EXPECT_NEAR(fired[0].first, 1.0, kFrame + 0.001);
    EXPECT_NEAR(fired[0].second - started, 1.0, 0.1);
    loop.runFor(1.3);
    EXPECT_EQ(fired.size(), 1u);
}

}  // namespace
}  // namespace tarvello

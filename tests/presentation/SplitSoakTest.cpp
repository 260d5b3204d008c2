#include <gtest/gtest.h>

#include <algorithm>

#include "SplitHarness.h"

namespace tarvello::testing {
namespace {

// A simulated hour of a four-region split: every region keeps advancing, the players and timers in use stay
// bounded, and once the split leaves the screen nothing of it is left running.
TEST(SplitSoak, FourRegionsRunForAnHourAndLeaveNothingBehind) {
    SplitHarness h;
    Content content;
    split(content, "s", SplitLayout::quad);
    region(content.video("clip", "s"), "topLeft");
    auto& cut = region(content.video("cut", "s"), "topRight");
    cut.inPoint = 1000;
    cut.outPoint = 6000;
    region(content.image("one", 0, "s"), "bottomLeft").duration = std::nullopt;
    dissolves(region(content.image("two", 4, "s"), "bottomLeft"), 1.0);
    region(stream(content, "feed", StreamType::Image, "https://feeds.example/now.png", "s"), "bottomRight")
        .duration = 15;
    h.start(content);
    h.advance(60);  // the state's own start-up work is done
    const std::size_t idleTimers = h.loop().pendingCount();
    const std::size_t idlePlayers = h.players().livePlayers().size();

    h.showScreen();
    std::size_t mostPlayers = 0;
    std::size_t mostTimers = 0;
    for (int minute = 0; minute < 60; ++minute) {
        h.advance(60);
        mostPlayers = std::max(mostPlayers, h.players().livePlayers().size());
        mostTimers = std::max(mostTimers, h.loop().pendingCount());
    }
    // Periods: 10 s of video plus its start, 5 s between the points, 10 + 4 s of pictures, 15 s of feed after
    // its download (streams are not counted as plays).
    EXPECT_GE(plays(h.state(), "m-clip"), 340);
    EXPECT_GE(plays(h.state(), "m-cut"), 680);
    EXPECT_GE(plays(h.state(), "m-one"), 250);
    EXPECT_GE(plays(h.state(), "m-two"), 250);
    EXPECT_GE(h.downloader.requests.size(), 225u) << "every start of the feed refreshes it";
    EXPECT_LE(mostPlayers, idlePlayers + 4) << "one player per video region, two while one hands over";
    EXPECT_LE(mostTimers, idleTimers + 12);
    EXPECT_EQ(h.players().faults(), std::vector<std::string>{});

    h.leave();
    EXPECT_EQ(h.players().livePlayers().size(), idlePlayers);
    EXPECT_EQ(h.loop().pendingCount(), idleTimers);
}

}  // namespace
}  // namespace tarvello::testing

#include <gtest/gtest.h>

#include "PlayerLayerHarness.h"
#include "base/Log.h"

namespace tarvello::testing {
namespace {

using namespace layer;

class ImageDwellTest : public ::testing::Test {
  protected:
    void SetUp() override {
        PersistedData data;
        for (const char* id : {"img", "other", "held"}) {
            PlaylistItem it = item(id);
            it.duration = 10;
            data.itemsById[id] = it;
        }
        data.itemsById["held"].nextAction = NextAction::pause;
        state = h.start(data);
    }
    PlaylistItem stored(const std::string& id) { return state->itemsById.get().at(id); }
    long nexts() { return countCalls(*state, "nextItem(true, false, true)"); }

    PlayerLayerHarness h;
    std::unique_ptr<AppState> state;
};

TEST_F(ImageDwellTest, PauseKeepsTheTimeAlreadyShown) {
    ConsoleCapture console;
    state->requestImageTimer(stored("img"), false);
    h.loop.advance(4);
    state->stopImageTimer(false);  // the operator pauses
    EXPECT_DOUBLE_EQ(state->currentImageTimerElapsed, 4.0);
    h.loop.advance(100);
    state->resumeImageTimerIfNeeded();
    EXPECT_TRUE(console.contains("image timer start item=img duration=10.000 elapsed=4.000 remaining=6.000"));
    h.loop.advance(5.99);
    EXPECT_EQ(nexts(), 0);
    h.loop.advance(0.01);
    EXPECT_EQ(nexts(), 1);
    EXPECT_TRUE(console.contains("image timer fired item=img duration=10.000"));
    EXPECT_TRUE(console.contains("image timer stop item=img reset=true elapsed=10.000"));
    EXPECT_EQ(state->currentImageTimerItemId, std::nullopt);
    EXPECT_EQ(state->currentImageTimerElapsed, 0);
}

TEST_F(ImageDwellTest, ElapsedIsCappedAndAnExhaustedDwellStillFires) {
    state->requestImageTimer(stored("img"), false);
    h.loop.advance(4);
    state->stopImageTimer(false);
    state->requestImageTimer(stored("img"), false);  // same item: keeps the 4 s
    // Paused again 7 s later, past the duration (the timer is held back by the test's own stop).
    state->currentImageTimer.cancel();
    h.loop.advance(7);
    state->stopImageTimer(false);
    EXPECT_DOUBLE_EQ(state->currentImageTimerElapsed, 10.0);
    state->resumeImageTimerIfNeeded();
    h.loop.advance(0.0099);
    EXPECT_EQ(nexts(), 0);
    h.loop.advance(0.0001);
    EXPECT_EQ(nexts(), 1);
}

TEST_F(ImageDwellTest, WallClockStepsDoNotMoveTheDwell) {
    state->requestImageTimer(stored("img"), false);
    h.loop.advance(4);
    h.loop.stepWallClock(3600);
    state->stopImageTimer(false);
    EXPECT_DOUBLE_EQ(state->currentImageTimerElapsed, 4.0);
}

TEST_F(ImageDwellTest, RequestsAndRefusals) {
    ConsoleCapture console;
    // Another item starts from zero.
    state->requestImageTimer(stored("img"), false);
    h.loop.advance(3);
    state->requestImageTimer(stored("other"), false);
    EXPECT_EQ(state->currentImageTimerItemId, "other");
    EXPECT_EQ(state->currentImageTimerElapsed, 0);

    // A pending dissolve onto the image holds its dwell back.
    state->pendingDissolveImageTimerItemId = "img";
    state->requestImageTimer(stored("img"), false);
    EXPECT_TRUE(console.contains(
        "mix trace event=image-timer-request-blocked item=img reason=visual-dissolve-pending"));
    EXPECT_EQ(state->currentImageTimerItemId, "other");
    state->pendingDissolveImageTimerItemId.reset();

    // Next action pause: no timer unless forced; a forced mix child ends its track.
    state->requestImageTimer(stored("held"), false);
    EXPECT_FALSE(state->currentImageTimer.isActive());
    PlaylistItem child = stored("held");
    child.mixTrack = MixTrack::visual;
    state->requestImageTimer(child, true);
    h.loop.advance(10);
    // The mix child's end goes to its track, not to the playlist.
    EXPECT_TRUE(console.contains("image timer fired item=held duration=10.000"));
    EXPECT_EQ(nexts(), 0);
}

}  // namespace
}  // namespace tarvello::testing

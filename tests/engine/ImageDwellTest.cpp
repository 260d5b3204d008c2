#include <gtest/gtest.h>

#include "DissolveScenario.h"
#include "EngineInternals.h"
#include "PlayerLayerHarness.h"
#include "base/Log.h"

namespace tarvello::testing {
namespace {

using namespace layer;

class ImageDwellTest : public ::testing::Test {
  protected:
    // The dwelling items are listed in "p" before "after", a picture without a dwell of its own: an
    // expired dwell selects "after" (the playlist's next playable item).
    void SetUp() override {
        PersistedData data;
        Playlist playlist{.id = "p", .itemIds = {"img", "other", "held", "after"}};
        for (const char* id : {"img", "other", "held"}) {
            PlaylistItem it = item(id);
            it.duration = 10;
            data.itemsById[id] = it;
        }
        data.itemsById["held"].nextAction = NextAction::pause;
        data.itemsById["after"] = item("after");
        Media picture = video("m-after");
        picture.cacheable()->mediaType = MediaType::image;
        picture.cacheable()->fileType = "jpg";
        data.mediaById["m-after"] = picture;
        data.playlistsById["p"] = playlist;
        state = h.start(data);
        inside(*state).selection().choosePlaylist("p");
        inside(*state).selection().show(std::nullopt, stored("img"), std::nullopt);
        selections = state->selectedItemId.subscribe([this](const std::optional<std::string>& id) {
            if (id == "after")
                ++nextSelections;
        });
    }
    PlaylistItem stored(const std::string& id) { return state->itemsById.get().at(id); }
    // How often playback moved on to the next item.
    long nexts() const { return nextSelections; }

    PlayerLayerHarness h;
    std::unique_ptr<AppState> state;
    long nextSelections = 0;
    Subscription selections;
};

TEST_F(ImageDwellTest, PauseKeepsTheTimeAlreadyShown) {
    ConsoleCapture console;
    inside(*state).requestImageTimer(stored("img"), false);
    h.loop.advance(4);
    inside(*state).stopImageTimer(false);  // the operator pauses
    EXPECT_DOUBLE_EQ(state->imageDwell().elapsed(), 4.0);
    h.loop.advance(100);
    inside(*state).resumeImageTimerIfNeeded();
    EXPECT_TRUE(console.contains("image timer start item=img duration=10.000 elapsed=4.000 remaining=6.000"));
    h.loop.advance(5.99);
    EXPECT_EQ(nexts(), 0);
    h.loop.advance(0.01);
    EXPECT_EQ(nexts(), 1);
    EXPECT_TRUE(console.contains("image timer fired item=img duration=10.000"));
    EXPECT_TRUE(console.contains("image timer stop item=img reset=true elapsed=10.000"));
    EXPECT_EQ(state->imageDwell().itemId(), std::nullopt);
    EXPECT_EQ(state->imageDwell().elapsed(), 0);
}

TEST_F(ImageDwellTest, ElapsedIsCappedAndAnExhaustedDwellStillFires) {
    inside(*state).requestImageTimer(stored("img"), false);
    h.loop.advance(4);
    inside(*state).stopImageTimer(false);
    inside(*state).requestImageTimer(stored("img"), false);  // same item: keeps the 4 s
    // A sync shortens the item to 5 s; paused 3 s later, 7 s have been shown.
    h.loop.advance(3);
    state->itemsById.mutate([](auto& items) { items["img"].duration = 5; });
    inside(*state).stopImageTimer(false);
    EXPECT_DOUBLE_EQ(state->imageDwell().elapsed(), 5.0);
    inside(*state).resumeImageTimerIfNeeded();
    h.loop.advance(0.0099);
    EXPECT_EQ(nexts(), 0);
    h.loop.advance(0.0001);
    EXPECT_EQ(nexts(), 1);
}

TEST_F(ImageDwellTest, WallClockStepsDoNotMoveTheDwell) {
    inside(*state).requestImageTimer(stored("img"), false);
    h.loop.advance(4);
    h.loop.stepWallClock(3600);
    inside(*state).stopImageTimer(false);
    EXPECT_DOUBLE_EQ(state->imageDwell().elapsed(), 4.0);
}

TEST_F(ImageDwellTest, RequestsAndRefusals) {
    ConsoleCapture console;
    // Another item starts from zero.
    inside(*state).requestImageTimer(stored("img"), false);
    h.loop.advance(3);
    inside(*state).requestImageTimer(stored("other"), false);
    EXPECT_EQ(state->imageDwell().itemId(), "other");
    EXPECT_EQ(state->imageDwell().elapsed(), 0);

    // Next action pause: no timer unless forced; a forced mix child ends its track.
    inside(*state).requestImageTimer(stored("held"), false);
    EXPECT_FALSE(state->imageDwell().isRunning());
    PlaylistItem child = stored("held");
    child.mixTrack = MixTrack::visual;
    inside(*state).requestImageTimer(child, true);
    h.loop.advance(10);
    // The mix child's end goes to its track, not to the playlist.
    EXPECT_TRUE(console.contains("image timer fired item=held duration=10.000"));
    EXPECT_EQ(nexts(), 0);
}

TEST_F(ImageDwellTest, AnImageWaitingForItsCrossfadeHoldsItsDwellBack) {
    state = h.start(dissolvingPictureMix());
    inside(*state).selection().choosePlaylist("p");
    state->selectItem(0);
    h.loop.advance(5.1);  // "first" has had its dwell: the track dissolves into "pic"
    ASSERT_EQ(inside(*state).dissolve().imageAwaitingCrossfade(), std::optional<std::string>("pic"));

    ConsoleCapture console;
    inside(*state).requestImageTimer(stored("pic"), false);
    EXPECT_TRUE(console.contains(
        "mix trace event=image-timer-request-blocked item=pic reason=visual-dissolve-pending"));
    EXPECT_FALSE(state->imageDwell().isRunning());
    EXPECT_EQ(state->imageDwell().itemId(), std::nullopt);
}

}  // namespace
}  // namespace tarvello::testing

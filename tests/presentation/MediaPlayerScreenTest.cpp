/*
 * Puts the media player screen over a started test engine and checks what it draws and what it
 * does on coming and going. Every test first fills a playlist and starts the engine with `start`,
 * then builds the screen with `show`. After that a test changes the engine's state or the
 * connection, runs the loop until it is idle and reads the drawn tree back through the harness's
 * probe. The loop has to run in between, since a change is not drawn while it is being made.
 */
#include <gtest/gtest.h>

#include "../engine/EngineInternals.h"
#include "ViewHarness.h"
#include "engine/AppState.h"
#include "presentation/MediaPlayerScreen.h"
#include "presentation/ThemeColors.h"

namespace tarvello {
namespace {

using testing::ViewHarness;

// Starting and showing are separate steps so that a test can alter the state or take a count
// between them, before the screen has appeared.
struct ScreenFixture : ::testing::Test {
    ViewHarness v;

    // A playlist of one image, adjusted by `adjust`.
    void start(const std::function<void(testing::Content&)>& adjust = [](testing::Content& c) {
        c.image("i1", 10);
    }) {
        testing::Content content;
        adjust(content);
        v.start(content);
    }
    void show() { v.show(std::make_unique<MediaPlayerScreen>(*v.env)); }
};

TEST_F(ScreenFixture, DrawsBlackTheSurfaceAndTheOverlayAtTheTopWhileItIsAskedFor) {
    start();
    show();
    EXPECT_EQ(v.drawnKeys(), (std::vector<std::string>{"background", "surface"}));
    EXPECT_EQ(v.node("background").as<ColorNode>()->color, black);
    EXPECT_EQ(v.node("background").frame, Rect::ofSize(ViewHarness::screen));
    EXPECT_TRUE(v.probe().find("image")) << "the selected image on the surface\n" << v.probe().dump(v.now());

    v.state->toggleInfoOverlay();
    EXPECT_FALSE(v.probe().find("infoOverlay")) << "not drawn inside the change";
    v.loop().runUntilIdle();
    EXPECT_EQ(v.drawnKeys(), (std::vector<std::string>{"background", "surface", "infoOverlay"}));
    // The playlist has no overlay of its own: the clock at the right, in glass, along the top edge.
    auto clock = v.probe().at("root/infoOverlay/bar/capsule/right/clock/text");
    ASSERT_TRUE(clock);
    EXPECT_EQ(clock->text(), "9:00 AM");
    EXPECT_EQ(v.node("capsule").frame.y, 60);

    inside(*v.state).hideOverlays();
    v.loop().runUntilIdle();
    EXPECT_FALSE(v.probe().find("infoOverlay"));
}

TEST_F(ScreenFixture, RefreshesThePinningOnAppear) {
    start([](testing::Content& c) {
        c.image("i1", 10);
        c.playlist.infoOverlayAlwaysOn = true;
    });
    // Cleared by hand after the start, so that it is the screen's appearing that has to turn the
    // pinned overlay back on.
    v.state->showInfoOverlay = false;
    show();
    EXPECT_TRUE(v.state->showInfoOverlay.get());
    EXPECT_TRUE(v.probe().find("infoOverlay"));
}

TEST_F(ScreenFixture, NeverShowsAnOverlayWithoutSlots) {
    start([](testing::Content& c) {
        c.image("i1", 10);
        c.playlist.infoOverlayAlwaysOn = true;
        c.playlist.infoOverlayData = InfoOverlayData{};
    });
    v.state->showInfoOverlay = true;
    show();
    // Asked for again because appearing refreshes the flag: the request is made once before the
    // screen shows and once after.
    v.state->showInfoOverlay = true;
    v.loop().runUntilIdle();
    EXPECT_FALSE(v.probe().find("infoOverlay")) << "three empty slots show nothing, whatever asks for it";
}

TEST_F(ScreenFixture, SavesTheStateWhenItComesOnScreenAndWhenItLeaves) {
    start();
    auto savesWritten = [&] {
        // Ends the saving first, so that the history is counted with the writes still under way.
        v.state->finishSaving();
        return v.playback.h.savedState.history().size();
    };
    // Taken after the start, so that writes made by starting the engine do not count as the
    // screen's.
    const std::size_t writes = savesWritten();
    show();
    EXPECT_EQ(savesWritten(), writes + 1);
    v.scene->clearRoot();
    v.loop().runUntilIdle();
    EXPECT_EQ(savesWritten(), writes + 2);
}

TEST_F(ScreenFixture, TheLoadingIndicatorOverAFileFollowsTheConnectionStatus) {
    start([](testing::Content& c) {
        c.video("v");
        c.data.mediaById["m-v"].cacheable()->isCached = false;
    });
    show();
    auto video = v.probe().find("video");
    ASSERT_TRUE(video);
    EXPECT_EQ(video->player(), v.state->parentPlayerState.get()->currentPlayer);
    EXPECT_TRUE(v.probe().find("activityIndicator"));

    // Offline and down are told apart: with the file uncached, offline removes the indicator and
    // down brings it back.
    v.connection = ConnectionStatus::offline;
    v.loop().runUntilIdle();
    EXPECT_FALSE(v.probe().find("activityIndicator"));
    v.connection = ConnectionStatus::down;
    v.loop().runUntilIdle();
    EXPECT_TRUE(v.probe().find("activityIndicator"));
}

}  // namespace
}  // namespace tarvello

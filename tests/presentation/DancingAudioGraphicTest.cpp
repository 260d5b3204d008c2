/*
 * Tests the animated graphic shown for audio and the surface that lays it over a player. A shared
 * fixture starts the engine on one image and supplies the environment; the tests then show a view,
 * move the simulated loop or change the theme, and read back frames, rotations, gradient stops and
 * draw order from the scene.
 */
#include <gtest/gtest.h>

#include "ViewHarness.h"
#include "base/Log.h"
#include "engine/AppState.h"
#include "presentation/AudioOnlyPlaybackSurface.h"
#include "presentation/DancingAudioGraphic.h"

namespace tarvello {
namespace {

using testing::tilt;
using testing::ViewHarness;

struct GraphicFixture : ::testing::Test {
    ViewHarness v;

    // The views need a started harness for their environment and state; the image content itself
    // is not examined.
    void SetUp() override {
        testing::Content content;
        content.image("i1", 10);
        v.start(content);
    }
};

TEST_F(GraphicFixture, SwingsFromTenDegreesOneWayToTenTheOtherEveryFiveSecondsFromItsAppearance) {
    for (double delay : {1.5, 3.0}) {
        v.loop().advance(delay);
        // Read before the view is shown, so the sampled times count from its appearance.
        const double shown = v.now();
        v.show(std::make_unique<DancingAudioGraphic>(*v.env));

        auto pages = v.node("pages");
        // On the 1920 by 1080 screen, (1920 - 240) / 2 gives 840 and (1080 - 200) / 2 gives 440.
        EXPECT_EQ(pages.frame, (Rect{840, 440, 240, 200})) << "the picture at its own size, centred";
        struct Reading {
            double after;
            double tilt;
        } readings[] = {{0, -10}, {2.5, 0}, {5, 10}, {7.5, 0}, {10, -10}, {12.5, 0}, {15, 10}};
        // A full swing there and back takes ten seconds, so 10 s reads like 0 s and 15 s like 5 s.
        for (const auto& reading : readings)
            EXPECT_NEAR(tilt(pages.rotation(shown + reading.after)), reading.tilt, 1e-6) << reading.after;
        EXPECT_LT(tilt(pages.rotation(shown + 1)), -5) << "eased: slow away from the ends";
        // Shown again later, a new graphic starts from its resting tilt.
        v.scene->clearRoot();
        v.loop().runUntilIdle();
    }
}

TEST_F(GraphicFixture, FillsAGradientFromTheThemeWithNamedFallbacks) {
    const Color teal{0, 0x80 / 255.0, 0x80 / 255.0, 1};
    const Color navy{0, 0, 0x80 / 255.0, 1};
    struct Case {
        const char* name;
        Theme theme;
        Color top;
        Color bottom;
    } cases[] = {
        {"empty theme", Theme{}, testing::defaultSecondary, testing::gray7C},
        {"valid primary, invalid secondary", Theme{.primaryButton = "#008080", .secondaryButton = "nope"},
         teal, testing::gray7C},
        {"both from the theme", Theme{.primaryButton = "#008080", .secondaryButton = "#000080"}, teal, navy},
    };
    v.show(std::make_unique<DancingAudioGraphic>(*v.env));
    // The view is shown once before the loop, so each case also proves that a theme change reaches
    // a graphic already on screen. The primary button colour fills the top stop and the secondary
    // the bottom, each with its own fallback.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        v.state->theme = c.theme;
        v.loop().runUntilIdle();
        const auto& gradient = *v.node("gradient").as<LinearGradientNode>();
        EXPECT_EQ(gradient.rect, Rect::ofSize(ViewHarness::screen));
        EXPECT_EQ(gradient.start, (Point{960, 0})) << "from the top edge";
        EXPECT_EQ(gradient.end, (Point{960, 1080})) << "to the bottom edge";
        ASSERT_EQ(gradient.stops.size(), 2u);
        EXPECT_EQ(gradient.stops[0].color, c.top);
        EXPECT_EQ(gradient.stops[1].color, c.bottom);
    }
}

TEST_F(GraphicFixture, AudioOnlySurfaceKeepsThePlayerUnderTheGraphicAndAMissingPictureLeavesTheGradient) {
    // Removed before the graphic is built, so the picture cannot be found when it is drawn.
    v.resources.images.erase("audio-pages");
    auto player = v.playback.backend->makePlayer();
    auto surface = std::make_unique<AudioOnlyPlaybackSurface>(*v.env);
    surface->setPlayer(player);
    // Capturing starts before the view is shown, so the layer lines printed on showing are
    // counted.
    ConsoleCapture console;
    v.show(std::move(surface));

    EXPECT_EQ(v.probe().at("root/player/video")->player(), player);
    EXPECT_EQ(v.node("player").frame, Rect::ofSize(ViewHarness::screen));
    // Its player view prints the layer lines like every video view's.
    auto count = [&](std::string_view text) {
        const auto lines = console.lines();
        return std::count_if(lines.begin(), lines.end(),
                             [&](const std::string& line) { return line.find(text) != std::string::npos; });
    };
    EXPECT_EQ(count("] layer created layer="), 1);
    EXPECT_EQ(count("] layer assigned layer="), 1);
    // Keys are compared in drawing order: the player comes first and so lies underneath.
    EXPECT_EQ(v.drawnKeys(), (std::vector<std::string>{"player", "audioGraphic"}))
        << "the graphic over the player";
    EXPECT_TRUE(v.probe().has("root/audioGraphic/gradient"));
    EXPECT_FALSE(v.probe().find("pages"));
}

}  // namespace
}  // namespace tarvello

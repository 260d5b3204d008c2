/*
 * Checks how the output stage is turned, scaled and centred in a window, and when the output view
 * draws the presentation over its black backdrop. The first test is plain geometry and needs no
 * harness. The other two share a fixture whose start() fills the state, builds the view on the
 * harness's scene and runs the loop until idle; it has to come first, as the view pointer is null
 * until then. After that a test changes the application state and runs the loop again before it
 * looks at the drawn nodes.
 */
#include <gtest/gtest.h>

#include "../presentation/ViewHarness.h"
#include "engine/AppState.h"
#include "presentation/ThemeColors.h"
#include "presentation/scene/OutputStage.h"
#include "shell/MacOutputView.h"

namespace tarvello {
namespace {

using testing::ViewHarness;

struct StageCase {
    const char* name;
    ScreenOrientation orientation;
    Size window;
    double scale;
    double degrees;
    // Where the stage's top-left and bottom-right corners land in the window.
    Point topLeft;
    Point bottomRight;
};

TEST(OutputStageTest, TurnsScalesToFitAndCentresTheStage) {
    // The expected scale is the smaller of the two that fit the window's width and height. In the
    // 1000 by 1000 window it is 1000 / 1920, which makes the stage 562.5 high and splits the
    // remaining 437.5 into two bands of 218.75. With a quarter turn the sides swap first: a 1080
    // by 1920 stage covers 1920 by 1080, so a window 3000 wide leaves 540 at each side and the
    // corners land at x 2460 and 540.
    const StageCase cases[] = {
        {"starting window: half size, fills it",
         ScreenOrientation::normal,
         {960, 540},
         0.5,
         0,
         {0, 0},
         {960, 540}},
        {"square window: bands above and below",
         ScreenOrientation::normal,
         {1000, 1000},
         1000.0 / 1920,
         0,
         {0, 218.75},
         {1000, 781.25}},
        {"tall window: fits the width",
         ScreenOrientation::normal,
         {1080, 1920},
         0.5625,
         0,
         {0, 656.25},
         {1080, 1263.75}},
        // A quarter turn counter-clockwise puts the stage's top-left at the bottom-left of the screen.
        {"left on a landscape screen: fills it",
         ScreenOrientation::left,
         {1920, 1080},
         1,
         -90,
         {0, 1080},
         {1920, 0}},
        {"right on a landscape screen: fills it",
         ScreenOrientation::right,
         {1920, 1080},
         1,
         90,
         {1920, 0},
         {0, 1080}},
        {"right in a wide window: bands at the sides",
         ScreenOrientation::right,
         {3000, 1080},
         1,
         90,
         {2460, 0},
         {540, 1080}},
        {"no size yet: nothing drawn", ScreenOrientation::left, {0, 0}, 0, -90, {0, 0}, {0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const StageTransform t = stageTransform(c.orientation, c.window.width, c.window.height);
        EXPECT_EQ(t.stage, stageSize(c.orientation));
        EXPECT_DOUBLE_EQ(t.scale, c.scale);
        EXPECT_DOUBLE_EQ(t.rotationDegrees, c.degrees);
        // Two opposite corners pin down scale, turn and centring together; a quarter turn in the
        // wrong direction would swap them. The tolerance absorbs rounding from factors such as
        // 1000 / 1920.
        const Point topLeft = stageToWindow(t, {0, 0});
        const Point bottomRight = stageToWindow(t, {t.stage.width, t.stage.height});
        EXPECT_NEAR(topLeft.x, c.topLeft.x, 1e-9);
        EXPECT_NEAR(topLeft.y, c.topLeft.y, 1e-9);
        EXPECT_NEAR(bottomRight.x, c.bottomRight.x, 1e-9);
        EXPECT_NEAR(bottomRight.y, c.bottomRight.y, 1e-9);
    }
    EXPECT_EQ(stageSize(ScreenOrientation::normal), (Size{1920, 1080}));
    EXPECT_EQ(stageSize(ScreenOrientation::left), (Size{1080, 1920}));
}

struct OutputViewFixture : ::testing::Test {
    ViewHarness v;
    // Declared after the harness so that it is destroyed first, while the scene and environment it
    // was built from still exist.
    std::unique_ptr<MacOutputView> view;

    // A paired screen with its presentation running on the media player card.
    void start() {
        testing::Content content;
        content.image("i1", 10);
        v.start(content);
        v.state->activated = true;
        v.state->cardStack = CardStack{Card::home, Card::playlist, Card::mediaPlayer};
        view = std::make_unique<MacOutputView>(*v.scene, *v.env);
        v.loop().runUntilIdle();
    }
    bool showsPresentation() const { return v.probe().find("mediaPlayer").has_value(); }
};

TEST_F(OutputViewFixture, ShowsThePresentationOnlyWhilePairedAndTheMediaPlayerIsOnTop) {
    start();
    // Comparing vectors checks the order as well as the content: the backdrop comes first, then
    // the presentation.
    EXPECT_EQ(v.drawnKeys(), (std::vector<std::string>{"black", "mediaPlayer"}));
    EXPECT_EQ(v.node("black").as<ColorNode>()->color, black);

    struct Case {
        const char* name;
        std::function<void(AppState&)> change;
        bool visible;
    };
    const Case cases[] = {
        {"home on top", [](AppState& s) { s.cardStack = CardStack{Card::home}; }, false},
        {"playlist on top",
         [](AppState& s) {
             s.cardStack = CardStack{Card::home, Card::playlist};
         },
         false},
        {"no card", [](AppState& s) { s.cardStack = CardStack{}; }, false},
        {"not activated", [](AppState& s) { s.activated = false; }, false},
        {"pairing code present",
         [](AppState& s) { s.screen.mutate([](Screen& screen) { screen.activationCode = "ABC123"; }); },
         false},
        {"media player on top", [](AppState&) {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each round goes back to the visible state first, so that a case departs from it in one
        // respect and nothing carries over from the case before.
        v.state->activated = true;
        v.state->screen.mutate([](Screen& screen) { screen.activationCode.reset(); });
        v.state->cardStack = CardStack{Card::home, Card::playlist, Card::mediaPlayer};
        c.change(*v.state);
        // The predicate reads the state directly and is right at once; the drawn scene is compared
        // only after the loop has run.
        EXPECT_EQ(presentationVisible(*v.state), c.visible);
        v.loop().runUntilIdle();
        EXPECT_EQ(showsPresentation(), c.visible) << v.probe().dump(v.now());
        EXPECT_TRUE(v.probe().find("black"));
    }
}

TEST_F(OutputViewFixture, AnOrientationChangeResizesTheStageOnTheNextTurn) {
    start();
    std::vector<ScreenOrientation> announced;
    // The callback writes to the list by reference, so the list is declared first and outlives the
    // subscription.
    auto subscription = view->orientationChanged().subscribe([&](ScreenOrientation o) {
        announced.push_back(o);
        EXPECT_EQ(v.scene->size(), (Size{1080, 1920})) << "the stage is resized before the backend hears";
    });
    v.state->screen.mutate([](Screen& screen) { screen.orientation = ScreenOrientation::right; });
    EXPECT_TRUE(announced.empty()) << "not inside the state's change";
    v.loop().runUntilIdle();
    EXPECT_EQ(announced, std::vector<ScreenOrientation>{ScreenOrientation::right});
    EXPECT_EQ(view->orientation(), ScreenOrientation::right);
    EXPECT_EQ(v.node("black").frame, (Rect{0, 0, 1080, 1920}));
    EXPECT_TRUE(showsPresentation());

    // Another change of the screen record leaves the stage alone.
    v.state->screen.mutate([](Screen& screen) { screen.name = "Lobby"; });
    v.loop().runUntilIdle();
    EXPECT_EQ(announced.size(), 1u);
}

}  // namespace
}  // namespace tarvello

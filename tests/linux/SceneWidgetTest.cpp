// The scene widget and the output view in a window under Xvfb.
#include <gtest/gtest.h>

#include "GstTestSupport.h"
#include "StageWindow.h"
#include "TestDisplay.h"
#include "presentation/scene/OutputStage.h"

namespace tarvello {
namespace {

using testing::Picture;
using testing::Pixel;

// The upper half of the stage red, the lower half blue; the whole fades when asked.
class Halves : public Component {
  public:
    void fade(double opacity, std::optional<Animation> animation) {
        // The opacity changes inside the transaction, which ties the given animation to that
        // change.
        withTransaction(animation, [&] { opacity_ = opacity; });
    }
    std::vector<Node> body(BuildContext& ctx) override {
        // The halves are worked out from the current size, so they fill the stage again after it
        // is resized for another orientation.
        const Size size = ctx.size();
        GroupNode group{.frame = ctx.bounds()};
        group.opacity = opacity_;
        group.children.push_back(Node{"top", ColorNode{{0, 0, size.width, size.height / 2}, {1, 0, 0, 1}}});
        group.children.push_back(
            Node{"bottom", ColorNode{{0, size.height / 2, size.width, size.height / 2}, {0, 0, 1, 1}}});
        return {Node{"halves", std::move(group)}};
    }

  private:
    double opacity_ = 1;
};

// The scene, the loop and the text measurer come from GtkSceneParts; the window is built on them
// and is taken down first, in TearDown.
struct SceneWidgetTest : ::testing::Test, testing::GtkSceneParts {
    Halves* halves = nullptr;
    std::unique_ptr<testing::StageWindow> stage;
    GtkWidget* output = nullptr;

    void SetUp() override {
        ASSERT_EQ(testing::TestDisplay::start(), "");
        auto root = std::make_unique<Halves>();
        // The scene takes ownership on the next line, so the plain pointer for calling fade() is
        // taken before the move.
        halves = root.get();
        scene.setRoot("root", std::move(root));
        stage = std::make_unique<testing::StageWindow>(scene, loop, text);
        output = stage->output();
        // Tests start from a window that has painted, so a first paint is not mistaken for one
        // they caused.
        ASSERT_TRUE(stage->waitForPaints());
    }
    void TearDown() override { stage.reset(); }

    void waitForPaint() { ASSERT_TRUE(stage->waitForPaints()); }
    Picture screenshot() { return testing::screenshotOf(output); }
};

TEST_F(SceneWidgetTest, TheOutputViewTurnsTheStageAtOnce) {
    const Pixel red{255, 0, 0};
    const Pixel blue{0, 0, 255};
    struct Case {
        ScreenOrientation orientation;
        // The middles of the window's quarters: top left, top right, bottom left, bottom right.
        Pixel quarters[4];
    } cases[] = {
        {ScreenOrientation::normal, {red, red, blue, blue}},
        // Turned clockwise the stage's top is at the right; a portrait stage fills the window too.
        {ScreenOrientation::right, {blue, red, blue, red}},
        {ScreenOrientation::left, {red, blue, red, blue}},
        {ScreenOrientation::normal, {red, red, blue, blue}},
    };
    // The centres of the quarters of a 960 x 540 window: a quarter and three quarters of each
    // side.
    const int samples[4][2] = {{240, 135}, {720, 135}, {240, 405}, {720, 405}};
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.orientation));
        // The stage's size and the view's turn belong together, so both are set before waiting for
        // a paint.
        scene.setSize(stageSize(c.orientation));
        setOutputViewOrientation(output, c.orientation);
        waitForPaint();
        auto picture = screenshot();
        // The sample points hold only for a picture of this width.
        ASSERT_EQ(picture.width(), 960);
        for (int i = 0; i < 4; ++i) {
            const Pixel drawn = picture.at(samples[i][0], samples[i][1]);
            EXPECT_TRUE(near(drawn, c.quarters[i])) << "quarter " << i << ": " << describe(drawn);
        }
    }
}

TEST_F(SceneWidgetTest, PaintsOnEveryFrameOnlyWhileSomethingAnimates) {
    halves->fade(0.2, Animation::linear(1.0));
    // The fade may begin only at a later frame, so the count is taken once the scene reports it
    // running.
    ASSERT_TRUE(loop.runUntil([&] { return scene.isAnimating(loop.uptime()); }, 10));
    const auto atStart = stage->paints().count();
    ASSERT_TRUE(loop.runUntil([&] { return !scene.isAnimating(loop.uptime()); }, 30));
    // Leaves time for the paint that shows the final value, which may come just after the
    // animation ends.
    loop.runFor(0.3);
    const auto afterwards = stage->paints().count();
    EXPECT_GE(afterwards - atStart, 5u) << "frames of the fade were painted";

    // Once it is over, nothing else draws.
    loop.runFor(0.5);
    // The count must stand still over half a second, so a widget that kept asking for frames would
    // fail here.
    EXPECT_EQ(stage->paints().count(), afterwards);
    auto picture = screenshot();
    // The upper half is red at opacity 0.2 over black: 255 x 0.2 = 51.
    EXPECT_TRUE(near(picture.at(480, 100), Pixel{51, 0, 0})) << describe(picture.at(480, 100));
}

}  // namespace
}  // namespace tarvello

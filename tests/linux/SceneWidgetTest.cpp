// The scene widget and the output view in a window under Xvfb.
#include <gtest/gtest.h>

#include "GstTestSupport.h"
#include "TestDisplay.h"
#include "platform/linux/GdkImageSource.h"
#include "platform/linux/OutputViewWidget.h"
#include "platform/linux/SceneWidget.h"
#include "platform/sim/SimResources.h"
#include "presentation/scene/OutputStage.h"

namespace tarvello {
namespace {

using testing::Picture;
using testing::Pixel;

// The upper half of the stage red, the lower half blue; the whole fades when asked.
class Halves : public Component {
  public:
    void fade(double opacity, std::optional<Animation> animation) {
        withTransaction(animation, [&] { opacity_ = opacity; });
    }
    std::vector<Node> body(BuildContext& ctx) override {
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

struct SceneWidgetTest : ::testing::Test {
    testing::LocalGlibLoop loop;
    PangoTextMeasurer text;
    std::unique_ptr<ImageSource> images = makeGdkImageSource();
    SimResources resources;
    Scene scene{SceneServices{loop, text, *images, resources}, {1920, 1080}};
    Halves* halves = nullptr;
    GtkWidget* window = nullptr;
    GtkWidget* output = nullptr;
    std::unique_ptr<testing::PaintCounter> paints;

    void SetUp() override {
        ASSERT_EQ(testing::TestDisplay::start(), "");
        auto root = std::make_unique<Halves>();
        halves = root.get();
        scene.setRoot("root", std::move(root));
        window = gtk_window_new();
        gtk_window_set_default_size(GTK_WINDOW(window), 960, 540);
        output = makeOutputViewWidget(makeSceneWidget(scene, loop, text), ScreenOrientation::normal);
        gtk_window_set_child(GTK_WINDOW(window), output);
        gtk_window_present(GTK_WINDOW(window));
        paints = std::make_unique<testing::PaintCounter>(window);
        ASSERT_TRUE(paints->valid());
        ASSERT_TRUE(loop.runUntil([&] { return paints->count() > 0; }, 30));
    }
    void TearDown() override {
        paints.reset();
        if (window)
            gtk_window_destroy(GTK_WINDOW(window));
        loop.runFor(0.1);
    }

    void waitForPaint() {
        const auto painted = paints->count();
        ASSERT_TRUE(loop.runUntil([&] { return paints->count() > painted; }, 30));
    }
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
    const int samples[4][2] = {{240, 135}, {720, 135}, {240, 405}, {720, 405}};
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.orientation));
        scene.setSize(stageSize(c.orientation));
        setOutputViewOrientation(output, c.orientation);
        waitForPaint();
        auto picture = screenshot();
        ASSERT_EQ(picture.width(), 960);
        for (int i = 0; i < 4; ++i) {
            const Pixel drawn = picture.at(samples[i][0], samples[i][1]);
            EXPECT_TRUE(near(drawn, c.quarters[i])) << "quarter " << i << ": " << describe(drawn);
        }
    }
}

TEST_F(SceneWidgetTest, PaintsOnEveryFrameOnlyWhileSomethingAnimates) {
    halves->fade(0.2, Animation::linear(1.0));
    ASSERT_TRUE(loop.runUntil([&] { return scene.isAnimating(loop.uptime()); }, 10));
    const auto atStart = paints->count();
    ASSERT_TRUE(loop.runUntil([&] { return !scene.isAnimating(loop.uptime()); }, 30));
    loop.runFor(0.3);
    const auto afterwards = paints->count();
    EXPECT_GE(afterwards - atStart, 5u) << "frames of the fade were painted";

    // Once it is over, nothing else draws.
    loop.runFor(0.5);
    EXPECT_EQ(paints->count(), afterwards);
    auto picture = screenshot();
    EXPECT_TRUE(near(picture.at(480, 100), Pixel{51, 0, 0})) << describe(picture.at(480, 100));
}

}  // namespace
}  // namespace tarvello

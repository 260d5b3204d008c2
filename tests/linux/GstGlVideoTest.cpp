// Video frames as GL textures shared with GTK, under Xvfb (Mesa's software GL, which the tests ask the
// players to use): drawn like the frames converted in memory, handed back to the decoder when GTK lets
// them go, and converted in memory instead when the GL elements are missing or fail.
#include <gst/video/video.h>
#include <gtest/gtest.h>

#include <set>
#include <tuple>

#include "GstLeakTracer.h"
#include "GstTestSupport.h"
#include "StageWindow.h"
#include "TestDisplay.h"
#include "base/Log.h"
#include "linux/GstGlFrame.h"
#include "linux/GstPlayer.h"
#include "sim/TempFiles.h"

namespace tarvello {
namespace {

using testing::Picture;
using testing::Pixel;

// The players side by side, each in an equal column of the stage.
class Columns : public Component {
  public:
    void show(std::vector<std::shared_ptr<Player>> players) {
        players_ = std::move(players);
        setNeedsUpdate();
    }
    std::vector<Node> body(BuildContext& ctx) override {
        std::vector<Node> nodes;
        const Size size = ctx.size();
        const double width = players_.empty() ? 0 : size.width / static_cast<double>(players_.size());
        for (std::size_t i = 0; i < players_.size(); ++i) {
            nodes.push_back(Node{"video" + std::to_string(i),
                                 VideoNode{.rect = {width * static_cast<double>(i), 0, width, size.height},
                                           .player = players_[i]}});
        }
        return nodes;
    }

  private:
    std::vector<std::shared_ptr<Player>> players_;
};

struct GstGlVideoTest : ::testing::Test, testing::GtkSceneParts {
    TempFiles folder;
    Columns* columns = nullptr;
    std::unique_ptr<testing::StageWindow> stage;
    std::filesystem::path clip;

    void SetUp() override {
        ASSERT_EQ(testing::TestDisplay::start(), "");
        ASSERT_EQ(testing::missingGstParts({"glupload", "glcolorconvert"}), "");
        ASSERT_EQ(testing::missingClipTools(), "");
        // Colour bars: different colours across and down, so a turned or mirrored picture shows.
        clip = folder.root() / "bars.mp4";
        ASSERT_TRUE(testing::makeClip(clip, 60, 320, 180, false, "", "smpte"));
        auto root = std::make_unique<Columns>();
        columns = root.get();
        scene.setRoot("root", std::move(root));
        stage = std::make_unique<testing::StageWindow>(scene, loop, text);
        ASSERT_TRUE(stage->waitForPaints());
    }
    void TearDown() override { stage.reset(); }

    GstPlayerOptions options(GstVideoPath video) const {
        return GstPlayerOptions{.mediaRoot = folder.root(), .audioSink = "fake", .video = video};
    }
    std::shared_ptr<GstPlayer> readyPlayer(GstPlayerFactory& factory) {
        auto player = std::dynamic_pointer_cast<GstPlayer>(
            factory.makePlayer(PlayerItem{"file://" + clip.string(), std::nullopt, false}));
        EXPECT_TRUE(loop.runUntil([&] { return player->hasFirstFrame(); }, 30))
            << playerDiagnosticsText(player.get());
        return player;
    }
};

TEST_F(GstGlVideoTest, GlTexturesAreDrawnLikeFramesConvertedInMemory) {
    GstPlayerFactory glFactory(loop, options(GstVideoPath::glEvenInSoftware));
    GstPlayerFactory memoryFactory(loop, options(GstVideoPath::memory));
    auto gl = readyPlayer(glFactory);
    auto memory = readyPlayer(memoryFactory);
    ASSERT_TRUE(gl->drawsGlTextures()) << "GL on the private display is Mesa's (libgl1-mesa-dri)";
    EXPECT_FALSE(memory->drawsGlTextures());
    const auto shown = gl->latestShownFrame();
    ASSERT_TRUE(shown && shown->texture);
    EXPECT_FALSE(shown->frame.pixels);
    EXPECT_EQ(shown->frame.width, 320);
    EXPECT_EQ(shown->frame.height, 180);

    columns->show({gl, memory});
    ASSERT_TRUE(stage->waitForPaints());
    const Picture picture = testing::screenshotOf(stage->output());
    // Each column is 480 x 540 in the window; its 16:9 frame covers y 135 ... 405. Sampled away from the
    // colour edges, where the two converters' chroma filters differ: the middles of the seven bars across
    // the top and of the four wide strips along the bottom.
    struct Sample {
        double across;
        double down;
    };
    std::vector<Sample> samples;
    for (int bar = 0; bar < 7; ++bar)
        samples.push_back({(bar + 0.5) / 7, 0.3});
    for (const double across : {0.09, 0.27, 0.45, 0.65})
        samples.push_back({across, 0.9});
    std::set<std::tuple<int, int, int>> colours;
    for (const auto& sample : samples) {
        const int x = static_cast<int>(sample.across * 480);
        const int y = static_cast<int>(135 + sample.down * 270);
        const Pixel fromGl = picture.at(x, y);
        const Pixel fromMemory = picture.at(x + 480, y);
        EXPECT_TRUE(testing::near(fromGl, fromMemory, 12))
            << "at " << x << ", " << y << ": GL " << describe(fromGl) << ", memory " << describe(fromMemory);
        colours.emplace(fromMemory.red / 32, fromMemory.green / 32, fromMemory.blue / 32);
    }
    EXPECT_GE(colours.size(), 9u) << "the samples show different colours";
    // The white bar at the top left, the dark blue strip below it: not turned or mirrored.
    EXPECT_TRUE(testing::near(picture.at(34, 216), Pixel{255, 255, 255}, 12))
        << describe(picture.at(34, 216));
    EXPECT_TRUE(testing::near(picture.at(43, 378), Pixel{0, 56, 140}, 12)) << describe(picture.at(43, 378));
}

TEST_F(GstGlVideoTest, TexturesGiveTheirBuffersBackOnceGtkLetsThemGo) {
    ASSERT_EQ(testing::missingGstParts({"leaks"}), "");
    GstPlayerFactory factory(loop, options(GstVideoPath::glEvenInSoftware));
    // GTK's GL is lent once per factory and kept: made before the count starts.
    ASSERT_TRUE(readyPlayer(factory)->drawsGlTextures());
    loop.runFor(0.1);
    testing::GstLeakTracer tracer("GstPipeline,GstSample,GstBuffer,GstGLContext");
    ASSERT_TRUE(tracer.isRunning());

    for (int played = 0; played < 3; ++played) {
        auto player = readyPlayer(factory);
        columns->show({player});
        player->play();
        ASSERT_TRUE(loop.runUntil([&] { return player->currentTime() > 0.5; }, 30));
        ASSERT_TRUE(stage->waitForPaints(3));
        columns->show({});
        ASSERT_TRUE(stage->waitForPaints());
    }
    loop.runFor(0.2);

    // By type: a live sample would print its whole picture.
    std::vector<std::string> live;
    for (const auto& object : tracer.liveObjects())
        live.push_back(object.substr(0, object.find(' ')));
    EXPECT_EQ(live, std::vector<std::string>{});
}

TEST_F(GstGlVideoTest, WithoutTheGlElementsFramesAreConvertedInMemory) {
    for (const char* missing : {"glupload", "glcolorconvert"}) {
        SCOPED_TRACE(missing);
        testing::HiddenGstElement hidden(missing);
        GstPlayerFactory factory(loop, options(GstVideoPath::glEvenInSoftware));
        auto player = readyPlayer(factory);
        EXPECT_FALSE(player->drawsGlTextures());
        const auto frame = player->latestFrame();
        ASSERT_TRUE(frame);
        EXPECT_TRUE(frame->pixels);
    }
}

TEST_F(GstGlVideoTest, ThePathOfMachinesWithAGpuConvertsInMemoryOnSoftwareGl) {
    ConsoleCapture console;
    GstPlayerFactory factory(loop, options(GstVideoPath::glWhenAvailable));
    auto player = readyPlayer(factory);
    EXPECT_FALSE(player->drawsGlTextures());
    EXPECT_TRUE(console.contains("GL renders in software (llvmpipe"))
        << ::testing::PrintToString(console.lines());
}

// GStreamer makes its GL contexts for the API this names; GLES cannot share with GTK's desktop GL.
class GlApiOverride {
  public:
    explicit GlApiOverride(const char* api) { ::setenv("GST_GL_API", api, 1); }
    ~GlApiOverride() { ::unsetenv("GST_GL_API"); }
    GlApiOverride(const GlApiOverride&) = delete;
    GlApiOverride& operator=(const GlApiOverride&) = delete;
};

TEST_F(GstGlVideoTest, AnItemThatFailsOnGlPlaysInMemoryAndGlIsGivenUp) {
    GlApiOverride gles("gles2");
    ConsoleCapture console;
    GstPlayerFactory factory(loop, options(GstVideoPath::glEvenInSoftware));
    auto first = readyPlayer(factory);
    EXPECT_FALSE(first->drawsGlTextures());
    ASSERT_TRUE(first->latestFrame());
    EXPECT_TRUE(first->latestFrame()->pixels);
    EXPECT_TRUE(console.contains("trying again in memory"));
    EXPECT_TRUE(console.contains("video frames: converted in memory from now on"));

    // The next player does not try GL again.
    console.clear();
    auto second = readyPlayer(factory);
    EXPECT_FALSE(second->drawsGlTextures());
    EXPECT_FALSE(console.contains("trying again in memory"));
}

}  // namespace
}  // namespace tarvello

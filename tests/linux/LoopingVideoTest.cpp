// One video looping on its own, on the real engine, player and canvas under Xvfb: every frame painted
// across three loops is recorded with the frame the picture on top showed.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "../engine/SelectionHarness.h"
#include "GstPlayerFixture.h"
#include "StageWindow.h"
#include "base/Log.h"
#include "engine/AppState.h"
#include "presentation/MediaPlayerScreen.h"
#include "presentation/scene/SceneProbe.h"
#include "sim/TempFiles.h"

namespace tarvello {
namespace {

// The player whose video the slot on top of the surface shows; none before the surface is drawn.
std::shared_ptr<GstPlayer> topPlayer(const Scene& scene) {
    auto surface = SceneProbe(scene.tree()).at("root/surface");
    if (!surface)
        return nullptr;
    const GroupNode& group = *surface->node->group();
    std::shared_ptr<GstPlayer> top;
    for (std::size_t index : drawingOrder(group)) {
        const Node& slot = group.children[index];
        if (slot.key == "parentPlayer")
            continue;
        auto video = SceneProbe(slot).find("video");
        top = video ? std::dynamic_pointer_cast<GstPlayer>(video->player()) : nullptr;
    }
    return top;
}

// What one paint of the window showed on top: the player and its latest frame, which the canvas draws
// (none: black).
struct Paint {
    double time = 0;
    std::uint64_t player = 0;
    std::optional<std::uint64_t> frame{};  // the frame's number on its player
};

// Records a sample after every paint of a realized widget's frame clock.
class PaintLog {
  public:
    PaintLog(GtkWidget* widget, std::function<Paint()> sample) : sample_(std::move(sample)) {
        clock_ = gtk_widget_get_frame_clock(widget);
        if (clock_) {
            handler_ = g_signal_connect_swapped(
                clock_, "after-paint",
                G_CALLBACK(+[](PaintLog* self) { self->paints_.push_back(self->sample_()); }), this);
        }
    }
    ~PaintLog() {
        if (clock_ && handler_)
            g_signal_handler_disconnect(clock_, handler_);
    }
    PaintLog(const PaintLog&) = delete;
    PaintLog& operator=(const PaintLog&) = delete;

    const std::vector<Paint>& paints() const { return paints_; }

  private:
    std::function<Paint()> sample_;
    GdkFrameClock* clock_ = nullptr;
    gulong handler_ = 0;
    std::vector<Paint> paints_;
};

// The engine playing one video on its own on the real player, drawn by the real canvas.
struct LoopingVideoTest : ::testing::Test {
    ConsoleCapture console;
    testing::GtkSceneParts parts;
    std::unique_ptr<testing::StageWindow> stage;
    TempFiles files;
    MemorySettings settings;
    std::unique_ptr<MemorySavedStateStore> savedState;
    SimSystemEvents systemEvents;
    testing::FakeServiceLink link{parts.loop};
    std::unique_ptr<GstPlayerFactory> players;
    std::unique_ptr<AppState> state;
    Published<ConnectionStatus> connection{nullptr, ConnectionStatus::connected};
    std::unique_ptr<ViewEnvironment> env;

    // Plays `clip` as the one video of the saved playlist, on screen from the start.
    void play(const std::filesystem::path& clip) {
        // The window first: making it holds the loop up, and the surface must be on screen before the
        // engine prepares the next player, half a second after the selection.
        stage = std::make_unique<testing::StageWindow>(parts.scene, parts.loop, parts.text);
        ASSERT_TRUE(stage->waitForPaints());
        std::filesystem::copy_file(clip, files.cachesDirectory() / "media" / "f-m-v1.mp4");
        testing::Content content;
        content.video("v1");
        savedState = std::make_unique<MemorySavedStateStore>(encodePersistedData(content.saved()).value());
        players = std::make_unique<GstPlayerFactory>(
            parts.loop,
            GstPlayerOptions{.mediaRoot = files.cachesDirectory() / "media", .audioSink = "fake"});
        state = std::make_unique<AppState>(AppStatePorts{
            parts.loop, settings, *savedState, files, systemEvents, link, players.get(), {}, {}});
        env = std::make_unique<ViewEnvironment>(*state, connection, "en_US");
        parts.scene.setRoot("root", std::make_unique<MediaPlayerScreen>(*env));
    }
    void TearDown() override {
        parts.scene.clearRoot();
        stage.reset();
    }
};

TEST_F(LoopingVideoTest, ThreeLoopsPaintNoBlackFrameAndHoldNoFrameOfTheLoopBefore) {
    ASSERT_EQ(testing::TestDisplay::start(), "");
    ASSERT_EQ(testing::missingClipTools(), "");
    constexpr int fps = 10;
    constexpr double frameInterval = 1.0 / fps;
    // Two paints of the frame clock of leeway, for a loaded machine.
    constexpr double paintLeeway = 2.0 / 60;
    const auto clip = gstMediaDir() / "loop-16-frames-10fps.mp4";
    ASSERT_TRUE(testing::makeClip(clip, 16, 320, 180, false, "", "ball", fps));
    ASSERT_NO_FATAL_FAILURE(play(clip));

    PaintLog log(stage->output(), [&] {
        Paint paint{.time = parts.loop.uptime()};
        if (auto player = topPlayer(parts.scene)) {
            paint.player = player->id();
            if (auto shown = player->latestShownFrame())
                paint.frame = shown->frame.sequence;
        }
        return paint;
    });
    ASSERT_TRUE(parts.loop.runUntil([&] { return state->hardCutVersion.get() >= 3; }, 20))
        << "three loops, each ending in a hard cut";
    parts.loop.runFor(0.3);

    const auto& paints = log.paints();
    auto firstFramed = std::find_if(paints.begin(), paints.end(), [](const Paint& p) { return p.frame; });
    ASSERT_NE(firstFramed, paints.end()) << "no frame was painted";
    const auto black = std::count_if(firstFramed, paints.end(), [](const Paint& p) { return !p.frame; });
    EXPECT_EQ(black, 0) << "black paints among " << paints.size();

    // Where the player on top changes, the last frame of the loop before stays until the first frame of
    // the new loop: its own frame interval, and no second one.
    int loops = 0;
    for (auto paint = firstFramed + 1; paint != paints.end(); ++paint) {
        if (paint->player == (paint - 1)->player || !paint->frame)
            continue;
        ++loops;
        auto firstShown = std::make_reverse_iterator(paint);
        while (firstShown + 1 != paints.rend() && (firstShown + 1)->player == (paint - 1)->player &&
               (firstShown + 1)->frame == (paint - 1)->frame)
            ++firstShown;
        EXPECT_LE(paint->time - firstShown->time, 2 * frameInterval + paintLeeway)
            << "the last frame of loop " << loops << " was held until the next loop";
    }
    EXPECT_EQ(loops, 3);
}

}  // namespace
}  // namespace tarvello

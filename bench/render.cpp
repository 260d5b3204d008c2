// Drawing the scene with the GTK backend on a private X server (Xvfb; GL there is Mesa's software
// renderer, so figures are those of a machine without a GPU). By default players take the video path the
// program itself takes on this machine (GL textures shared with GTK on a GPU, frames converted in memory on
// software GL); "gl" forces GL textures even on software GL, "memory" forces frames in memory. Prints, in
// one run:
// - frames painted per second during a 2 s dissolve of two playing 1080p30 videos in a 1920 x 1080 window,
//   against the frame clock's rate, and the frames it skipped; again with the information overlay's widest
//   glass capsule (frosted glass over the videos) on top;
// - the CPU of showing one 1080p30 video in the window against gst-launch-1.0 playbin with a native video
//   sink (ximagesink) on the same file and the same X server, each with the X server's own CPU added (it
//   presents both), over the same three seconds of the play phase, with the video frames painted in the
//   window against those decoded; and of the player alone against a plain appsink pipeline that takes the
//   decoder's own format (the player alone also with frames converted in memory, for comparison);
// - the cadence at 20 prepared hard cuts where frames are painted: the time from the last paint of A to the
//   first paint of B against one video frame interval, and cuts that painted black or repeated A's frame.
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <vector>

#include "linux/ChildProcess.h"
#include "linux/GdkImageSource.h"
#include "linux/GstPlayer.h"
#include "linux/GstTestSupport.h"
#include "linux/OutputViewWidget.h"
#include "linux/SceneWidget.h"
#include "linux/TestDisplay.h"
#include "sim/SimResources.h"

using namespace tarvello;
namespace fs = std::filesystem;

namespace {

double cpuSelf() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// CPU seconds a process has used so far (from /proc).
double cpuOf(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), {});
    auto close = text.rfind(')');
    if (close == std::string::npos)
        return 0;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    double utime = 0, stime = 0;
    for (int index = 3; fields >> field; ++index) {
        if (index == 14)
            utime = std::stod(field);
        if (index == 15) {
            stime = std::stod(field);
            break;
        }
    }
    return (utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Two video slots, one shown; a switch dissolves or cuts. Over them, when asked, the widest glass capsule of
// the information overlay: the videos blurred behind it under a dark tint.
class TwoSlots : public Component {
  public:
    TwoSlots(std::shared_ptr<Player> a, std::shared_ptr<Player> b) : a_(std::move(a)), b_(std::move(b)) {}

    void switchTo(bool showB, std::optional<Animation> animation) {
        withTransaction(animation, [&] { showB_ = showB; });
        setNeedsUpdate();
    }
    void showGlass(bool shown) {
        glass_ = shown;
        setNeedsUpdate();
    }
    void setPlayers(std::shared_ptr<Player> a, std::shared_ptr<Player> b) {
        a_ = std::move(a);
        b_ = std::move(b);
        showB_ = false;
        setNeedsUpdate();
    }

    std::vector<Node> body(BuildContext& ctx) override {
        auto slot = [&](const char* key, const std::shared_ptr<Player>& player, bool shown) {
            GroupNode group{.frame = ctx.bounds()};
            group.opacity = shown ? 1.0 : 0.0;
            group.children.push_back(Node{"video", VideoNode{.rect = ctx.bounds(), .player = player}});
            return Node{key, std::move(group)};
        };
        std::vector<Node> nodes{slot("a", a_, !showB_), slot("b", b_, showB_)};
        if (glass_) {
            GroupNode capsule{.frame = {80, 60, 1760, 75}, .clip = {ClipShape::capsule}};
            capsule.children.push_back(Node{"material", BackdropBlurNode{{0, 0, 1760, 75}, 20}});
            capsule.children.push_back(Node{"tint", ColorNode{{0, 0, 1760, 75}, {0, 0, 0, 0.3}}});
            nodes.push_back(Node{"capsule", std::move(capsule)});
        }
        return nodes;
    }

  private:
    std::shared_ptr<Player> a_, b_;
    bool showB_ = false;
    bool glass_ = false;
};

struct Paint {
    double time;  // frame clock, seconds
    bool showsB;
    std::uint64_t sequence;  // of the shown player's latest frame; 0 without one
};

std::shared_ptr<GstPlayer> readyPlayer(GstPlayerFactory& factory, testing::LocalGlibLoop& loop,
                                       const fs::path& file) {
    auto player = std::dynamic_pointer_cast<GstPlayer>(
        factory.makePlayer(PlayerItem{"file://" + file.string(), std::nullopt, false}));
    loop.runUntil([&] { return player->hasFirstFrame(); }, 20);
    return player;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const std::string pathArgument = argc > 1 ? argv[1] : "";
    if (!pathArgument.empty() && pathArgument != "gl" && pathArgument != "memory") {
        std::fprintf(stderr, "usage: %s [gl|memory]\n", argv[0]);
        return 2;
    }
    const GstVideoPath videoPath = pathArgument == "gl"       ? GstVideoPath::glEvenInSoftware
                                   : pathArgument == "memory" ? GstVideoPath::memory
                                                              : GstVideoPath::glWhenAvailable;
    if (const auto& error = testing::TestDisplay::start(); !error.empty()) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    const auto dir = fs::temp_directory_path() / "tarvello-bench-render";
    fs::create_directories(dir);
    std::printf("generating media in %s ...\n", dir.c_str());
    std::fflush(stdout);
    if (!testing::makeClip(dir / "a.mp4", 180, 1920, 1080, false, "", "smpte") ||
        !testing::makeClip(dir / "b.mp4", 180, 1920, 1080, false, "", "ball")) {
        std::fprintf(stderr, "could not generate the media (gst-launch-1.0 with openh264enc needed)\n");
        return 1;
    }

    testing::LocalGlibLoop loop;
    GstPlayerFactory factory(loop, GstPlayerOptions{dir, "fake", videoPath});
    GstPlayerFactory memoryFactory(loop, GstPlayerOptions{dir, "fake", GstVideoPath::memory});
    PangoTextMeasurer text;
    auto images = makeGdkImageSource(loop);
    SimResources resources;
    Scene scene(SceneServices{loop, text, *images, resources}, {1920, 1080});
    auto a = readyPlayer(factory, loop, dir / "a.mp4");
    auto b = readyPlayer(factory, loop, dir / "b.mp4");
    auto slotsOwned = std::make_unique<TwoSlots>(a, b);
    TwoSlots& slots = *slotsOwned;
    scene.setRoot("root", std::move(slotsOwned));

    GtkWidget* window = gtk_window_new();
    gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
    gtk_window_set_default_size(GTK_WINDOW(window), 1920, 1080);
    gtk_window_set_child(GTK_WINDOW(window),
                         makeOutputViewWidget(makeSceneWidget(scene, loop, text), ScreenOrientation::normal));
    gtk_window_present(GTK_WINDOW(window));
    loop.runFor(1.0);
    GdkFrameClock* clock = gtk_widget_get_frame_clock(window);
    GskRenderer* renderer = gtk_native_get_renderer(GTK_NATIVE(window));
    std::printf("renderer: %s; video frames: %s\n", renderer ? G_OBJECT_TYPE_NAME(renderer) : "none",
                a->drawsGlTextures() ? "GL textures" : "converted in memory");

    std::vector<Paint> paints;
    auto handler = +[](GdkFrameClock* frameClock, gpointer data) {
        auto* context = static_cast<std::pair<std::vector<Paint>*, std::function<Paint(double)>*>*>(data);
        (*context->first).push_back((*context->second)(gdk_frame_clock_get_frame_time(frameClock) / 1e6));
    };
    std::function<Paint(double)> describePaint = [&](double time) {
        // What the committed tree shows, which is what was just painted.
        bool showsB = false;
        for (const Node& node : scene.tree().group()->children) {
            if (node.key == "b" && node.group())
                showsB = node.group()->opacity.value > 0.5;
        }
        auto frame = (showsB ? b : a)->latestFrame();
        return Paint{time, showsB, frame ? frame->sequence : 0};
    };
    std::pair<std::vector<Paint>*, std::function<Paint(double)>*> context{&paints, &describePaint};
    g_signal_connect(clock, "after-paint", G_CALLBACK(handler), &context);

    // --- dissolve of two playing videos, then the same under the glass capsule ---
    for (bool glass : {false, true}) {
        slots.switchTo(false, std::nullopt);
        slots.showGlass(glass);
        a->play();
        b->play();
        loop.runFor(0.5);
        paints.clear();
        slots.switchTo(true, Animation::linear(2));
        loop.runFor(2.0);
        const auto during = paints;
        gint64 refresh = 0;
        gdk_frame_clock_get_refresh_info(clock, gdk_frame_clock_get_frame_time(clock), &refresh, nullptr);
        const double interval = refresh > 0 ? refresh / 1e6 : 1.0 / 60;
        int skipped = 0;
        for (std::size_t i = 1; i < during.size(); ++i)
            skipped += std::max(
                0, static_cast<int>(std::lround((during[i].time - during[i - 1].time) / interval)) - 1);
        const double span = during.size() > 1 ? during.back().time - during.front().time : 0;
        std::printf(
            "dissolve of two 1080p30 videos, 1920x1080%s: %zu frames painted in %.2f s: %.1f frames/s, frame "
            "clock "
            "%.1f Hz, %d frames skipped (goal: the clock's rate, none skipped)\n",
            glass ? " under the glass capsule" : "", during.size(), span,
            span > 0 ? (during.size() - 1) / span : 0.0, 1 / interval, skipped);
        std::fflush(stdout);
        a->pause();
        b->pause();
    }
    slots.showGlass(false);

    // --- CPU: the video in the window, and the player alone, over the same play phase ---
    // The X server presents what both sides show: its CPU counts on both.
    const auto servers = testing::descendantsNamed(getpid(), "Xvfb");
    auto serverCpu = [&] { return servers.empty() ? 0.0 : cpuOf(servers.front()); };
    constexpr double settle = 1.0;
    constexpr double measured = 3.0;
    double windowCpu = 0;
    double windowServerCpu = 0;
    std::size_t windowPaints = 0;
    std::size_t framesPainted = 0;
    std::uint64_t framesDecoded = 0;
    {
        auto shown = readyPlayer(factory, loop, dir / "a.mp4");
        a = shown;  // what the paints record
        slots.setPlayers(shown, b);
        loop.runFor(0.3);
        shown->play();
        loop.runFor(settle);
        paints.clear();
        const auto firstSequence = shown->latestFrame() ? shown->latestFrame()->sequence : 0;
        const double before = cpuSelf();
        const double serverBefore = serverCpu();
        loop.runFor(measured);
        windowCpu = cpuSelf() - before;
        windowServerCpu = serverCpu() - serverBefore;
        framesDecoded = (shown->latestFrame() ? shown->latestFrame()->sequence : 0) - firstSequence;
        windowPaints = paints.size();
        std::set<std::uint64_t> sequences;
        for (const Paint& paint : paints)
            sequences.insert(paint.sequence);
        framesPainted = sequences.size();
        shown->pause();
    }
    gtk_widget_set_visible(window, FALSE);
    slots.setPlayers(nullptr, nullptr);
    loop.runFor(0.3);
    auto playAlone = [&](GstPlayerFactory& from) {
        auto alone = readyPlayer(from, loop, dir / "a.mp4");
        alone->play();
        loop.runFor(settle);
        const double before = cpuSelf();
        loop.runFor(measured);
        const double used = cpuSelf() - before;
        alone->pause();
        return used;
    };
    const double playerCpu = playAlone(factory);
    const double playerMemoryCpu = playAlone(memoryFactory);
    double appsinkCpu = 0;
    {
        GError* error = nullptr;
        const std::string description = "playbin uri=file://" + (dir / "a.mp4").string() +
                                        " video-sink=\"appsink sync=true max-buffers=2 drop=true\"";
        GstElement* pipeline = gst_parse_launch(description.c_str(), &error);
        if (pipeline) {
            gst_element_set_state(pipeline, GST_STATE_PLAYING);
            loop.runFor(settle);
            const double before = cpuSelf();
            loop.runFor(measured);
            appsinkCpu = cpuSelf() - before;
            gst_element_set_state(pipeline, GST_STATE_NULL);
            gst_object_unref(pipeline);
        }
        g_clear_error(&error);
    }
    double launchCpu = 0;
    double launchServerCpu = 0;
    {
        const std::string uri = "uri=file://" + (dir / "a.mp4").string();
        pid_t child = fork();
        if (child == 0) {
            execlp("gst-launch-1.0", "gst-launch-1.0", "-q", "playbin", uri.c_str(), "video-sink=ximagesink",
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        // The process starts, prerolls and plays: the same three seconds after the same settling time in
        // play.
        g_usleep(static_cast<gulong>((settle + 0.5) * 1e6));
        const double before = cpuOf(child);
        const double serverBefore = serverCpu();
        g_usleep(static_cast<gulong>(measured * 1e6));
        launchCpu = cpuOf(child) - before;
        launchServerCpu = serverCpu() - serverBefore;
        kill(child, SIGTERM);
        waitpid(child, nullptr, 0);
    }
    const double windowTotal = windowCpu + windowServerCpu;
    const double launchTotal = launchCpu + launchServerCpu;
    std::printf(
        "cpu over %.0f s of play: video in the window %.2f s (program %.2f + X server %.2f), gst-launch "
        "playbin "
        "with ximagesink %.2f s (%.2f + %.2f) (ratio %.2f, goal <= 4); %zu paints, %zu of the %llu decoded "
        "frames painted (goal: all)\n",
        measured, windowTotal, windowCpu, windowServerCpu, launchTotal, launchCpu, launchServerCpu,
        launchTotal > 0 ? windowTotal / launchTotal : 0.0, windowPaints, framesPainted,
        static_cast<unsigned long long>(framesDecoded));
    std::printf(
        "cpu over %.0f s of play: player alone %.2f s, appsink in the decoder's format %.2f s "
        "(ratio %.2f, goal <= 1.2)\n",
        measured, playerCpu, appsinkCpu, appsinkCpu > 0 ? playerCpu / appsinkCpu : 0.0);
    std::printf("cpu over %.0f s of play: player alone converting in memory %.2f s (ratio %.2f)\n", measured,
                playerMemoryCpu, appsinkCpu > 0 ? playerMemoryCpu / appsinkCpu : 0.0);
    std::fflush(stdout);

    // --- cadence at prepared hard cuts ---
    gtk_widget_set_visible(window, TRUE);
    loop.runFor(0.5);
    std::vector<double> deviations;
    int black = 0;
    int repeated = 0;
    for (int cut = 0; cut < 20; ++cut) {
        auto outgoing = readyPlayer(factory, loop, dir / "a.mp4");
        auto incoming = readyPlayer(factory, loop, dir / "b.mp4");
        bool prerolled = false;
        incoming->preroll(1.0, [&](bool) { prerolled = true; });
        loop.runUntil([&] { return prerolled; }, 5);
        a = outgoing;
        b = incoming;
        slots.setPlayers(outgoing, incoming);
        loop.runFor(0.2);
        bool cutDone = false;
        WorkItem pauseOutgoing;
        auto boundary = outgoing->addBoundaryTimeObserver(1.0, [&] {
            incoming->playImmediately(1.0);
            slots.switchTo(true, std::nullopt);
            pauseOutgoing = loop.postAfter(0.1, [&] { outgoing->pause(); });
            cutDone = true;
        });
        paints.clear();
        outgoing->play();
        loop.runUntil([&] { return cutDone; }, 10);
        // Software GL paints slowly: wait for the first paint of B however long it takes.
        auto firstBPaint = [&] {
            return std::find_if(paints.begin(), paints.end(), [](const Paint& p) { return p.showsB; });
        };
        loop.runUntil([&] { return firstBPaint() != paints.end(); }, 10);
        const auto firstB = firstBPaint();
        if (firstB == paints.end() || firstB == paints.begin())
            continue;
        const Paint& lastA = *(firstB - 1);
        if (firstB->sequence == 0)
            ++black;
        if (firstB - paints.begin() >= 2 && (firstB - 2)->sequence == lastA.sequence)
            ++repeated;
        deviations.push_back(std::abs((firstB->time - lastA.time) - 1.0 / 30) * 1000);
        outgoing->pause();
        incoming->pause();
    }
    std::sort(deviations.begin(), deviations.end());
    std::printf(
        "hard cut cadence over %zu cuts: |B's first paint - A's last paint - 33.3 ms| median %.1f ms, "
        "worst %.1f ms (goal within 4 ms); %d painted black, %d repeated A's frame\n",
        deviations.size(), median(deviations), deviations.empty() ? 0.0 : deviations.back(), black, repeated);
    gtk_window_destroy(GTK_WINDOW(window));
    return 0;
}

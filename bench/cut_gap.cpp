// Hard cut between two prepared 1080p30 players, done the way the engine does it: the next player is
// prerolled; at the early boundary D - min(0.25 D, 1/15 s) of the current one the cut is armed for the
// current one's end (D less its position there), when the next one starts; the outgoing player is paused
// 0.1 s after that. Prints the gap between the last frame of the outgoing video that
// reached its sink before the first of the incoming one and that first frame (one frame interval when the
// cut is exact), beside how many of the outgoing video's frames never reached its sink before the incoming
// one took over (a cut that drops them would otherwise score a shorter gap); the frame rate of two players
// decoding at once; and the CPU of one player against a playbin on the same file, both from the start of
// play to the end of the stream (start-up, preroll and teardown left out on both sides). The cadence these
// frames are painted at is bench_render's.
#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <numeric>
#include <set>
#include <vector>

#include "linux/GstPlayer.h"
#include "linux/GstTestSupport.h"

using namespace tarvello;
namespace fs = std::filesystem;

namespace {

double monotonic() {
    return static_cast<double>(g_get_monotonic_time()) / 1e6;
}

double cpuSeconds(int who) {
    rusage usage{};
    getrusage(who, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

struct Arrival {
    double time;  // monotonic
    double pts;
};

struct FrameTimes {
    std::mutex mutex;
    std::vector<Arrival> rendered;
    void add(double pts, bool wasRendered) {
        if (!wasRendered)
            return;
        std::lock_guard lock(mutex);
        rendered.push_back({monotonic(), pts});
    }
    std::vector<Arrival> take() {
        std::lock_guard lock(mutex);
        return std::exchange(rendered, {});
    }
};

// CPU of a plain playbin on the file with `videoSink`, from PLAYING to the end of the stream, prerolled
// first like the player.
double playbinCpu(const fs::path& file, const std::string& videoSink) {
    const std::string description = "playbin uri=file://" + file.string() + " video-sink=\"" + videoSink +
                                    "\" audio-sink=\"fakesink sync=true\"";
    GError* error = nullptr;
    GstElement* pipeline = gst_parse_launch(description.c_str(), &error);
    g_clear_error(&error);
    if (!pipeline)
        return 0;
    GstBus* bus = gst_element_get_bus(pipeline);
    gst_element_set_state(pipeline, GST_STATE_PAUSED);
    gst_element_get_state(pipeline, nullptr, nullptr, 10 * GST_SECOND);
    const double before = cpuSeconds(RUSAGE_SELF);
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    GstMessage* message = gst_bus_timed_pop_filtered(
        bus, 10 * GST_SECOND, static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    const double used = cpuSeconds(RUSAGE_SELF) - before;
    if (message)
        gst_message_unref(message);
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(bus);
    gst_object_unref(pipeline);
    return used;
}

std::shared_ptr<GstPlayer> makeReady(GstPlayerFactory& factory, testing::LocalGlibLoop& loop,
                                     const fs::path& file, std::optional<double> inPoint = std::nullopt) {
    auto player = std::dynamic_pointer_cast<GstPlayer>(
        factory.makePlayer(PlayerItem{"file://" + file.string(), std::nullopt, true}));
    if (inPoint)
        player->seek(*inPoint);
    loop.runUntil([&] { return player->itemStatus() != PlayerStatus::unknown; }, 10);
    return player;
}

}  // namespace

int main() {
    auto dir = fs::temp_directory_path() / "tarvello-bench-cut";
    fs::create_directories(dir);
    std::printf("generating media in %s ...\n", dir.c_str());
    if (!testing::makeClip(dir / "a.mp4", 90, 1920, 1080, true, "", "smpte") ||
        !testing::makeClip(dir / "b.mp4", 90, 1920, 1080, true, "", "ball")) {
        std::fprintf(stderr, "could not generate the media (gst-launch-1.0 with openh264enc needed)\n");
        return 1;
    }

    testing::LocalGlibLoop loop;
    GstPlayerFactory factory(loop, GstPlayerOptions{dir, "fake"});

    // --- cut gap, 20 cuts ---
    constexpr double inPoint = 2.5;  // the last half second of A
    std::vector<double> gaps;
    std::vector<int> unshown;
    for (int cut = 0; cut < 20; ++cut) {
        FrameTimes framesA, framesB;  // before the players: their streaming threads write here
        auto a = makeReady(factory, loop, dir / "a.mp4", inPoint);
        auto b = makeReady(factory, loop, dir / "b.mp4");
        if (a->itemStatus() != PlayerStatus::readyToPlay || b->itemStatus() != PlayerStatus::readyToPlay) {
            std::fprintf(stderr, "players did not become ready\n");
            return 1;
        }
        bool prerolled = false;
        b->preroll(1.0, [&](bool) { prerolled = true; });
        loop.runUntil([&] { return prerolled; }, 5);

        a->setFrameTap([&](double pts, bool rendered) { framesA.add(pts, rendered); });
        b->setFrameTap([&](double pts, bool rendered) { framesB.add(pts, rendered); });
        double length = a->duration().value_or(3.0);
        double boundary = length - std::min(0.25 * length, 1.0 / 15);
        double cutAt = 0;
        WorkItem cutAtEnd;
        WorkItem pauseOutgoing;
        auto token = a->addBoundaryTimeObserver(boundary, [&] {
            cutAtEnd = loop.postAfter(std::max(0.0, length - a->currentTime()), [&] {
                cutAt = monotonic();
                b->playImmediately(1.0);
                pauseOutgoing = loop.postAfter(0.1, [&] { a->pause(); });
            });
        });
        a->play();
        loop.runUntil([&] { return cutAt > 0; }, 5);
        loop.runFor(0.3);
        auto timesA = framesA.take();
        auto timesB = framesB.take();
        if (cutAt == 0 || timesB.empty()) {
            std::fprintf(stderr, "cut %d did not happen\n", cut);
            continue;
        }
        // A shows until B's first frame: the gap runs from A's last frame before it, and every frame of A
        // from the in-point to its end that had not reached the sink by then was never shown.
        const double firstB = timesB.front().time;
        double lastA = 0;
        std::set<long> shownA;
        for (const Arrival& arrival : timesA) {
            if (arrival.time <= firstB) {
                lastA = arrival.time;
                shownA.insert(std::lround(arrival.pts * 30));
            }
        }
        int missing = 0;
        for (long frame = std::lround(inPoint * 30); frame < std::lround(length * 30); ++frame)
            missing += shownA.count(frame) ? 0 : 1;
        if (lastA > 0) {
            gaps.push_back((firstB - lastA) * 1000);
            unshown.push_back(missing);
        }
    }
    std::sort(gaps.begin(), gaps.end());
    if (!gaps.empty()) {
        const int unshownTotal = std::accumulate(unshown.begin(), unshown.end(), 0);
        const int cutsDropping =
            static_cast<int>(std::count_if(unshown.begin(), unshown.end(), [](int n) { return n > 0; }));
        std::printf(
            "cut gap at the sinks: median %.1f ms, min %.1f ms, max %.1f ms over %zu cuts (goal: one frame "
            "interval, 33.3 ms); A's frames never shown: %d in %d of the cuts (goal: none); the painted "
            "cadence at cuts: bench_render\n",
            gaps[gaps.size() / 2], gaps.front(), gaps.back(), gaps.size(), unshownTotal, cutsDropping);
    }

    // --- two players decoding at once ---
    {
        FrameTimes framesA, framesB;
        auto a = makeReady(factory, loop, dir / "a.mp4");
        auto b = makeReady(factory, loop, dir / "b.mp4");
        a->setFrameTap([&](double pts, bool rendered) { framesA.add(pts, rendered); });
        b->setFrameTap([&](double pts, bool rendered) { framesB.add(pts, rendered); });
        double start = monotonic();
        a->play();
        b->play();
        loop.runFor(2.5);
        double elapsed = monotonic() - start;
        std::printf("two at once: %.1f fps and %.1f fps (source 30 fps)\n", framesA.take().size() / elapsed,
                    framesB.take().size() / elapsed);
    }

    // --- CPU of one player against a playbin on the same file, from play to the end of the stream ---
    double ours = 0;
    {
        auto a = makeReady(factory, loop, dir / "a.mp4");
        bool prerolled = false;
        a->preroll(1.0, [&](bool) { prerolled = true; });
        loop.runUntil([&] { return prerolled; }, 5);
        bool ended = false;
        auto token = a->observeEvents(
            [&](const PlayerEvent& event) { ended = event.kind == PlayerEventKind::playedToEnd; });
        double before = cpuSeconds(RUSAGE_SELF);
        a->play();
        loop.runUntil([&] { return ended; }, 10);
        ours = cpuSeconds(RUSAGE_SELF) - before;
    }
    double converting =
        playbinCpu(dir / "a.mp4", "videoconvert ! video/x-raw,format=BGRx ! fakesink sync=true");
    double plain = playbinCpu(dir / "a.mp4", "fakesink sync=true");
    std::printf(
        "cpu of one 3 s play, play to end: player %.2f s, playbin with the same BGRx conversion %.2f s "
        "(ratio %.2f, goal <= 1.2), playbin without conversion %.2f s (ratio %.2f)\n",
        ours, converting, converting > 0 ? ours / converting : 0.0, plain, plain > 0 ? ours / plain : 0.0);
    return 0;
}

// Hard cut between two prepared 1080p30 players, done the way the engine does it: the next player is
// prerolled, started immediately at the early boundary D - min(0.25 D, 1/15 s) of the current one, and the
// outgoing player is paused 0.1 s later. Prints the gap between the last frame of the outgoing video and
// the first of the incoming one reaching their sinks, the frame rate of two players decoding at once, and
// the CPU time of one player against gst-launch-1.0 playbin on the same file.
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <vector>

#include "linux/GstTestSupport.h"
#include "linux/GstPlayer.h"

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

struct FrameTimes {
    std::mutex mutex;
    std::vector<double> rendered;  // monotonic arrival times
    void add(bool wasRendered) {
        if (!wasRendered)
            return;
        std::lock_guard lock(mutex);
        rendered.push_back(monotonic());
    }
    std::vector<double> take() {
        std::lock_guard lock(mutex);
        return std::exchange(rendered, {});
    }
};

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
    std::vector<double> gaps;
    for (int cut = 0; cut < 20; ++cut) {
        FrameTimes framesA, framesB;  // before the players: their streaming threads write here
        auto a = makeReady(factory, loop, dir / "a.mp4", 2.5);  // the last half second of A
        auto b = makeReady(factory, loop, dir / "b.mp4");
        if (a->itemStatus() != PlayerStatus::readyToPlay || b->itemStatus() != PlayerStatus::readyToPlay) {
            std::fprintf(stderr, "players did not become ready\n");
            return 1;
        }
        bool prerolled = false;
        b->preroll(1.0, [&](bool) { prerolled = true; });
        loop.runUntil([&] { return prerolled; }, 5);

        a->setFrameTap([&](double, bool rendered) { framesA.add(rendered); });
        b->setFrameTap([&](double, bool rendered) { framesB.add(rendered); });
        double length = a->duration().value_or(3.0);
        double boundary = length - std::min(0.25 * length, 1.0 / 15);
        double cutAt = 0;
        WorkItem pauseOutgoing;
        auto token = a->addBoundaryTimeObserver(boundary, [&] {
            cutAt = monotonic();
            b->playImmediately(1.0);
            pauseOutgoing = loop.postAfter(0.1, [&] { a->pause(); });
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
        // The picture switches at the cut: A's last frame is the last one that reached its sink before it.
        double lastA = 0;
        for (double time : timesA) {
            if (time <= cutAt)
                lastA = time;
        }
        if (lastA > 0)
            gaps.push_back((timesB.front() - lastA) * 1000);
    }
    std::sort(gaps.begin(), gaps.end());
    if (!gaps.empty()) {
        std::printf("cut gap: median %.1f ms, min %.1f ms, max %.1f ms over %zu cuts (goal <= 33 ms)\n",
                    gaps[gaps.size() / 2], gaps.front(), gaps.back(), gaps.size());
    }

    // --- two players decoding at once ---
    {
        FrameTimes framesA, framesB;
        auto a = makeReady(factory, loop, dir / "a.mp4");
        auto b = makeReady(factory, loop, dir / "b.mp4");
        a->setFrameTap([&](double, bool rendered) { framesA.add(rendered); });
        b->setFrameTap([&](double, bool rendered) { framesB.add(rendered); });
        double start = monotonic();
        a->play();
        b->play();
        loop.runFor(2.5);
        double elapsed = monotonic() - start;
        std::printf("two at once: %.1f fps and %.1f fps (source 30 fps)\n", framesA.take().size() / elapsed,
                    framesB.take().size() / elapsed);
    }

    // --- CPU of one player against gst-launch-1.0 playbin on the same file ---
    double ours = 0;
    {
        auto a = makeReady(factory, loop, dir / "a.mp4");
        bool ended = false;
        auto token = a->observeEvents(
            [&](const PlayerEvent& event) { ended = event.kind == PlayerEventKind::playedToEnd; });
        double before = cpuSeconds(RUSAGE_SELF);
        a->play();
        loop.runUntil([&] { return ended; }, 10);
        ours = cpuSeconds(RUSAGE_SELF) - before;
    }
    auto launch = [&](const std::string& videoSink) {
        double before = cpuSeconds(RUSAGE_CHILDREN);
        testing::runCommand("gst-launch-1.0 -q playbin uri=file://" + (dir / "a.mp4").string() +
                            " video-sink=\"" + videoSink + "\" audio-sink=\"fakesink sync=true\"");
        return cpuSeconds(RUSAGE_CHILDREN) - before;
    };
    double converting = launch("videoconvert ! video/x-raw,format=BGRx ! fakesink sync=true");
    double plain = launch("fakesink sync=true");
    std::printf(
        "cpu of one 3 s play: player %.2f s, gst-launch playbin with the same BGRx conversion %.2f s "
        "(ratio %.2f, goal <= 1.2), gst-launch playbin without conversion %.2f s (ratio %.2f)\n",
        ours, converting, converting > 0 ? ours / converting : 0.0, plain, plain > 0 ? ours / plain : 0.0);
    return 0;
}

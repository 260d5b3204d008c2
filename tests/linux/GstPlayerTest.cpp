#include "platform/linux/GstPlayer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <thread>

#include "linux/GstTestSupport.h"

namespace tarvello {
namespace {

namespace fs = std::filesystem;
using testing::LocalGlibLoop;

constexpr double kFrame = 1.0 / 30;

fs::path mediaDir() {
    const char* base = std::getenv("TARVELLO_TEST_TMP");
    fs::path dir = fs::path(base ? base : fs::temp_directory_path().string()) / "gst-media";
    fs::create_directories(dir);
    return dir;
}

std::string fileUrl(const fs::path& file) {
    return "file://" + file.string();
}

// Media made once per run (and kept between runs in the test tmp dir).
class GstPlayerTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        auto dir = mediaDir();
        ASSERT_TRUE(testing::makeClip(dir / "clip.mp4", 60, 320, 240, true));
        ASSERT_TRUE(testing::makeClip(dir / "silent.mp4", 60, 320, 240, false));
        if (!fs::exists(dir / "rotated.mp4")) {
            ASSERT_TRUE(testing::makeClip(dir / "upright.mp4", 30, 320, 240, false));
            fs::copy_file(dir / "upright.mp4", dir / "rotated.mp4.part",
                          fs::copy_options::overwrite_existing);
            ASSERT_TRUE(testing::markRotated90(dir / "rotated.mp4.part"));
            fs::rename(dir / "rotated.mp4.part", dir / "rotated.mp4");
        }
        auto write = [&](const char* name, const std::string& text) {
            auto partial = dir / (name + ("." + std::to_string(::getpid())));
            std::ofstream(partial) << text;
            fs::rename(partial, dir / name);
        };
        write("captions.vtt", "WEBVTT\n\n00:00:00.000 --> 00:00:02.000\nCAPTION TEXT HERE\n");
        write("broken.mp4", std::string(4096, 'x'));
        if (!fs::exists(dir / "hls" / "playlist.m3u8")) {
            auto partial = dir / ("hls." + std::to_string(::getpid()));
            fs::create_directories(partial);
            ASSERT_TRUE(testing::runCommand(
                "cd '" + partial.string() +
                "' && gst-launch-1.0 -q -e videotestsrc num-buffers=60 ! video/x-raw,format=I420,width=320,"
                "height=240,framerate=30/1 ! openh264enc gop-size=30 ! h264parse ! mpegtsmux ! hlssink "
                "target-duration=1 playlist-length=0 max-files=0 location=segment%05d.ts "
                "playlist-location=playlist.m3u8"));
            std::error_code ignored;
            fs::rename(partial, dir / "hls", ignored);  // another process may have won
            fs::remove_all(partial, ignored);
        }
    }

    std::shared_ptr<GstPlayer> make(const std::string& url,
                                    std::optional<std::string> captions = std::nullopt,
                                    bool withSound = true) {
        auto player = std::dynamic_pointer_cast<GstPlayer>(
            factory.makePlayer(PlayerItem{url, std::move(captions), withSound}));
        return player;
    }

    bool waitReady(Player& player, double timeout = 10) {
        return loop.runUntil([&] { return player.itemStatus() != PlayerStatus::unknown; }, timeout) &&
               player.itemStatus() == PlayerStatus::readyToPlay;
    }

    LocalGlibLoop loop;
    GstPlayerFactory factory{loop, GstPlayerOptions{mediaDir(), "fake"}};
    fs::path dir = mediaDir();
};

TEST_F(GstPlayerTest, ReadyWithDurationPlaysToEndOnceAndKeepsTheLastFrame) {
    auto player = make(fileUrl(dir / "clip.mp4"));
    std::vector<PlayerStatus> statuses;
    std::vector<PlayerEventKind> events;
    auto statusToken = player->observeItemStatus([&](PlayerStatus status) { statuses.push_back(status); });
    auto eventToken = player->observeEvents([&](const PlayerEvent& event) { events.push_back(event.kind); });
    ASSERT_TRUE(waitReady(*player));
    loop.runFor(0.05);
    EXPECT_EQ(statuses, (std::vector<PlayerStatus>{PlayerStatus::unknown, PlayerStatus::readyToPlay}));
    ASSERT_TRUE(player->duration());
    EXPECT_NEAR(*player->duration(), 2.0, 0.05);
    EXPECT_EQ(player->timeControlStatus(), TimeControlStatus::paused);

    double started = loop.uptime();
    player->play();
    ASSERT_TRUE(loop.runUntil([&] { return !events.empty(); }, 6));
    EXPECT_EQ(events, std::vector<PlayerEventKind>{PlayerEventKind::playedToEnd});
    EXPECT_NEAR(loop.uptime() - started, 2.0, 0.4);
    EXPECT_NEAR(player->currentTime(), 2.0, 0.05);
    EXPECT_EQ(player->timeControlStatus(), TimeControlStatus::paused);
    auto last = player->latestFrame();
    ASSERT_TRUE(last);
    EXPECT_GE(last->pts, 2.0 - 2 * kFrame);

    player->play();  // neither rewinds nor ends again
    loop.runFor(0.5);
    EXPECT_EQ(events.size(), 1u);
    EXPECT_NEAR(player->currentTime(), 2.0, 0.05);
}

TEST_F(GstPlayerTest, SeekBeforeReadyShowsTheInPointFirst) {
    // Declared before the player: its streaming thread writes here until the player is gone.
    std::mutex mutex;
    std::vector<double> frames;
    auto player = make(fileUrl(dir / "silent.mp4"), std::nullopt, false);
    player->setFrameTap([&](double pts, bool) {
        std::lock_guard lock(mutex);
        frames.push_back(pts);
    });
    bool seekFinished = false;
    player->seek(1.0, [&](bool finished) { seekFinished = finished; });
    auto surface = factory.makeVideoSurface();
    surface->setPlayer(player);
    std::optional<double> firstShown;
    auto token = surface->observeReadyForDisplay([&](bool ready) {
        if (ready && !firstShown)
            firstShown = surface->latestFrame()->pts;
    });
    ASSERT_TRUE(loop.runUntil([&] { return firstShown.has_value(); }, 10));
    EXPECT_TRUE(seekFinished);
    EXPECT_NEAR(*firstShown, 1.0, 0.001);
    player->play();
    loop.runFor(0.3);
    std::lock_guard lock(mutex);
    ASSERT_FALSE(frames.empty());
    EXPECT_GE(frames.front(), 1.0 - 0.001);  // frame 0 never reached the surfaces
    EXPECT_GT(frames.back(), 1.1);
}

TEST_F(GstPlayerTest, BoundaryFiresWithinAFrameAndPrerolledPlayerStartsAtOnce) {
    std::atomic<double> firstRendered{-1};
    auto player = make(fileUrl(dir / "clip.mp4"));
    ASSERT_TRUE(waitReady(*player));
    std::optional<bool> prerolled;
    player->preroll(1.0, [&](bool finished) { prerolled = finished; });
    ASSERT_TRUE(loop.runUntil([&] { return prerolled.has_value(); }, 5));
    EXPECT_TRUE(*prerolled);

    player->setFrameTap([&](double, bool rendered) {
        double expected = -1;
        if (rendered)
            firstRendered.compare_exchange_strong(expected, loop.uptime());
    });
    std::vector<std::pair<double, double>> fired;  // media time, loop time
    auto boundary = player->addBoundaryTimeObserver(
        1.0, [&] { fired.emplace_back(player->latestFrame()->pts, loop.uptime()); });
    auto skipped = player->addBoundaryTimeObserver(0.5, [&] { fired.emplace_back(-1, -1); });
    skipped.cancel();
    double started = loop.uptime();
    player->playImmediately(1.0);
    ASSERT_TRUE(loop.runUntil([&] { return !fired.empty(); }, 5));
    EXPECT_LT(firstRendered.load() - started, 0.05);
    ASSERT_EQ(fired.size(), 1u);
    EXPECT_NEAR(fired[0].first, 1.0, kFrame + 0.001);
    EXPECT_NEAR(fired[0].second - started, 1.0, 0.1);
    loop.runFor(1.3);
    EXPECT_EQ(fired.size(), 1u);
}

TEST_F(GstPlayerTest, FailuresAreReportedOnTheItem) {
    struct Case {
        std::string url;
        std::string errorPart;
    };
    fs::path outside = fs::temp_directory_path() / "outside.mp4";
    for (const auto& testCase :
         {Case{fileUrl(dir / "broken.mp4"), ""}, Case{fileUrl(dir / "missing.mp4"), ""},
          Case{fileUrl(dir / ".." / "gst-media" / ".." / "x.mp4"), "outside the media cache"},
          Case{fileUrl(outside), "outside the media cache"},
          Case{"ftp://example.com/a.mp4", "unsupported address scheme: ftp"},
          Case{"/etc/passwd", "unsupported address scheme"}}) {
        auto player = make(testCase.url);
        bool seekFinished = true;
        player->seek(0.5, [&](bool finished) { seekFinished = finished; });
        EXPECT_FALSE(waitReady(*player)) << testCase.url;
        EXPECT_EQ(player->itemStatus(), PlayerStatus::failed) << testCase.url;
        ASSERT_TRUE(player->itemError()) << testCase.url;
        EXPECT_NE(player->itemError()->find(testCase.errorPart), std::string::npos) << *player->itemError();
        loop.runFor(0.02);
        EXPECT_FALSE(seekFinished);
    }
}

TEST_F(GstPlayerTest, CaptionsAreDrawnIntoTheFramesAndRotationIsApplied) {
    auto frameAt = [&](const std::shared_ptr<GstPlayer>& player) {
        player->seek(0.5);
        EXPECT_TRUE(waitReady(*player));
        loop.runUntil([&] { return player->latestFrame().has_value(); }, 5);
        return player->latestFrame();
    };
    struct Changes {
        int bottom = 0;
        int top = 0;
    };
    auto changesBetween = [](const VideoFrame& plain, const VideoFrame& other) {
        Changes changes;
        for (int y = 0; y < plain.height; ++y) {
            for (int x = 0; x < plain.width * 4; ++x) {
                int a = plain.pixels.get()[y * plain.stride + x];
                int b = other.pixels.get()[y * other.stride + x];
                if (std::abs(a - b) > 60)
                    (y > plain.height * 2 / 3 ? changes.bottom : changes.top)++;
            }
        }
        return changes;
    };
    auto plain = frameAt(make(fileUrl(dir / "clip.mp4"), std::nullopt, false));
    auto captionedPlayer = make(fileUrl(dir / "clip.mp4"), (dir / "captions.vtt").string(), false);
    auto captioned = frameAt(captionedPlayer);
    ASSERT_TRUE(plain && captioned);
    ASSERT_EQ(plain->width, captioned->width);
    // On a loaded machine the first prerolled frame can leave before the caption text is parsed; a
    // second seek to the same point shows the caption.
    Changes changes = changesBetween(*plain, *captioned);
    for (int attempt = 0; attempt < 3 && changes.bottom <= 200; ++attempt) {
        std::uint64_t seen = captioned->sequence;
        captionedPlayer->seek(0.5);
        loop.runUntil([&] { return captionedPlayer->latestFrame()->sequence != seen; }, 5);
        captioned = captionedPlayer->latestFrame();
        changes = changesBetween(*plain, *captioned);
    }
    EXPECT_GT(changes.bottom, 200);
    EXPECT_LT(changes.top, 50);

    auto rotated = frameAt(make(fileUrl(dir / "rotated.mp4"), std::nullopt, false));
    ASSERT_TRUE(rotated);
    EXPECT_EQ(rotated->width, 240);
    EXPECT_EQ(rotated->height, 320);

    // Captions outside the media cache are refused with the item.
    auto refused = make(fileUrl(dir / "clip.mp4"), "/etc/hostname");
    EXPECT_FALSE(waitReady(*refused));
}

TEST_F(GstPlayerTest, PlaysHlsOverLoopback) {
    testing::LoopbackFileServer server(dir / "hls");
    auto player = make("http://127.0.0.1:" + std::to_string(server.port()) + "/playlist.m3u8");
    std::vector<PlayerEventKind> events;
    auto token = player->observeEvents([&](const PlayerEvent& event) { events.push_back(event.kind); });
    bool ready = waitReady(*player);
    if (ready) {
        ASSERT_TRUE(player->duration());
        EXPECT_NEAR(*player->duration(), 2.0, 0.2);
        player->play();
        loop.runUntil(
            [&] {
                return std::find(events.begin(), events.end(), PlayerEventKind::playedToEnd) != events.end();
            },
            8);
    }
    ASSERT_TRUE(ready) << player->itemError().value_or("");
    EXPECT_NE(std::find(events.begin(), events.end(), PlayerEventKind::playedToEnd), events.end());
    EXPECT_TRUE(player->latestFrame());
}

TEST_F(GstPlayerTest, ReleasedPlayerDeliversNothing) {
    auto player = make(fileUrl(dir / "clip.mp4"));
    int calls = 0;
    auto token = player->observeEvents([&](const PlayerEvent&) { ++calls; });
    auto boundary = player->addBoundaryTimeObserver(0.1, [&] { ++calls; });
    ASSERT_TRUE(waitReady(*player));
    player->play();
    loop.runFor(0.05);
    player.reset();
    loop.runFor(0.3);
    token.cancel();
    boundary.cancel();
    EXPECT_EQ(calls, 0);
}

}  // namespace
}  // namespace tarvello

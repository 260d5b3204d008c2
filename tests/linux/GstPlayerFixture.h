// The fixture of the GStreamer player tests: generated media in the test tmp dir, a factory on a GLib
// loop, and the helpers every player test uses.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include "linux/GstPlayer.h"
#include "linux/GstTestSupport.h"

namespace tarvello {

inline constexpr double kFrame = 1.0 / 30;
// The frames of slow.mp4: long enough that the main loop sees each one also on a loaded machine.
inline constexpr double kSlowFrame = 0.1;

inline std::filesystem::path gstMediaDir() {
    const char* base = std::getenv("TARVELLO_TEST_TMP");
    auto dir =
        std::filesystem::path(base ? base : std::filesystem::temp_directory_path().string()) / "gst-media";
    std::filesystem::create_directories(dir);
    return dir;
}

inline std::string fileUrlOf(const std::filesystem::path& file) {
    return "file://" + file.string();
}

// Media made once per run (and kept between runs in the test tmp dir).
class GstPlayerTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        namespace fs = std::filesystem;
        ASSERT_EQ(testing::missingClipTools(), "");
        ASSERT_EQ(testing::missingGstParts({"playbin", "appsink", "videoflip", "avdec_h264"}), "");
        auto dir = gstMediaDir();
        ASSERT_TRUE(testing::makeClip(dir / "clip.mp4", 60, 320, 240, true));
        ASSERT_TRUE(testing::makeClip(dir / "silent.mp4", 60, 320, 240, false));
        ASSERT_TRUE(testing::makeClip(dir / "slow.mp4", 25, 320, 240, false, "", "smpte", 10));
        if (!fs::exists(dir / "rotated.mp4")) {
            ASSERT_TRUE(testing::makeClip(dir / "upright.mp4", 30, 320, 240, false));
            // Each test process writes its own copy: a shared partial file could be overwritten with the
            // upright clip between another process's marking and its rename.
            auto partial = dir / ("rotated.mp4." + std::to_string(::getpid()));
            fs::copy_file(dir / "upright.mp4", partial, fs::copy_options::overwrite_existing);
            ASSERT_TRUE(testing::markRotated90(partial));
            fs::rename(partial, dir / "rotated.mp4");
        }
        auto write = [&](const char* name, const std::string& text) {
            auto partial = dir / (name + ("." + std::to_string(::getpid())));
            std::ofstream(partial) << text;
            fs::rename(partial, dir / name);
        };
        write("captions.vtt", "WEBVTT\n\n00:00:00.500 --> 00:00:01.500\nCAPTION TEXT HERE\n");
        write("broken.mp4", std::string(4096, 'x'));
        write("unreadable.vtt", std::string(4096, '\x01'));
        if (!fs::exists(dir / "hls" / "playlist.m3u8")) {
            ASSERT_EQ(testing::missingGstParts({"mpegtsmux", "hlssink"}), "");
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
        return std::dynamic_pointer_cast<GstPlayer>(
            factory.makePlayer(PlayerItem{url, std::move(captions), withSound}));
    }

    bool waitReady(Player& player, double timeout = 10) {
        return loop.runUntil([&] { return player.itemStatus() != PlayerStatus::unknown; }, timeout) &&
               player.itemStatus() == PlayerStatus::readyToPlay;
    }

    testing::LocalGlibLoop loop;
    GstPlayerFactory factory{loop, GstPlayerOptions{gstMediaDir(), "fake"}};
    std::filesystem::path dir = gstMediaDir();
};

}  // namespace tarvello

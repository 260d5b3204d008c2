#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <vector>

#include "base/Log.h"
#include "linux/GstPlayerFixture.h"

namespace tarvello {
namespace {

// The cue of captions.vtt.
constexpr double kCueStart = 0.5;
constexpr double kCueEnd = 1.0;

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rows;  // tightly packed, 4 bytes a pixel
};

Picture pictureOf(const VideoFrame& frame) {
    Picture picture{frame.width, frame.height, {}};
    for (int y = 0; y < frame.height; ++y) {
        const std::uint8_t* row = frame.pixels.get() + static_cast<std::ptrdiff_t>(y) * frame.stride;
        picture.rows.insert(picture.rows.end(), row, row + frame.width * 4);
    }
    return picture;
}

// Bytes that differ clearly, in the bottom third (where captions go) and above it.
struct Changes {
    int bottom = 0;
    int top = 0;
};

Changes changesBetween(const Picture& plain, const Picture& other) {
    Changes changes;
    for (int y = 0; y < plain.height; ++y) {
        for (int x = 0; x < plain.width * 4; ++x) {
            std::size_t at = static_cast<std::size_t>(y) * plain.width * 4 + x;
            if (std::abs(plain.rows[at] - other.rows[at]) > 60)
                (y > plain.height * 2 / 3 ? changes.bottom : changes.top)++;
        }
    }
    return changes;
}

class GstPlayerCaptionsTest : public GstPlayerTest {
  protected:
    static void SetUpTestSuite() {
        GstPlayerTest::SetUpTestSuite();
        ASSERT_EQ(testing::missingGstParts({"subparse", "textoverlay"}), "");
    }

    // The pictures of a whole play by frame number, as the main loop sees them.
    std::map<long, Picture> playThrough(GstPlayer& player) {
        std::map<long, Picture> pictures;
        bool ended = false;
        auto token = player.observeEvents(
            [&](const PlayerEvent& event) { ended = ended || event.kind == PlayerEventKind::playedToEnd; });
        player.play();
        std::uint64_t seen = 0;
        loop.runUntil(
            [&] {
                auto frame = player.latestFrame();
                if (frame && frame->sequence != seen) {
                    seen = frame->sequence;
                    pictures[std::lround(frame->pts / kFrame)] = pictureOf(*frame);
                }
                return ended;
            },
            6);
        return pictures;
    }

    // The first picture of an item that starts at `seconds`.
    std::optional<Picture> pictureAt(GstPlayer& player, double seconds) {
        player.seek(seconds);
        if (!waitReady(player) || !loop.runUntil([&] { return player.latestFrame().has_value(); }, 5))
            return std::nullopt;
        return pictureOf(*player.latestFrame());
    }
};

TEST_F(GstPlayerCaptionsTest, CaptionsAreDrawnOnTheFramesOfTheirCueOnly) {
    auto plain = playThrough(*make(fileUrlOf(dir / "clip.mp4"), std::nullopt, false));
    auto captionedPlayer = make(fileUrlOf(dir / "clip.mp4"), (dir / "captions.vtt").string(), false);
    ASSERT_TRUE(waitReady(*captionedPlayer));
    auto captioned = playThrough(*captionedPlayer);

    int inCue = 0;
    int outsideCue = 0;
    for (const auto& [number, picture] : captioned) {
        auto same = plain.find(number);  // the same media time without captions
        if (same == plain.end())
            continue;
        double time = static_cast<double>(number) * kFrame;
        Changes changes = changesBetween(same->second, picture);
        if (time > kCueStart + kFrame / 2 && time < kCueEnd - kFrame / 2) {
            ++inCue;
            EXPECT_GT(changes.bottom, 200) << "at " << time;
            EXPECT_LT(changes.top, 50) << "at " << time;
        } else if (time < kCueStart - kFrame / 2 || time > kCueEnd + kFrame / 2) {
            ++outsideCue;
            EXPECT_LT(changes.bottom + changes.top, 50) << "at " << time;
        }
    }
    EXPECT_GE(inCue, 5);
    EXPECT_GE(outsideCue, 20);
}

// Captions that cannot be read or drawn do not fail the item: it plays as the plain media, and the
// console says why.
TEST_F(GstPlayerCaptionsTest, CaptionsThatCannotBeShownFallBackToThePlainItem) {
    double inCue = (kCueStart + kCueEnd) / 2;
    auto plain = pictureAt(*make(fileUrlOf(dir / "clip.mp4"), std::nullopt, false), inCue);
    ASSERT_TRUE(plain);
    struct Case {
        const char* name;
        const char* hidden;  // an element taken out of the registry, as if not installed
        std::string captions;
    };
    for (const Case& c : {Case{"renderer missing", "textoverlay", "captions.vtt"},
                          Case{"parser missing", "subparse", "captions.vtt"},
                          Case{"unreadable captions", nullptr, "unreadable.vtt"},
                          Case{"captions file missing", nullptr, "missing.vtt"}}) {
        SCOPED_TRACE(c.name);
        std::optional<testing::HiddenGstElement> hidden;
        if (c.hidden)
            hidden.emplace(c.hidden);
        ConsoleCapture console;
        auto player = make(fileUrlOf(dir / "clip.mp4"), (dir / c.captions).string(), false);
        auto picture = pictureAt(*player, inCue);
        ASSERT_TRUE(picture);
        EXPECT_TRUE(console.contains(player->name() + " warning from "));
        EXPECT_TRUE(console.contains("Error creating player item composition: "));
        ASSERT_TRUE(player->currentItem());
        EXPECT_EQ(player->currentItem()->captionsPath, std::nullopt);
        Changes changes = changesBetween(*plain, *picture);
        EXPECT_LT(changes.bottom + changes.top, 50);
    }
}

}  // namespace
}  // namespace tarvello

/*
 * Checks that captions appear on the right video frames, and that an item whose captions cannot be
 * shown plays without them. Both tests compare pixels: frames of a player with captions are copied
 * into tightly packed pictures and held against the plain clip at the same media time. One test
 * samples a whole play and the other seeks to a single frame inside the cue. Small differences are
 * tolerated by a threshold for each byte and by limits on the number of changed bytes.
 */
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
constexpr double kCueEnd = 1.5;

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rows;  // tightly packed, 4 bytes a pixel
};

// Copies the pixels, so the picture stays valid when the player moves on to other frames. Going
// row by row leaves out any padding between width * 4 and the stride, so two pictures can be
// compared index by index.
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

// Both pictures must have the same size, as the indexes come from plain alone. It counts bytes,
// not pixels, so one changed pixel can add up to 4. With a height of 240, rows 161 to 239 count as
// the bottom.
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
        // This function hides the base class's one, so the shared media would not be made without
        // the explicit call.
        GstPlayerTest::SetUpTestSuite();
        ASSERT_EQ(testing::missingGstParts({"subparse", "textoverlay"}), "");
    }

    // The pictures of a whole play by frame number, as the main loop sees them.
    std::map<long, Picture> playThrough(GstPlayer& player) {
        // The condition given to runUntil doubles as the sampler: whenever it is evaluated it
        // copies the latest frame if its sequence number is new. Frames that the loop does not get
        // to see are absent from the map, so callers can only expect a minimum number of them.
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
                    // Rounding absorbs small errors in the timestamps: 0.2999 / 0.1 still gives
                    // frame 3.
                    pictures[std::lround(frame->pts / kSlowFrame)] = pictureOf(*frame);
                }
                return ended;
            },
            10);
        return pictures;
    }

    // The picture at `seconds` of a paused player, by an exact seek.
    std::optional<Picture> pictureAt(GstPlayer& player, double seconds) {
        // Remembered before the seek, so that a frame already on show at the same time is not
        // taken for the result of this seek.
        std::uint64_t before = player.latestFrame() ? player.latestFrame()->sequence : 0;
        player.seek(seconds);
        bool shown = waitReady(player) && loop.runUntil(
                                              [&] {
                                                  auto frame = player.latestFrame();
                                                  return frame && frame->sequence != before &&
                                                         std::abs(frame->pts - seconds) < 0.001;
                                              },
                                              5);
        // Empty when the item fails, or when no new frame within 1 ms of the requested time
        // arrives in 5 s.
        return shown ? std::optional<Picture>(pictureOf(*player.latestFrame())) : std::nullopt;
    }
};

TEST_F(GstPlayerCaptionsTest, CaptionsAreDrawnOnTheFramesOfTheirCueOnly) {
    auto captionedPlayer = make(fileUrlOf(dir / "slow.mp4"), (dir / "captions.vtt").string(), false);
    ASSERT_TRUE(waitReady(*captionedPlayer));
    auto captioned = playThrough(*captionedPlayer);
    auto plainPlayer = make(fileUrlOf(dir / "slow.mp4"), std::nullopt, false);

    int inCue = 0;
    int outsideCue = 0;
    for (const auto& [number, picture] : captioned) {
        double time = static_cast<double>(number) * kSlowFrame;
        // Frames within half a frame of either edge of the cue belong to neither group, since
        // rounding could put them on either side. At 0.1 s a frame this skips 5 and 15, leaving 6
        // to 14 inside, and 0 to 4 and 16 to 24 outside.
        bool inside = time > kCueStart + kSlowFrame / 2 && time < kCueEnd - kSlowFrame / 2;
        bool outside = time < kCueStart - kSlowFrame / 2 || time > kCueEnd + kSlowFrame / 2;
        if (!inside && !outside)
            continue;
        auto plain = pictureAt(*plainPlayer, time);  // the same media time without captions
        ASSERT_TRUE(plain) << "at " << time;
        ASSERT_EQ(plain->rows.size(), picture.rows.size());
        Changes changes = changesBetween(*plain, picture);
        if (inside) {
            ++inCue;
            // More than 200 changed bytes means more than 50 changed pixels, while the area above
            // the captions must stay as it was.
            EXPECT_GT(changes.bottom, 200) << "at " << time;
            EXPECT_LT(changes.top, 50) << "at " << time;
        } else {
            ++outsideCue;
            EXPECT_LT(changes.bottom + changes.top, 50) << "at " << time;
        }
    }
    // The minimums allow for frames missed on a busy machine, yet stop the test from passing with
    // next to nothing compared.
    EXPECT_GE(inCue, 6);       // of 9
    EXPECT_GE(outsideCue, 9);  // of 14
}

// Captions that cannot be read or drawn do not fail the item: it plays as the plain media, and the
// console says why.
TEST_F(GstPlayerCaptionsTest, CaptionsThatCannotBeShownFallBackToThePlainItem) {
    double inCue = 8 * kSlowFrame;  // a frame inside the cue
    // The temporary player lives until the end of this statement; the returned picture is a copy
    // and does not depend on it.
    auto plain = pictureAt(*make(fileUrlOf(dir / "slow.mp4"), std::nullopt, false), inCue);
    ASSERT_TRUE(plain);
    struct Case {
        const char* name;
        const char* hidden;  // an element taken out of the registry, as if not installed
        std::string captions;
    };
    // The first two cases pair a good captions file with a hidden element, the last two leave the
    // elements in place and name a file that is unreadable or was never written.
    for (const Case& c : {Case{"renderer missing", "textoverlay", "captions.vtt"},
                          Case{"parser missing", "subparse", "captions.vtt"},
                          Case{"unreadable captions", nullptr, "unreadable.vtt"},
                          Case{"captions file missing", nullptr, "missing.vtt"}}) {
        SCOPED_TRACE(c.name);
        // Filled before make builds the player, and destroyed at the end of each iteration.
        std::optional<testing::HiddenGstElement> hidden;
        if (c.hidden)
            hidden.emplace(c.hidden);
        // Capturing starts before the player exists, so messages logged while it is being made are
        // included.
        ConsoleCapture console;
        auto player = make(fileUrlOf(dir / "slow.mp4"), (dir / c.captions).string(), false);
        auto picture = pictureAt(*player, inCue);
        ASSERT_TRUE(picture);
        EXPECT_TRUE(console.contains(player->name() + " warning from "));
        EXPECT_TRUE(console.contains("Error creating player item composition: "));
        ASSERT_TRUE(player->currentItem());
        // The current item has lost its captions path, which shows that the plain item took the
        // place of the captioned one.
        EXPECT_EQ(player->currentItem()->captionsPath, std::nullopt);
        Changes changes = changesBetween(*plain, *picture);
        // The frame at 0.8 s lies inside the cue, so captions that were drawn after all would
        // exceed this limit.
        EXPECT_LT(changes.bottom + changes.top, 50);
    }
}

}  // namespace
}  // namespace tarvello

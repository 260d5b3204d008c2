#include <gst/audio/audio.h>
#include <gst/video/video.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <vector>

#include "linux/GstLeakTracer.h"
#include "linux/GstPlayerFixture.h"

namespace tarvello {
namespace {

std::size_t threadCount() {
    const std::filesystem::directory_iterator tasks("/proc/self/task");
    return static_cast<std::size_t>(std::distance(begin(tasks), end(tasks)));
}

// The screen plays for months: a played and released player must give back its whole pipeline.
TEST_F(GstPlayerTest, ReleasedPlayersLeaveNothingOfTheirPipelinesAlive) {
    ASSERT_EQ(testing::missingGstParts({"leaks"}), "");
    // The filters name these types: they must be registered before the tracer starts.
    gst_video_decoder_get_type();
    gst_audio_decoder_get_type();
    testing::GstLeakTracer tracer(
        "GstPipeline,GstVideoDecoder,GstAudioDecoder,GstMessage,GstSample,GstBuffer");
    ASSERT_TRUE(tracer.isRunning());

    for (int played = 0; played < 30; ++played) {
        auto player = make(fileUrlOf(dir / "clip.mp4"));
        ASSERT_TRUE(waitReady(*player));
        player->play();
        ASSERT_TRUE(loop.runUntil([&] { return player->currentTime() > 0.05; }, 5));
    }
    loop.runFor(0.1);  // work the released players had posted runs and lets go of what it held

    EXPECT_EQ(tracer.liveObjects(), std::vector<std::string>{});
}

// Each decoder thread holds frames of its own: a playing item decodes on a few threads, not on one per
// core.
TEST_F(GstPlayerTest, APlayingItemDecodesOnAFewThreads) {
    if (g_get_num_processors() < 6)
        GTEST_SKIP() << "as few cores as decoder threads: nothing to tell apart";
    auto warm = make(fileUrlOf(dir / "silent.mp4"));  // GStreamer's own threads start with the first one
    ASSERT_TRUE(waitReady(*warm));
    warm.reset();
    loop.runFor(0.2);
    const std::size_t before = threadCount();

    auto player = make(fileUrlOf(dir / "silent.mp4"));
    ASSERT_TRUE(waitReady(*player));
    player->play();
    ASSERT_TRUE(loop.runUntil([&] { return player->currentTime() > 0.1; }, 5));
    EXPECT_LE(threadCount(), before + 5);
}

}  // namespace
}  // namespace tarvello

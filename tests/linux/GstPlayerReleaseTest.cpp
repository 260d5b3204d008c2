#include <gst/audio/audio.h>
#include <gst/video/video.h>
#include <gtest/gtest.h>

#include "linux/GstLeakTracer.h"
#include "linux/GstPlayerFixture.h"

namespace tarvello {
namespace {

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

}  // namespace
}  // namespace tarvello

/*
 * Measures media durations through GstMediaProbe on a real GLib loop, with one generated clip
 * shared by the suite. Answers arrive through a callback while the loop turns, so the probe helper
 * starts a call and turns the loop until the answer is there. The tests cover a good file,
 * unusable files, a cancelled call, and a catalog that uses the prober to store a duration.
 */
#include "linux/GstMediaProbe.h"

#include <gtest/gtest.h>

#include <fstream>

#include "linux/GstTestSupport.h"
#include "remote/WebRemoteCatalog.h"
#include "sim/TempFiles.h"

namespace tarvello {
namespace {

namespace fs = std::filesystem;
using testing::LocalGlibLoop;

// Takes the directory from TARVELLO_TEST_TMP, or the system's temporary directory when that is
// unset. Creating it again is harmless, so each caller can ask for it.
fs::path mediaDir() {
    const char* base = std::getenv("TARVELLO_TEST_TMP");
    fs::path dir = fs::path(base ? base : fs::temp_directory_path().string()) / "gst-media";
    fs::create_directories(dir);
    return dir;
}

class GstMediaProbeTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // 75 frames at 30 fps: 2.5 s.
        ASSERT_TRUE(testing::makeClip(mediaDir() / "probe-clip.mp4", 75, 160, 120, true));
    }
    // An empty optional means that no answer came at all, which is different from an answer
    // holding an error. The 60 s wait is longer than the prober's own 45 s limit, so a probe that
    // runs into that limit can still report it.
    std::optional<Result<double>> probe(const fs::path& file) {
        std::optional<Result<double>> answer;
        MediaProbeCall call = prober.probeDuration(file, [&](Result<double> result) { answer = result; });
        loop.runUntil([&] { return answer.has_value(); }, 60);
        return answer;
    }

    // Declared before prober, which is constructed with it and is destroyed first.
    LocalGlibLoop loop;
    // A busy test machine may take longer than the product's limit to discover a small file.
    GstMediaProbe prober{loop, 45.0};
};

TEST_F(GstMediaProbeTest, GivesTheDurationOfAGeneratedVideo) {
    std::optional<Result<double>> answer = probe(mediaDir() / "probe-clip.mp4");
    ASSERT_TRUE(answer.has_value());
    ASSERT_TRUE(answer->ok()) << answer->error().message;
    EXPECT_NEAR(answer->value(), 2.5, 0.1);
}

TEST_F(GstMediaProbeTest, FilesThatAreNoMediaOrMissingFail) {
    TempFiles files;
    fs::path garbage = files.mediaDirectory() / "garbage.mp4";
    // The temporary stream closes at the end of this statement, so all 4096 bytes are in the file
    // before the probe opens it.
    std::ofstream(garbage) << std::string(4096, 'x');
    for (const fs::path& file : {garbage, files.mediaDirectory() / "missing.mp4"}) {
        std::optional<Result<double>> answer = probe(file);
        // A failure has to be reported; silence until the time-out does not count as one.
        ASSERT_TRUE(answer.has_value()) << file;
        EXPECT_FALSE(answer->ok()) << file;
    }
}

TEST_F(GstMediaProbeTest, AnAbandonedProbeNeverAnswers) {
    bool answered = false;
    MediaProbeCall call =
        prober.probeDuration(mediaDir() / "probe-clip.mp4", [&](Result<double>) { answered = true; });
    // Before the loop has turned: no answer can be on its way yet.
    call.cancel();
    loop.runFor(1.5);
    EXPECT_FALSE(answered);
}

TEST_F(GstMediaProbeTest, TheCatalogStoresTheMeasuredDurationOnce) {
    TempFiles files;
    fs::copy_file(mediaDir() / "probe-clip.mp4", files.mediaDirectory() / "clip-file.mp4");
    WebRemoteCatalog catalog(loop, files, prober);
    int changes = 0;
    Subscription counted = catalog.catalogChanged().subscribe([&] { ++changes; });
    CacheableMedia media;
    media.fileId = "clip-file";
    media.fileType = "mp4";
    media.mediaType = MediaType::video;

    catalog.startWebRemoteDurationMeasurement(media);
    // Asked for again before the loop has turned, while the first measurement is still pending:
    // the two requests must lead to one change.
    catalog.startWebRemoteDurationMeasurement(media);
    ASSERT_TRUE(loop.runUntil([&] { return changes > 0; }, 15));
    // Gives a second change time to arrive before the count is checked.
    loop.runFor(0.2);
    EXPECT_EQ(changes, 1);
    ASSERT_TRUE(catalog.measuredDurationMilliseconds("clip-file").has_value());
    EXPECT_NEAR(*catalog.measuredDurationMilliseconds("clip-file"), 2500, 100);
}

}  // namespace
}  // namespace tarvello

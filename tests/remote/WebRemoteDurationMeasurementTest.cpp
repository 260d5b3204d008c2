/*
 * Checks how the length of a downloaded file is measured and how it reaches the converted item.
 * Converting an item whose duration is unknown makes the catalog queue a probe of the cached file,
 * and a usable answer is stored in milliseconds and announced through catalogChanged. A later
 * conversion then shows whole seconds, or a reason why there are none. Time passes only when a
 * test advances the loop, so a probe needs a conversion first and loop time after it. The catalog
 * remembers the outcome by file, failures included, and does not probe the same file twice.
 */
#include <gtest/gtest.h>

#include <limits>

#include "RemoteHarness.h"
#include "remote/WebRemoteDurations.h"
#include "remote/WebRemoteItemConversion.h"

namespace tarvello::testing {
namespace {

class WebRemoteMeasurement : public ::testing::Test {
  protected:
    // Two items share one media, which lets a test see that measuring goes by file and not by
    // item. Starting is left to the tests, because they script the probe or add more content
    // before it.
    void SetUp() override {
        h.add(video);
        h.add(playlistItem("v", "video"));
        h.add(playlistItem("v-again", "video"));
        changed = h.catalog.catalogChanged().subscribe([this] { ++changes; });
    }
    // More than a read: converting an item with a cached, unmeasured file is what requests the
    // measurement. Some tests call this for that effect alone and ignore the result.
    std::optional<std::int64_t> seconds(const std::string& id) {
        return makeWebRemoteItem(*h.state, h.catalog, h.item(id)).durationSeconds;
    }
    std::optional<std::string> reason(const std::string& id) {
        return makeWebRemoteItem(*h.state, h.catalog, h.item(id)).durationDebugReason;
    }
    // An empty answer stands for a probe that never finishes. The path has to be the one under
    // which the cached file is stored, or the script would not apply to it.
    void script(std::optional<Result<double>> answer, double delay = 1.0) {
        h.probe.script(h.files.mediaDirectory() / "file-video.mp4", {std::move(answer), delay});
    }

    RemoteHarness h;
    CacheableMedia video = fileMedia("video", MediaType::video);
    int changes = 0;
    // Declared last and so destroyed first, which ends the callback before the counter it writes
    // to is gone.
    Subscription changed;
};

// Follows one file from missing to measured: 12.5 s is stored as 12500 ms and shown as 13, since
// the half is rounded up.
TEST_F(WebRemoteMeasurement, MeasuresOnceTheFileIsThereAndOnlyOnce) {
    script(Result<double>(12.5));
    h.start();
    EXPECT_EQ(seconds("v"), std::nullopt);
    h.app.loop.advance(2);
    EXPECT_TRUE(h.probe.probes().empty()) << "nothing is measured before the file is downloaded";

    h.cache(video);
    // Both items are converted before the loop runs, and the two requests must still lead to a
    // single probe.
    EXPECT_EQ(seconds("v"), std::nullopt);
    EXPECT_EQ(seconds("v-again"), std::nullopt);
    // This lets the probe begin, but its answer is due 1 s later, so the reason read next is the
    // one for a measurement under way.
    h.app.loop.runUntilIdle();
    EXPECT_EQ(h.probe.probes().size(), 1u);
    EXPECT_EQ(reason("v"), "Cached media duration is being measured or could not be read");

    h.app.loop.advance(1);
    EXPECT_EQ(h.catalog.measuredDurationMilliseconds("file-video"), 12500.0);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(seconds("v"), 13);
    EXPECT_EQ(seconds("v-again"), 13);
    h.app.loop.advance(10);
    EXPECT_EQ(h.probe.probes().size(), 1u);
    EXPECT_EQ(changes, 1);
}

// Every kind of failure uses up the single attempt, so a later conversion does not probe again.
// The row of 0.4 s differs: it is a valid measurement that is stored and announced, but it rounds
// to 0 seconds, so its reason is another one.
TEST_F(WebRemoteMeasurement, AFileThatCannotBeReadIsNotMeasuredAgain) {
    struct Case {
        const char* name;
        std::optional<Result<double>> answer;
        const char* reason;
    };
    const std::vector<Case> cases = {
        {"unreadable", Result<double>(makeError("broken")),
         "Cached media duration is being measured or could not be read"},
        {"zero", Result<double>(0.0), "Cached media duration is being measured or could not be read"},
        {"not a number", Result<double>(std::numeric_limits<double>::quiet_NaN()),
         "Cached media duration is being measured or could not be read"},
        {"never answers", std::nullopt, "Cached media duration is being measured or could not be read"},
        {"measured too short to show", Result<double>(0.4), "Measured duration was invalid"},
    };
    for (const Case& c : cases) {
        // Each row needs its own catalog, because the outcome for file-video is remembered and
        // would decide the rows after it.
        RemoteHarness fresh;
        fresh.add(video);
        fresh.add(playlistItem("v", "video"));
        int notices = 0;
        Subscription counted = fresh.catalog.catalogChanged().subscribe([&] { ++notices; });
        fresh.probe.script(fresh.files.mediaDirectory() / "file-video.mp4", {c.answer, 1.0});
        fresh.cache(video);
        fresh.start();
        auto convert = [&] { return makeWebRemoteItem(*fresh.state, fresh.catalog, fresh.item("v")); };

        convert();
        // Waiting beyond the timeout also finishes the row that never answers. The second wait,
        // after the second conversion, gives a repeated probe the chance to show up in the count.
        fresh.app.loop.advance(WebRemoteCatalog::measurementTimeout + 1);
        WebRemoteItem item = convert();
        fresh.app.loop.advance(WebRemoteCatalog::measurementTimeout + 1);
        EXPECT_EQ(item.durationSeconds, std::nullopt) << c.name;
        EXPECT_EQ(item.durationDebugReason, c.reason) << c.name;
        EXPECT_EQ(fresh.probe.probes().size(), 1u) << c.name;
        EXPECT_EQ(notices, std::string(c.name) == "measured too short to show" ? 1 : 0) << c.name;
    }
}

// The clock stops 0.5 s short of the limit, where the probe is still running, and then 0.5 s past
// it, where it has been abandoned once. The reason text is the same for a running and a failed
// measurement.
TEST_F(WebRemoteMeasurement, AProbeThatHangsIsAbandonedAtTheTimeout) {
    script(std::nullopt);
    h.cache(video);
    h.start();
    seconds("v");
    h.app.loop.advance(WebRemoteCatalog::measurementTimeout - 0.5);
    EXPECT_EQ(h.probe.abandoned(), 0);
    h.app.loop.advance(1);
    EXPECT_EQ(h.probe.abandoned(), 1);
    EXPECT_EQ(reason("v"), "Cached media duration is being measured or could not be read");
    h.app.loop.advance(10);
    EXPECT_EQ(h.probe.probes().size(), 1u);
}

TEST_F(WebRemoteMeasurement, ALateAnswerAfterTheTimeoutStoresNothing) {
    // The answer would come 1 s after the limit, and the test runs on to 5 s after it, so a late
    // answer has time to arrive and must still be ignored.
    script(Result<double>(30.0), WebRemoteCatalog::measurementTimeout + 1);
    h.cache(video);
    h.start();
    seconds("v");
    h.app.loop.advance(WebRemoteCatalog::measurementTimeout + 5);
    EXPECT_EQ(h.catalog.measuredDurationMilliseconds("file-video"), std::nullopt);
    EXPECT_EQ(changes, 0);
}

// The files are in place, so it is the media type alone that prevents the probe. An image without
// a duration gives no reason either.
TEST_F(WebRemoteMeasurement, ImagesAndDocumentsAreNeverMeasured) {
    CacheableMedia image = fileMedia("image", MediaType::image);
    CacheableMedia document = fileMedia("document", MediaType::document);
    h.add(image);
    h.add(document);
    h.add(playlistItem("i", "image"));
    h.add(playlistItem("d", "document"));
    h.cache(image);
    h.cache(document);
    h.start();
    EXPECT_EQ(seconds("i"), std::nullopt);
    EXPECT_EQ(seconds("d"), std::nullopt);
    EXPECT_EQ(reason("i"), std::nullopt);
    h.app.loop.advance(1);
    EXPECT_TRUE(h.probe.probes().empty());
}

// Uses a second catalog with its own probe, so that the catalog can be destroyed in the middle of
// a measurement while the probe is still there to be asked.
TEST_F(WebRemoteMeasurement, AMeasurementUnderWayEndsWithTheCatalog) {
    h.cache(video);
    h.start();
    {
        ScriptedMediaProbe probe(h.app.loop);
        probe.script(h.files.mediaDirectory() / "file-video.mp4", {Result<double>(12.0), 3});
        auto catalog = std::make_unique<WebRemoteCatalog>(h.app.loop, h.files, probe);
        makeWebRemoteItem(*h.state, *catalog, h.item("v"));
        // One of the three scripted seconds passes, which leaves the probe started but unanswered.
        h.app.loop.advance(1);
        ASSERT_EQ(probe.probes().size(), 1u);
        catalog.reset();
        EXPECT_EQ(probe.abandoned(), 1);
    }
    // Runs past the time at which the answer was due, so a callback still pointing at the
    // destroyed catalog would be called here.
    h.app.loop.advance(10);
}

// The sources are asked in order: the item's duration, the media's duration, the file on disk, its
// cache flag and last the measurement. The rows with a bad duration have a cached file as well,
// which shows that the earlier source names the reason.
TEST_F(WebRemoteMeasurement, ReasonsNameTheFirstSourceThatGaveNoDuration) {
    struct Case {
        const char* name;
        std::optional<std::int64_t> itemSeconds;
        std::optional<std::int64_t> mediaSeconds;
        bool onDisk;
        bool cacheFlag;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {"item duration of 0", 0, std::nullopt, true, true, "Playlist duration is missing or zero"},
        {"negative media duration", std::nullopt, -4, true, true, "Media duration is invalid"},
        {"media duration cut to nothing", std::nullopt, 10, true, true, "Media duration is invalid"},
        {"file not downloaded", std::nullopt, std::nullopt, false, true, "Media is not cached locally"},
        {"file without its flag", std::nullopt, std::nullopt, true, false,
         "Media file exists but cache flag is false"},
        {"file being measured", std::nullopt, std::nullopt, true, true,
         "Cached media duration is being measured or could not be read"},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        std::string id = "r" + std::to_string(i);
        CacheableMedia media = fileMedia(id, MediaType::audio, cases[i].mediaSeconds);
        media.isCached = cases[i].cacheFlag;
        h.add(media);
        PlaylistItem item = playlistItem(id, id);
        item.duration = cases[i].itemSeconds;
        // Cuts a known media duration of 10 s to nothing. The other rows have no positive media
        // duration, so it does not matter to them.
        item.outPoint = 0;
        h.add(item);
        if (cases[i].onDisk)
            h.cache(media);
    }
    h.start();
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(reason("r" + std::to_string(i)), cases[i].expected) << cases[i].name;

    CacheableMedia unsafe = fileMedia("unsafe", MediaType::video);
    // This id leads out of the media directory. It is treated as a file that is not there, instead
    // of being looked up at that place.
    unsafe.fileId = "../escape";
    Media unsafeMedia(unsafe);
    EXPECT_EQ(webRemoteDurationDebugReason(h.catalog, playlistItem("u", "unsafe"), &unsafeMedia),
              "Media is not cached locally");
}

}  // namespace
}  // namespace tarvello::testing

/*
 * Follows one region through its items: how long each stays, when a video may play, how failures
 * are skipped and retried, and how one item hands over to the next. Most tests fill the left
 * region of a two-way split, set up media scripts or downloads, start the harness, show the host
 * and then move the simulated clock to chosen moments. Slot keys such as "a:2" join the item id to
 * a number that goes up with each item the region starts, skipped ones included, so the keys alone
 * tell how far a region has got.
 */
#include <gtest/gtest.h>

#include "SplitHarness.h"

namespace tarvello::testing {
namespace {

// A "two" split that stays on screen (next action pause) with its items in the left region.
Content leftRegionSplit() {
    // The split goes in first under the id "s", which the items added by the callers name as their
    // parent.
    Content c;
    split(c, "s", SplitLayout::two);
    return c;
}

TEST(SplitRegion, PicturesDwellTheirDurationTenSecondsWithoutOneAndStayWithZero) {
    struct Case {
        const char* name;
        std::optional<std::int64_t> duration;
        // Left empty when the picture must never be replaced.
        std::optional<double> restartAfter;
    };
    for (const Case& c :
         {Case{"no duration", std::nullopt, 10.0}, Case{"4 s", 4, 4.0}, Case{"0 stays", 0, std::nullopt}}) {
        SplitHarness h;
        Content content = leftRegionSplit();
        // Overwrites the 0 given to the helper, because no duration and 0 mean different things
        // here: without one the picture gets 10 s, with 0 it stays for good.
        region(content.image("a", 0, "s"), "left").duration = c.duration;
        h.start(content);
        h.showHost();
        EXPECT_EQ(h.shown("left"), "a:0") << c.name;
        EXPECT_EQ(plays(h.state(), "m-a"), 1) << c.name;
        if (!c.restartAfter) {
            // Twelve times the default dwell, so a 0 wrongly treated as no duration would show up.
            h.advance(120);
            EXPECT_EQ(h.shown("left"), "a:0") << c.name;
            continue;
        }
        h.advance(*c.restartAfter - 0.01);
        EXPECT_EQ(h.shown("left"), "a:0") << c.name;
        h.advance(0.02);
        // The region's only item follows itself. Without a transition the old slot goes at once,
        // so a:1 has to stand alone.
        EXPECT_EQ(h.slotKeys("left"), (std::vector<std::string>{"a:1"}))
            << c.name << ": shown again, as new content";
        EXPECT_EQ(plays(h.state(), "m-a"), 2) << c.name;
    }
}

TEST(SplitRegion, AVideoStartsAtItsInPointPlaysOnceSeekedAndShownAndLeavesAtItsOutPoint) {
    SplitHarness h;
    Content content = leftRegionSplit();
    auto& clip = region(content.video("v", "s"), "left");
    // Both points are in milliseconds, while the players count in seconds: 2000 becomes a seek to
    // 2.0 and 9000 an end at 9.0.
    clip.inPoint = 2000;
    clip.outPoint = 9000;
    region(content.image("b", 10, "s"), "left");
    h.start(content);
    const double start = h.now();
    h.showHost();
    const std::string address = h.addressOf("m-v");

    // The host has only just been shown, so the newest live player is the one its region made.
    // Holding it here keeps it readable after the region has moved on.
    auto player = h.players().livePlayers().back();
    ASSERT_EQ(player->currentItem()->url, address);
    EXPECT_FALSE(player->currentItem()->withSound) << "region players decode no sound";
    EXPECT_TRUE(player->isMuted());
    EXPECT_EQ(player->volume(), 0.0f);

    h.advance(1);
    const auto calls = h.callsFor(address);
    const double seekAt = firstCall(calls, "seek");
    const double playAt = firstCall(calls, "play");
    ASSERT_GE(seekAt, 0);
    // Playing before the seek would show a moment of the media that lies ahead of the in point.
    EXPECT_LT(seekAt, playAt);
    EXPECT_GE(playAt, start + 0.15 - 1e-9) << "not before the seek is done and the layer has its first frame";
    // Goes through all the seeks and not just the first, so a later jump to any other position
    // fails too.
    for (const auto& call : calls) {
        if (call.call == "seek") {
            EXPECT_DOUBLE_EQ(call.value, 2.0);
        }
    }
    EXPECT_EQ(h.shown("left"), "v:0");
    EXPECT_EQ(plays(h.state(), "m-v"), 1);

    // Seven seconds of media from the in point to the out point.
    h.loop().advance(playAt + 7 - 0.01 - h.now());
    EXPECT_EQ(h.shown("left"), "v:0");
    h.advance(0.02);
    EXPECT_EQ(h.shown("left"), "b:1");
    // The media position confirms that the item ended at its out point and not merely after some 7
    // s of waiting.
    EXPECT_NEAR(player->currentTime(), 9.0, 0.02);
    EXPECT_EQ(player->rate(), 0.0) << "the video is paused when the picture replaces it";
}

TEST(SplitRegion, FailedItemsAreSkippedAndAnExhaustedRegionRetriesEveryFiveSecondsReportingReadyOnce) {
    SplitHarness h;
    Content content = leftRegionSplit();
    region(content.video("bad", "s"), "left");
    // This region is settled by its picture, so the split's one ready report depends on the left
    // region counting as given up.
    region(content.image("ok", 0, "s"), "right");
    // Scripts are looked up by media id, "m-" before the item id, and this one is in place before
    // anything starts to load.
    SimMediaScript broken;
    broken.failAtLoad = "cannot decode";
    h.scripts["m-bad"] = broken;
    h.start(content);
    auto& host = h.showHost();
    // Each round lasts 5.1 s, so tries fall at 0, 5.1, 10.2 and 15.3 s. The next would come at
    // 20.4, which leaves exactly four inside the 16 s.
    h.advance(16);

    std::vector<double> creates;
    for (const auto& call : h.callsFor(h.addressOf("m-bad")))
        if (call.call == "create")
            creates.push_back(call.uptime);
    ASSERT_EQ(creates.size(), 4u) << "the first try and three retries";
    for (std::size_t i = 1; i < creates.size(); ++i)
        EXPECT_NEAR(creates[i] - creates[i - 1], 5.1, 1e-6)
            << "5 s after each failure (the load takes 0.1 s)";
    // The retries go on failing after the region has given up, and none of them may report again.
    EXPECT_EQ(host.readyReports(), 1);
    EXPECT_EQ(plays(h.state(), "m-bad"), 0) << "an item that never got ready is not counted";
    EXPECT_EQ(h.players().faults(), std::vector<std::string>{});
}

TEST(SplitRegion, MissingOrUnsafelyNamedFilesAreSkippedAndTriedAgainOnTheNextPass) {
    SplitHarness h;
    Content content = leftRegionSplit();
    region(content.video("gone", "s"), "left");
    // A name from the service that is not one plain name: it never becomes a path, even to a file that
    // exists.
    region(content.video("escape", "s"), "left");
    // Replaces the id the helper gave, so the media is otherwise an ordinary video entry.
    content.data.mediaById["m-escape"].cacheable()->fileId = "../escape";
    // A real file is put in the caches directory under that name, so the skip has to come from the
    // name itself and not from a file that is absent.
    std::ofstream(h.v.folder.cachesDirectory() / "escape.mp4") << "video";
    region(content.image("a", 4, "s"), "left");
    h.missingFiles.insert("m-gone");
    h.start(content);
    h.showHost();
    // The two skipped items used up the numbers 0 and 1.
    EXPECT_EQ(h.shown("left"), "a:2") << "both skipped at once";
    // Both are turned down before a player is made for them, unlike a file that exists but fails
    // to load.
    EXPECT_EQ(countCalls(h.players().calls(), "create"), 0);

    // A normal advance forgets the failures: both are tried again (and skipped) before the picture returns.
    h.advance(4.01);
    // The second pass spends 3 and 4 on the same two items. Had the failures been remembered, the
    // picture would have come back as a:3.
    EXPECT_EQ(h.shown("left"), "a:5");
}

TEST(SplitRegion, APictureOfMorePixelsThanAnyScreenIsSkippedAsABrokenFileIs) {
    SplitHarness h;
    Content content = leftRegionSplit();
    region(content.image("huge", 4, "s"), "left");
    region(content.image("a", 4, "s"), "left");
    const CacheableMedia& huge = *content.data.mediaById["m-huge"].cacheable();
    // Marked as missing because the test supplies this file itself: just a PNG header that
    // announces 20000 x 20000, or 400 million pixels. The temporary stream closes at the end of
    // its statement, so the bytes are on disk before the harness starts.
    h.missingFiles.insert("m-huge");
    std::ofstream(mediaFileURL(h.v.folder, huge.fileId, huge.fileType).value(), std::ios::binary)
        << SimImageSource::pngHeader(20000, 20000);
    h.start(content);
    h.showHost();
    EXPECT_EQ(h.shown("left"), "a:1");
    // Being skipped means it was never shown, so it does not count as a play.
    EXPECT_EQ(plays(h.state(), "m-huge"), 0);
}

TEST(SplitRegion, AStreamThatCannotPlayShowsStreamUnavailableAndMovesOnOnlyWithADuration) {
    struct Case {
        const char* name;
        StreamType type;
        std::string url;
        std::optional<std::int64_t> duration;
        double downloadLatency;
        bool downloadFails;
        double unavailableAt;  // seconds after the start; negative: never
        bool movesOnAfterDuration;
    };
    // The notice appears at once for an address whose scheme cannot be played, after 0.5 s when
    // the download fails, and after 15 s when nothing has arrived. In that last case the download
    // takes 40 s and is still running when the checks end near 35 s.
    const Case cases[] = {
        {"hls with another scheme, 20 s", StreamType::HLS, "ftp://cams.example/live.m3u8", 20, 0.5, false, 0,
         true},
        {"hls with another scheme, no duration", StreamType::HLS, "ftp://cams.example/live.m3u8",
         std::nullopt, 0.5, false, 0, false},
        {"feed still loading after 15 s", StreamType::Image, "https://feeds.example/now.png", std::nullopt,
         40, false, 15, false},
        {"feed error", StreamType::WebPage, "https://feeds.example/page", 20, 0.5, true, 0.5, true},
        {"feed picture", StreamType::Image, "https://feeds.example/now.png", std::nullopt, 0.5, false, -1,
         false},
    };
    for (const Case& c : cases) {
        SplitHarness h;
        Content content = leftRegionSplit();
        stream(content, "f", c.type, c.url, "s").duration = c.duration;
        region(content.item("f"), "left");
        region(content.image("after", 10, "s"), "left");
        h.downloader.latency = c.downloadLatency;
        if (c.downloadFails)
            h.downloader.failing.insert(c.url);
        h.start(content);
        const double start = h.now();
        h.showHost();
        // With 0 there is no earlier moment to look at, and a negative value means the notice
        // never comes, so both skip this check.
        if (c.unavailableAt > 0) {
            h.loop().advance(start + c.unavailableAt - 0.01 - h.now());
            EXPECT_FALSE(h.showsUnavailable("left")) << c.name;
        }
        // The feed that works is looked at after 1 s, once its download of 0.5 s is over.
        h.loop().advance(start + (c.unavailableAt < 0 ? 1.0 : c.unavailableAt + 0.01) - h.now());
        if (c.unavailableAt < 0) {
            EXPECT_FALSE(h.showsUnavailable("left")) << c.name;
            auto picture = SceneProbe(*h.slot("left", "f:0")->node).find("image");
            ASSERT_TRUE(picture) << c.name;
            EXPECT_EQ(picture->imagePath(), h.v.folder.mediaDirectory() / "st-f.png") << c.name;
            EXPECT_EQ(picture->frame, (Rect{-480, 0, 1920, 1080}))
                << c.name << ": the region fills by default";
            EXPECT_EQ(h.downloader.requests.size(), 1u)
                << c.name << ": the feed is refreshed when its item starts";
            continue;
        }
        EXPECT_TRUE(h.showsUnavailable("left")) << c.name;
        // The two looks fall 19.9 and 20.1 s after the notice. For the feed that fails at 0.5 s
        // that is 20.4 and 20.6, so a dwell counted from the start of the item, ending at 20.0,
        // would already have moved on at the first.
        h.loop().advance(start + c.unavailableAt + 19.9 - h.now());
        EXPECT_TRUE(h.showsUnavailable("left")) << c.name << ": the dwell starts when the notice appears";
        h.advance(0.2);
        // Without a duration the notice stays up, even though another item is waiting in the
        // region.
        EXPECT_EQ(h.showsUnavailable("left"), !c.movesOnAfterDuration) << c.name;
        if (c.movesOnAfterDuration) {
            EXPECT_EQ(h.shown("left"), "after:1") << c.name;
        }
        h.leave();
    }
}

TEST(SplitRegion, ALiveStreamWithADurationDwellsFromItsFirstPictureAndAPauseBeforeThatKeepsNothing) {
    for (const bool pausedBeforeReady : {false, true}) {
        SplitHarness h;
        Content content = leftRegionSplit();
        region(stream(content, "live", StreamType::HLS, "https://cams.example/live.m3u8", "s"), "left")
            .duration = 8;
        region(content.image("after", 10, "s"), "left");
        h.start(content);
        const double start = h.now();
        h.showHost();
        auto player = h.players().livePlayers().back();
        EXPECT_TRUE(player->isMuted());
        EXPECT_FALSE(player->currentItem()->withSound);
        double movesAt = start + 0.15 + 8;  // ready with its first frame, then 8 s
        // The pause comes before the stream has a picture, so no dwell is running and there is no
        // remainder to keep. The player gets ready during the 5 s, and the full 8 s then count
        // from the resume.
        if (pausedBeforeReady) {
            h.state().pausePlayback(false);
            h.advance(5);
            h.state().resumePlayback();
            movesAt = h.now() + 8;
        }
        h.loop().advance(movesAt - 0.01 - h.now());
        EXPECT_EQ(h.shown("left"), "live:0") << pausedBeforeReady;
        // Shows that the stream is really playing at the end of its dwell, also when it became
        // ready while paused.
        EXPECT_EQ(player->rate(), 1.0) << pausedBeforeReady;
        h.advance(0.02);
        EXPECT_EQ(h.shown("left"), "after:1") << pausedBeforeReady;
    }
}

TEST(SplitRegion, APauseKeepsWhatRemainsOfTheDwellWhateverTheWallClockDoes) {
    SplitHarness h;
    Content content = leftRegionSplit();
    // Clearing the duration gives the picture the default 10 s. Of these, 2 + 1 = 3 s pass before
    // the pause, which leaves 7.
    region(content.image("a", 0, "s"), "left").duration = std::nullopt;
    region(content.image("b", 0, "s"), "left").duration = std::nullopt;
    h.start(content);
    h.showHost();
    h.advance(2);
    h.loop().stepWallClock(3600);  // the dwell runs on the monotonic clock
    h.advance(1);
    h.state().pausePlayback(false);
    // Longer than both the remaining 7 s and a whole dwell, so a timer left running would have
    // changed the picture by now.
    h.advance(17);
    EXPECT_EQ(h.shown("left"), "a:0") << "no dwell while paused";
    h.state().resumePlayback();
    h.advance(6.99);
    EXPECT_EQ(h.shown("left"), "a:0");
    h.advance(0.02);
    EXPECT_EQ(h.shown("left"), "b:1") << "the remaining 7 s";
}

TEST(SplitRegion, TheOutgoingItemsDissolveRunsOverItsValidDuration) {
    struct Case {
        double asked;
        double expected;
    };
    // A length that is not valid is replaced by 0.5 s and not moved to the nearest valid one: 0.75
    // and 11 both end up at 0.5, while 2.5 is kept.
    for (const Case& c : {Case{0.75, 0.5}, Case{2.5, 2.5}, Case{11, 0.5}}) {
        SplitHarness h;
        Content content = leftRegionSplit();
        dissolves(region(content.image("a", 4, "s"), "left"), c.asked);
        region(content.image("b", 4, "s"), "left");
        h.start(content);
        const double start = h.now();
        h.showHost();
        h.advance(4.01);
        EXPECT_EQ(h.slotKeys("left"), (std::vector<std::string>{"b:1", "a:0"}))
            << c.asked << ": the old picture on top";
        const auto outgoing = h.slot("left", "a:0");
        ASSERT_TRUE(outgoing);
        // This refers into the live scene, so everything about it is checked before the loop moves
        // on and the slot is removed.
        const auto& running = outgoing->node->group()->opacity.running;
        ASSERT_TRUE(running) << c.asked;
        EXPECT_DOUBLE_EQ(running->animation.duration, c.expected) << c.asked;
        EXPECT_NEAR(running->startTime, start + 4, 1e-6) << c.asked << ": a picture dissolves in at once";
        // Once the animation is over the outgoing slot must be gone, not just fully transparent.
        h.loop().advance(start + 4 + c.expected + 0.01 - h.now());
        EXPECT_EQ(h.slotKeys("left"), (std::vector<std::string>{"b:1"})) << c.asked;
    }
}

// The item shown last decides how the next comes in, not an item skipped for its failure in between.
TEST(SplitRegion, AnItemSkippedForAFailureLeavesTheDissolveOfTheItemBeforeIt) {
    struct Case {
        const char* name;
        std::optional<double> shownDissolves;
        std::optional<double> failedDissolves;
        // The incoming picture is number 2 in both cases, since the failed video took number 1.
        std::vector<std::string> keys;  // after the failure
    };
    for (const Case& c : {Case{"the picture before dissolves", 1.5, std::nullopt, {"b:2", "a:0"}},
                          Case{"only the failed video dissolves", std::nullopt, 2.5, {"b:2"}}}) {
        SplitHarness h;
        Content content = leftRegionSplit();
        auto& shown = region(content.image("a", 4, "s"), "left");
        auto& failed = region(content.video("bad", "s"), "left");
        region(content.image("b", 4, "s"), "left");
        if (c.shownDissolves)
            dissolves(shown, *c.shownDissolves);
        if (c.failedDissolves)
            dissolves(failed, *c.failedDissolves);
        SimMediaScript broken;
        broken.failAtLoad = "cannot decode";
        h.scripts["m-bad"] = broken;
        h.start(content);
        h.showHost();
        // The video starts at 4 s and fails at 4.1. A dissolve of 1.5 s begun then lasts until
        // 5.6, so the outgoing picture must still be there at 4.2.
        h.advance(4.2);  // the picture's dwell, then the video fails at its load

        EXPECT_EQ(h.slotKeys("left"), c.keys) << c.name;
        if (c.shownDissolves) {
            const auto outgoing = h.slot("left", "a:0");
            ASSERT_TRUE(outgoing && outgoing->node->group()->opacity.running) << c.name;
            // The length comes from the picture that was on screen, even though the item directly
            // before the new one was the failed video.
            EXPECT_DOUBLE_EQ(outgoing->node->group()->opacity.running->animation.duration, *c.shownDissolves);
        }
    }
}

TEST(SplitRegion, AVideoDissolvesInOnceItIsReadyAndTheOutgoingPlayerIsPausedAfterwards) {
    SplitHarness h;
    Content content = leftRegionSplit();
    dissolves(region(content.video("v", "s"), "left"), 1.5);
    region(content.video("w", "s"), "left");
    h.start(content);
    h.showHost();
    h.advance(1);
    // Keeps the id and not the player, because a shared pointer held here would keep it alive and
    // the release check at the end could not succeed.
    const std::uint64_t first = h.players().livePlayers().back()->id();
    // The media is 10 s long, so what is left is 10 minus the current position. Having played
    // since about 0.15 s, it is near 0.85 after one second and ends about 9.15 s later.
    const double endAt = h.now() + 10 - h.players().player(first)->currentTime();
    h.loop().advance(endAt + 0.01 - h.now());
    EXPECT_EQ(h.shown("left"), "v:0") << "waits for the incoming layer";
    // The old video must stay fully visible until there is something to dissolve to, or the region
    // would fade into nothing.
    EXPECT_FALSE(h.slot("left", "v:0")->node->group()->opacity.running);
    h.advance(0.2);
    const auto running = h.slot("left", "v:0")->node->group()->opacity.running;
    ASSERT_TRUE(running);
    EXPECT_DOUBLE_EQ(running->animation.duration, 1.5);
    EXPECT_GT(running->startTime, endAt + 0.1) << "begun at the incoming player's readiness";
    // Worked out from the animation's own start, since that depends on when the incoming player
    // became ready.
    const double finish = running->startTime + 1.5;
    h.loop().advance(finish - 0.01 - h.now());
    EXPECT_EQ(countCalls(h.players().callsOf(first), "pause"), 0)
        << "the outgoing video stays on until the end";
    h.advance(0.02);
    EXPECT_EQ(h.slotKeys("left"), (std::vector<std::string>{"w:1"}));
    // Exactly one pause, made only once the dissolve is over. After it nothing may hold on to the
    // player.
    EXPECT_EQ(countCalls(h.players().callsOf(first), "pause"), 1);
    EXPECT_TRUE(h.players().isReleased(first));
}

TEST(SplitRegion, LateReportsOfAnAbandonedItemChangeNothing) {
    SplitHarness h;
    Content content = leftRegionSplit();
    // The in point gives the slow item a seek as well, so its late reports include the end of a
    // seek and not only the load.
    region(content.video("slow", "s"), "left").inPoint = 1000;
    region(content.video("next", "s"), "left");
    SimMediaScript slow;
    slow.loadLatency = 20;  // past the 15 s time-out
    h.scripts["m-slow"] = slow;
    SimMediaScript later;
    later.loadLatency = 10;
    h.scripts["m-next"] = later;
    h.start(content);
    const double start = h.now();
    h.showHost();
    // Held so that its state can still be read once the region has let go of it.
    auto abandoned = h.players().livePlayers().back();

    // At 15 s the slow item is given up; it stays on screen until its successor is ready at 25 s, and loads,
    // seeks and shows its first frame at 20 s, all too late.
    h.loop().advance(start + 20.5 - h.now());
    EXPECT_EQ(h.shown("left"), "slow:0");
    // Proves that the late load really did finish. Without this the checks below could pass simply
    // because nothing had happened yet.
    EXPECT_EQ(abandoned->itemStatus(), PlayerStatus::readyToPlay);
    EXPECT_EQ(countCalls(h.players().callsOf(abandoned->id()), "play"), 0);
    EXPECT_EQ(plays(h.state(), "m-slow"), 0);
    // The successor starts at 15 s and loads for 10, so it has its first frame shortly after 25.
    h.loop().advance(start + 25.5 - h.now());
    EXPECT_EQ(h.shown("left"), "next:1");
    EXPECT_EQ(plays(h.state(), "m-next"), 1);
    // Checked once more after the handover, which must not start the abandoned player either.
    EXPECT_EQ(countCalls(h.players().callsOf(abandoned->id()), "play"), 0);
}

}  // namespace
}  // namespace tarvello::testing

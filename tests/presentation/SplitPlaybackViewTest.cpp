/*
 * Drives splits on a simulated loop and simulated players, then reads the result from the scene
 * probe, the players' call log and the engine state. The geometry test calls plain functions. The
 * others describe a split and its region items in a Content, start the harness with it, and put
 * the split up either on the whole screen or in a host of its own, which takes new snapshots
 * through set. Expected moments are worked out from the loop time at the start, and many are
 * checked just before and just after they fall due.
 */
#include <gtest/gtest.h>

#include <functional>

#include "../engine/EngineInternals.h"
#include "SplitHarness.h"
#include "engine/AppState.h"
#include "presentation/SplitLayoutGeometry.h"
#include "presentation/SplitPlaybackRegionView.h"

namespace tarvello::testing {
namespace {

TEST(SplitGeometry, RegionFramesAndPicturePlacement) {
    // Halving this screen gives 960 across and 540 down, and the expected frames are built from
    // those two numbers. A name the layout does not have yields an empty Rect, not the nearest
    // region.
    const Size screen{1920, 1080};
    struct Frame {
        SplitLayout layout;
        const char* region;
        Rect expected;
    };
    for (const Frame& f : {
             Frame{SplitLayout::quad, "bottomLeft", {0, 540, 960, 540}},  // centred at (480, 810)
             Frame{SplitLayout::quad, "topRight", {960, 0, 960, 540}},
             Frame{SplitLayout::largeLeft, "largeLeft", {0, 0, 960, 1080}},  // centred at (480, 540)
             Frame{SplitLayout::largeLeft, "bottomRight", {960, 540, 960, 540}},
             Frame{SplitLayout::largeRight, "largeRight", {960, 0, 960, 1080}},
             Frame{SplitLayout::two, "right", {960, 0, 960, 1080}},
             Frame{SplitLayout::two, "topLeft", {}},   // not a region of the layout
             Frame{SplitLayout::quad, "TopLeft", {}},  // names are exact
         }) {
        EXPECT_EQ(splitRegionFrame(f.layout, f.region, screen), f.expected) << f.region;
    }

    // Fit takes the smaller of the two scales: 960 / 1600 = 0.6 against 1080 / 900 = 1.2. The
    // height becomes 900 * 0.6 = 540, and the 540 left over is split into 270 above and 270 below.
    const Size region{960, 1080};
    EXPECT_EQ(SplitPlaybackRegionView::imageRect(SplitFit::fit, {1600, 900}, region),
              (Rect{0, 270, 960, 540}));
    // Fill takes the larger scale, 1.2, so the width becomes 1920. That is 960 more than the
    // region has, and half of it hangs out on each side, hence x = -480.
    EXPECT_EQ(SplitPlaybackRegionView::imageRect(SplitFit::fill, {1600, 900}, region),
              (Rect{-480, 0, 1920, 1080}));
    // A picture or a region with a zero side has no usable scale, so the answer is an empty Rect
    // in either mode.
    EXPECT_EQ(SplitPlaybackRegionView::imageRect(SplitFit::fit, {0, 900}, region), Rect{});
    EXPECT_EQ(SplitPlaybackRegionView::imageRect(SplitFit::fill, {1600, 900}, {960, 0}), Rect{});
}

TEST(SplitView, DrawsEachRegionClippedToItsFrameWithItsFit) {
    SplitHarness quad;
    Content four;
    split(four, "s", SplitLayout::quad);
    region(four.image("tl", 0, "s"), "topLeft");
    quad.start(four);
    quad.showScreen();
    // Only topLeft was given an item, so finding this node shows that a region with nothing to
    // play is still laid out.
    auto bottomLeft = quad.regionNode("bottomLeft");
    ASSERT_TRUE(bottomLeft) << quad.v.probe().dump(quad.now());
    EXPECT_EQ(bottomLeft->frame, (Rect{0, 540, 960, 540}));
    EXPECT_EQ(bottomLeft->frame.center(), (Point{480, 810}));
    // The clip matters for fill, where the picture is larger than its region and would otherwise
    // paint over the neighbour.
    EXPECT_EQ(bottomLeft->node->group()->clip.shape, ClipShape::rect);
    EXPECT_EQ(quad.regionNode("topLeft")->frame, (Rect{0, 0, 960, 540}));

    // Pictures of 1600 x 900 in the two halves of a "two" split whose left region fits.
    SplitHarness two;
    Content halves;
    // Only the left region is named in the map. The right one is left out and must come out as
    // fill, the default.
    split(halves, "s", SplitLayout::two).splitFits = std::map<std::string, SplitFit>{{"left", SplitFit::fit}};
    region(halves.image("l", 0, "s"), "left");
    region(halves.image("r", 0, "s"), "right");
    two.start(halves);
    two.showScreen();
    // The probe is rooted at the slot's own node, so the region's offset is not part of the frame:
    // the right region begins at x = 960, yet its picture is expected at -480.
    const auto picture = [&](const std::string& name, const std::string& identity) {
        return SceneProbe(*two.slot(name, identity)->node).find("image")->frame;  // in the slot's points
    };
    EXPECT_EQ(picture("left", "l:0"), (Rect{0, 270, 960, 540})) << "fit: letterboxed";
    EXPECT_EQ(picture("right", "r:0"), (Rect{-480, 0, 1920, 1080})) << "fill: cropped by the clip";
}

TEST(SplitView, ReportsReadyOnceEveryRegionWithItemsHasShownSomethingOrGivenUp) {
    struct Case {
        const char* name;
        std::function<void(Content&, SplitHarness&)> fill;
        // Reports counted right after the host is shown, before the test moves the clock. A region
        // that has given up and a region without usable items both count as settled, so only the
        // waiting video gives 0.
        int readyAtOnce;
    };
    const Case cases[] = {
        {"only an exhausted region",
         [](Content& c, SplitHarness& h) {
             split(c, "s", SplitLayout::quad);
             region(c.video("gone", "s"), "topLeft");
             h.missingFiles.insert("m-gone");
         },
         1},
        {"no region has items",
         [](Content& c, SplitHarness&) {
             split(c, "s", SplitLayout::two);
             region(c.audio("sound", "s"), "left");
         },
         1},
        {"a video region waits for its first frame",
         [](Content& c, SplitHarness&) {
             split(c, "s", SplitLayout::two);
             region(c.image("pic", 0, "s"), "left");
             region(c.video("clip", "s"), "right");
         },
         0},
    };
    for (const Case& c : cases) {
        SplitHarness h;
        Content content;
        c.fill(content, h);
        h.start(content);
        const auto& items = h.state().itemsById.get();
        // Ownership moves into the view harness below, so from there on the host is reached
        // through the reference that show returns.
        auto host = std::make_unique<SplitHost>(*h.v.env);
        host->set(
            {.snapshot = SplitCompositeSnapshot::make(items.at("s"), items, h.state().mediaById.get(), 1),
             .advancesPlaylist = true,
             .playbackEnabled = true});
        auto& shown = h.v.show(std::move(host));
        EXPECT_EQ(shown.readyReports(), c.readyAtOnce) << c.name;
        // Twelve seconds leave room for the video's first frame and for retries of the missing
        // file five seconds apart, so a region that reports again would push the count past 1.
        h.advance(12);
        EXPECT_EQ(shown.readyReports(), 1) << c.name << ": once, whatever the regions report later";
    }
}

TEST(SplitView, TheParentTimerMovesThePlaylistOnOnlyWhileTheSplitIsSelectedPlayingAndNotPaused) {
    enum class Act { pause, resume, lengthen, selectOther, enable, stepWallClock };
    // Times are seconds after the host is shown and must be listed in rising order, because the
    // loop only moves forward to each one.
    struct Step {
        double at;
        Act act;
    };
    struct Case {
        const char* name;
        NextAction next = NextAction::next;
        std::int64_t duration = 10;
        bool advances = true;
        bool enabled = true;
        std::vector<Step> steps{};
        // Left empty when the playlist must not move during the whole minute that is watched.
        std::optional<double> advancesAt{};
    };
    // The dwell is 10 s unless a case changes it. A pause at 4 leaves 6 s, so resuming at 8 ends
    // at 14. A new duration of 20 set at 4 ends at 24, not 20, because the time already spent is
    // dropped. Enabling at 5 starts the full dwell there and ends at 15.
    const Case cases[] = {
        {.name = "after its duration", .advancesAt = 10},
        {.name = "paused 4 s in, resumed at 8",
         .steps = {{4, Act::pause}, {8, Act::resume}},
         .advancesAt = 14},
        {.name = "paused after the wall clock went back an hour",
         .steps = {{2, Act::stepWallClock}, {4, Act::pause}, {8, Act::resume}},
         .advancesAt = 14},
        {.name = "a new duration starts afresh", .steps = {{4, Act::lengthen}}, .advancesAt = 24},
        {.name = "enabled at 5", .enabled = false, .steps = {{5, Act::enable}}, .advancesAt = 15},
        {.name = "not advancing the playlist", .advances = false},
        {.name = "no longer the selected item", .steps = {{5, Act::selectOther}}},
        {.name = "next action pause", .next = NextAction::pause},
        {.name = "duration 0", .duration = 0},
    };
    for (const Case& c : cases) {
        SplitHarness h;
        Content content;
        split(content, "s", SplitLayout::two, c.next, c.duration);
        region(content.image("pic", 0, "s"), "left");
        // Its 100 s outlast the 60 s watched, so it cannot add a nextItem of its own to the count.
        content.image("x", 100);
        h.start(content);
        std::vector<std::string> steps;
        auto entries = inside(h.state()).observeCoordinatorEntries([&](const std::string& entry) {
            if (entry.starts_with("nextItem"))
                steps.push_back(entry);
        });
        const double start = h.now();
        auto& host = h.showHost(c.advances, c.enabled);
        const auto snapshot = h.snapshot();
        for (const Step& step : c.steps) {
            h.loop().advance(start + step.at - h.now());
            switch (step.act) {
                case Act::pause:
                    h.state().pausePlayback(false);
                    break;
                case Act::resume:
                    h.state().resumePlayback();
                    break;
                // The version and both maps are carried over, so the duration is the only thing
                // that changes.
                case Act::lengthen: {
                    PlaylistItem longer = snapshot->item();
                    longer.duration = 20;
                    host.set({.snapshot = SplitCompositeSnapshot::make(longer, snapshot->itemsById(),
                                                                       snapshot->mediaById(),
                                                                       snapshot->playbackVersion()),
                              .advancesPlaylist = c.advances,
                              .playbackEnabled = c.enabled});
                    break;
                }
                case Act::selectOther:
                    h.state().selectItem(1, {});
                    break;
                case Act::stepWallClock:
                    h.loop().stepWallClock(-3600);
                    break;
                case Act::enable:
                    host.set({.snapshot = snapshot, .advancesPlaylist = c.advances, .playbackEnabled = true});
                    break;
            }
            h.loop().runUntilIdle();
        }
        if (c.advancesAt) {
            // The move is pinned between 0.01 s before and 0.01 s after the expected moment.
            h.loop().advance(start + *c.advancesAt - 0.01 - h.now());
            EXPECT_TRUE(steps.empty()) << c.name << " at " << h.now();
            h.advance(0.02);
            EXPECT_EQ(steps, std::vector<std::string>{"nextItem(true, false, true)"}) << c.name;
            EXPECT_EQ(h.state().selectedItemId.get(), "x") << c.name;
        }
        // Running on to 60 s catches a timer that fires a second time as well as one that should
        // never have fired.
        h.loop().advance(start + 60 - h.now());
        EXPECT_EQ(steps.size(), c.advancesAt ? 1u : 0u) << c.name;
    }
}

TEST(SplitView, TheUserPausingPausesTheRegionsAndTheEnginesPlayersWithoutResumingTheLatter) {
    SplitHarness h;
    Content content;
    split(content, "s", SplitLayout::two);
    region(content.video("clip", "s"), "left");
    h.start(content);
    // Gives the engine a playing player of its own before the split creates any. The region's
    // player is then the last live one, and the assertion below makes sure the two were not mixed
    // up.
    auto engineState = h.state().parentPlayerState.get();
    engineState->currentPlayer = h.players().makePlayer();
    engineState->currentPlayer->play();
    h.showHost();
    h.advance(1);
    auto regionPlayer = h.players().livePlayers().back();
    ASSERT_NE(regionPlayer, engineState->currentPlayer);
    EXPECT_EQ(regionPlayer->rate(), 1.0);

    // The pause has to reach both players, while the resume may restart only the one that belongs
    // to the region.
    h.state().pausePlayback(false);
    h.advance(1);
    EXPECT_EQ(regionPlayer->rate(), 0.0);
    EXPECT_EQ(engineState->currentPlayer->rate(), 0.0);
    h.state().resumePlayback();
    h.advance(1);
    EXPECT_EQ(regionPlayer->rate(), 1.0);
    EXPECT_EQ(engineState->currentPlayer->rate(), 0.0)
        << "the engine's players are not the split's to resume";
}

TEST(SplitView, ANewSnapshotIdentityStartsFreshRegionsAndTheSameOneKeepsThemRunning) {
    SplitHarness h;
    Content content;
    split(content, "s", SplitLayout::two);
    region(content.image("a", 4, "s"), "left");
    h.start(content);
    auto& host = h.showHost();
    const auto first = h.snapshot();
    // With a single item the region starts it again after 4 s under the next number. Being at a:1
    // is the progress that a restarted region would lose by going back to a:0.
    h.advance(4.01);
    EXPECT_EQ(h.shown("left"), "a:1");

    host.set({.snapshot = first, .advancesPlaylist = true, .playbackEnabled = true});
    h.loop().runUntilIdle();
    EXPECT_EQ(h.shown("left"), "a:1") << "the same snapshot redrawn";

    // Nothing but the playback version differs, so that alone must be enough to change the
    // identity that the region nodes are keyed by.
    const auto renewed = SplitCompositeSnapshot::make(first->item(), first->itemsById(), first->mediaById(),
                                                      first->playbackVersion() + 1);
    host.set({.snapshot = renewed, .advancesPlaylist = true, .playbackEnabled = true});
    h.loop().runUntilIdle();
    EXPECT_FALSE(h.v.probe().find(first->identity() + ":left"));
    auto fresh = h.v.probe().find(renewed->identity() + ":left");
    ASSERT_TRUE(fresh);
    EXPECT_TRUE(SceneProbe(*fresh->node).find("a:0")) << "from the first item again";
    // Two starts in the first set of regions, a:0 and a:1, and one more a:0 in the renewed set.
    EXPECT_EQ(plays(h.state(), "m-a"), 3);
}

TEST(SplitView, OnTheScreenASplitIsStagedPausedRevealedWhenReadyAndLeavesNoPlayerBehind) {
    SplitHarness h;
    Content content;
    // The transition is set on the outgoing item, so the dissolve into the split is configured
    // here and not on the split.
    dissolves(content.image("before", 3), 1.0);
    split(content, "s", SplitLayout::two, NextAction::next, 6);
    region(content.video("clip", "s"), "left");
    region(content.image("pic", 0, "s"), "right");
    content.image("after", 100);
    h.start(content);
    h.showScreen();
    const double start = h.now();

    // The split is selected at 3 s and dissolves in: its regions start under the picture, paused, and the
    // dissolve begins once the video's first frame is there.
    h.loop().advance(start + 3.1 - h.now());
    // Fetches the log afresh on each use, so later checks also see the calls made in the meantime.
    const auto calls = [&] { return h.callsFor(h.addressOf("m-clip")); };
    ASSERT_FALSE(calls().empty());
    EXPECT_EQ(firstCall(calls(), "play"), -1) << "not while staged";
    h.advance(0.2);
    EXPECT_EQ(h.state().selectedItemId.get(), "s");
    const double playAt = firstCall(calls(), "play");
    // Selection at 3 s plus the 0.15 s the clip needs for its first frame. The 1e-9 absorbs
    // rounding in the sums of loop times.
    EXPECT_GT(playAt, start + 3.15 - 1e-9) << "playing once revealed";

    // Its own dwell of 6 s moves the playlist on; the regions go with it.
    h.loop().advance(start + 9.5 - h.now());
    // Whether the 6 s are counted from the selection at 3 s or from the reveal near 3.15, they are
    // over by about 9.15.
    EXPECT_EQ(h.state().selectedItemId.get(), "after");
    EXPECT_FALSE(h.regionNode("left"));
    // Other players may still be alive, with or without an item. What must not remain is one that
    // holds the split's clip.
    for (const auto& player : h.players().livePlayers())
        EXPECT_NE(player->currentItem() ? player->currentItem()->url : "", h.addressOf("m-clip"));
}

}  // namespace
}  // namespace tarvello::testing

/*
 * Checks the snapshot of a split: which children land in which region, what feeds the content hash
 * and identity, which files need caching, and after how many seconds the split advances. The tests
 * start from one fixture whose split, item table and media table they change in place before
 * calling build(), so a snapshot reflects the tables as they stood at that call. The larger
 * behaviours are tables of named cases, where a small function makes the change and the loop
 * compares the rebuilt result with the expected one.
 */
#include <gtest/gtest.h>

#include <functional>

#include "engine/SplitCompositeSnapshot.h"

namespace tarvello {
namespace {

// A "two" split: left plays a video and an image, right a live stream; an audio child (no region can play
// it) and a child of an unknown region also belong to the split.
struct SplitFixture {
    // No splitLayout is set here, which the snapshot reads as two regions, left and right. Only
    // left has a fit, so a case can add one for right and see the hash move.
    PlaylistItem split{.id = "split",
                       .playlistId = "p",
                       .childItemIds = std::vector<std::string>{"video", "image", "stream", "audio", "stray"},
                       .nextAction = NextAction::next,
                       .itemType = PlaylistItemType::split,
                       .splitFits = std::map<std::string, SplitFit>{{"left", SplitFit::fit}}};
    // Out points are in milliseconds and durations in seconds: 8000 on the video means 8 s, 5 on
    // the image means 5 s. The stream names a streamId where the others name a mediaId.
    ItemsById items{
        {"video",
         {.id = "video",
          .playlistId = "p",
          .mediaId = "mv",
          .sort = 1,
          .outPoint = 8000,
          .splitRegion = "left"}},
        {"image",
         {.id = "image",
          .playlistId = "p",
          .mediaId = "mi",
          .sort = 2,
          .duration = 5,
          .splitRegion = "left"}},
        {"stream",
         {.id = "stream", .playlistId = "p", .streamId = "st", .duration = 20, .splitRegion = "right"}},
        {"audio", {.id = "audio", .playlistId = "p", .mediaId = "ma", .splitRegion = "right"}},
        {"stray", {.id = "stray", .playlistId = "p", .mediaId = "mx", .splitRegion = "topLeft"}},
    };
    // The clip lasts 30 s, longer than its 8 s out point, so a length taken from the wrong field
    // would show. Its subtitles exist and are cached, so switching showSubtitles on is enough to
    // change the hash. "mx" is a playable image: the stray child is left out because of its
    // region, not its type.
    MediaById media{
        {"mv", CacheableMedia{.id = "mv",
                              .name = "Clip",
                              .fileId = "f-video",
                              .fileType = "mp4",
                              .mediaType = MediaType::video,
                              .size = "100",
                              .hasSubtitle = true,
                              .isSubtitleCached = true,
                              .durationSeconds = 30}},
        {"mi",
         CacheableMedia{.id = "mi", .fileId = "f-image", .fileType = "png", .mediaType = MediaType::image}},
        {"ma",
         CacheableMedia{.id = "ma", .fileId = "f-audio", .fileType = "mp3", .mediaType = MediaType::audio}},
        {"mx",
         CacheableMedia{.id = "mx", .fileId = "f-stray", .fileType = "png", .mediaType = MediaType::image}},
        {"st",
         StreamMedia{
             .id = "st", .name = "Live", .url = "https://example.test/live.m3u8", .type = StreamType::HLS}},
    };

    // The default version 7 is part of the identity pinned in HashIsTheSameInEveryRun.
    SplitCompositeSnapshot build(std::int64_t version = 7) const { return {split, items, media, version}; }
};

// Keeps the order of the items, so comparing the result checks order as well as membership.
std::vector<std::string> idsOf(const std::vector<PlaylistItem>& items) {
    std::vector<std::string> ids;
    for (const PlaylistItem& item : items)
        ids.push_back(item.id);
    return ids;
}

TEST(SplitCompositeSnapshot, RegionsFollowTheLayoutAndChildOrder) {
    SplitFixture f;
    SplitCompositeSnapshot snapshot = f.build();
    EXPECT_EQ(snapshot.regionItems().size(), 2u);
    EXPECT_EQ(idsOf(snapshot.regionItems().at("left")), (std::vector<std::string>{"video", "image"}));
    EXPECT_EQ(idsOf(snapshot.regionItems().at("right")), (std::vector<std::string>{"stream"}));

    // Child order is sort, then id; a child missing from the table is skipped.
    f.items["video"].sort = 3;
    // "gone" has no entry in the item table, while the new sort 3 puts the video behind the image
    // with its sort 2.
    f.split.childItemIds->push_back("gone");
    EXPECT_EQ(idsOf(f.build().regionItems().at("left")), (std::vector<std::string>{"image", "video"}));
}

TEST(SplitCompositeSnapshot, EveryRegionOfTheLayoutIsListedEvenWhenEmpty) {
    SplitFixture f;
    // Under quad the names left and right are no regions, so the video, image and stream drop out
    // and the stray child, until now ignored, is the one that shows.
    f.split.splitLayout = SplitLayout::quad;
    SplitCompositeSnapshot snapshot = f.build();
    ASSERT_EQ(snapshot.regionItems().size(), 4u);
    EXPECT_EQ(idsOf(snapshot.regionItems().at("topLeft")), (std::vector<std::string>{"stray"}));
    EXPECT_TRUE(snapshot.regionItems().at("topRight").empty());
    EXPECT_TRUE(snapshot.regionItems().at("bottomRight").empty());
    // Names come in layout order, not alphabetical order, which would put bottomLeft first.
    EXPECT_EQ(snapshot.regionNames(),
              (std::vector<std::string>{"topLeft", "topRight", "bottomLeft", "bottomRight"}));
}

TEST(SplitCompositeSnapshot, AbsentLayoutListsAndHashesAsTwo) {
    SplitFixture f;
    SplitCompositeSnapshot absent = f.build();
    f.split.splitLayout = SplitLayout::two;
    SplitCompositeSnapshot two = f.build();
    EXPECT_EQ(absent.regionNames(), (std::vector<std::string>{"left", "right"}));
    EXPECT_EQ(absent.regionItems(), two.regionItems());
    // Writing the default layout out explicitly must not look like new content.
    EXPECT_EQ(absent.contentHash(), two.contentHash());
}

TEST(SplitCompositeSnapshot, IdentityIsItemVersionAndHash) {
    SplitFixture f;
    SplitCompositeSnapshot snapshot = f.build(7);
    // The three parts are joined by colons; the hash is signed, so the last part may begin with a
    // minus.
    EXPECT_EQ(snapshot.identity(), "split:7:" + std::to_string(snapshot.contentHash()));
    // The version is part of the identity, not of the hash.
    SplitCompositeSnapshot later = f.build(8);
    EXPECT_EQ(later.contentHash(), snapshot.contentHash());
    EXPECT_NE(later.identity(), snapshot.identity());
}

TEST(SplitCompositeSnapshot, HashIsTheSameInEveryRun) {
    // Pinned: a hash seeded per process, or fed from unordered containers, would break this.
    SplitFixture f;
    // Two builds in one process would agree even with a per-process seed; the literal below is
    // what catches that. It also moves when the hashed fields, their order or the hashed values of
    // the fixture change, and then has to be renewed.
    EXPECT_EQ(f.build().contentHash(), f.build().contentHash());
    EXPECT_EQ(f.build().identity(), "split:7:-2329454712954318800");
}

// One change to a fresh fixture, and whether the hash must then differ from that of the untouched
// fixture.
struct HashCase {
    const char* name;
    std::function<void(SplitFixture&)> change;
    bool changesHash;
};

TEST(SplitCompositeSnapshot, HashFollowsWhatTheSplitDrawsAndNothingElse) {
    // A field added to the hash belongs in the first group, a field left out on purpose in the
    // second. The audio child sits in the second although its region, right, exists: no region can
    // play it, so its out point draws nothing.
    const HashCase cases[] = {
        // Changes of what is drawn.
        {"child out point", [](SplitFixture& f) { f.items["video"].outPoint = 9000; }, true},
        {"child in point", [](SplitFixture& f) { f.items["video"].inPoint = 500; }, true},
        {"child duration", [](SplitFixture& f) { f.items["image"].duration = 6; }, true},
        {"child transition",
         [](SplitFixture& f) { f.items["image"].transition = PlaybackTransition::dissolve; }, true},
        {"child transition duration", [](SplitFixture& f) { f.items["image"].transitionDuration = 1.0; },
         true},
        {"child media key", [](SplitFixture& f) { f.items["image"].mediaId = "mx"; }, true},
        {"file id", [](SplitFixture& f) { f.media["mv"].cacheable()->fileId = "f-other"; }, true},
        {"file type", [](SplitFixture& f) { f.media["mv"].cacheable()->fileType = "mov"; }, true},
        {"media duration", [](SplitFixture& f) { f.media["mv"].cacheable()->durationSeconds = 31; }, true},
        {"subtitles shown", [](SplitFixture& f) { f.items["video"].showSubtitles = true; }, true},
        {"stream url", [](SplitFixture& f) { f.media["st"].stream()->url = "https://example.test/b.m3u8"; },
         true},
        {"stream type", [](SplitFixture& f) { f.media["st"].stream()->type = StreamType::Image; }, true},
        {"split transition duration", [](SplitFixture& f) { f.split.transitionDuration = 2.0; }, true},
        {"split transition", [](SplitFixture& f) { f.split.transition = PlaybackTransition::dissolve; },
         true},
        {"split duration", [](SplitFixture& f) { f.split.duration = 60; }, true},
        {"split next action", [](SplitFixture& f) { f.split.nextAction = NextAction::loop; }, true},
        {"split layout", [](SplitFixture& f) { f.split.splitLayout = SplitLayout::largeLeft; }, true},
        {"region fit", [](SplitFixture& f) { (*f.split.splitFits)["right"] = SplitFit::fit; }, true},
        {"child moves region", [](SplitFixture& f) { f.items["image"].splitRegion = "right"; }, true},
        {"child order", [](SplitFixture& f) { f.items["video"].sort = 9; }, true},
        {"ids trade characters",
         [](SplitFixture& f) {
             // Joined, "f-video" + "mp4" and "f-videom" + "p4" both read "f-videomp4". The hashes
             // differ only if the hash keeps the boundary between the fields.
             f.media["mv"].cacheable()->fileId = "f-videom";
             f.media["mv"].cacheable()->fileType = "p4";
         },
         true},
        // Changes the split does not draw.
        {"child name", [](SplitFixture& f) { f.items["video"].name = "Renamed"; }, false},
        {"child volume", [](SplitFixture& f) { f.items["video"].volume = 30; }, false},
        {"child overlay flag", [](SplitFixture& f) { f.items["video"].showOverlay = true; }, false},
        {"child next action", [](SplitFixture& f) { f.items["video"].nextAction = NextAction::pause; },
         false},
        {"split name", [](SplitFixture& f) { f.split.name = "Renamed"; }, false},
        {"media name and size",
         [](SplitFixture& f) {
             // Two fields change at once; the case expects that neither reaches the hash.
             f.media["mv"].cacheable()->name = "Other";
             f.media["mv"].cacheable()->size = "999";
         },
         false},
        {"media cache state and source",
         [](SplitFixture& f) {
             f.media["mv"].cacheable()->isCached = true;
             f.media["mv"].cacheable()->mediaSource = MediaSource::externalMedia;
         },
         false},
        {"stream name", [](SplitFixture& f) { f.media["st"].stream()->name = "Other"; }, false},
        {"subtitles asked for on an image", [](SplitFixture& f) { f.items["image"].showSubtitles = true; },
         false},
        {"subtitles asked for but not cached",
         [](SplitFixture& f) {
             // This flag alone changes the hash, as the case "subtitles shown" demands. With the
             // cached flag cleared below it, no subtitles can be drawn and the hash must fall back
             // to the base value.
             f.items["video"].showSubtitles = true;
             f.media["mv"].cacheable()->isSubtitleCached = false;
         },
         false},
        {"fit of a region outside the layout",
         [](SplitFixture& f) { (*f.split.splitFits)["quad"] = SplitFit::fit; }, false},
        {"child outside every region", [](SplitFixture& f) { f.items["audio"].outPoint = 1; }, false},
    };
    // The temporary fixture and snapshot live until the end of this statement, and the hash is
    // copied out as a plain number.
    const std::int64_t base = SplitFixture{}.build().contentHash();
    for (const HashCase& c : cases) {
        // A new fixture for each case keeps changes from adding up.
        SplitFixture f;
        c.change(f);
        // One comparison covers both directions: a missing change and an unwanted one both fail,
        // under the name of the case.
        EXPECT_EQ(f.build().contentHash() != base, c.changesHash) << c.name;
    }
}

TEST(SplitCompositeSnapshot, CacheFilesAreTheMediaFilesOfAllChildren) {
    SplitFixture f;
    f.split.childItemIds->push_back("gone");
    // Unlike "gone", this child has an item, but its mediaId leads to no media record. Both kinds
    // of gap are passed over without an error.
    f.items["nomedia"] = {.id = "nomedia", .playlistId = "p", .mediaId = "unknown", .splitRegion = "left"};
    f.split.childItemIds->push_back("nomedia");
    // Regions do not matter (audio and the stray child count); streams and missing records add nothing.
    EXPECT_EQ(f.build().cacheFileIds(), (std::set<std::string>{"f-video", "f-image", "f-audio", "f-stray"}));

    // A split with no child list at all gives an empty set, the same as having nothing to cache.
    f.split.childItemIds.reset();
    EXPECT_TRUE(f.build().cacheFileIds().empty());
}

// The expected value is in seconds, and nullopt means the split does not advance by time. The next
// action is decided first, then the split's own duration, then the estimate from the children.
TEST(SplitCompositeSnapshot, AdvanceDuration) {
    struct Case {
        const char* name;
        std::function<void(SplitFixture&)> change;
        std::optional<double> expected;
    };
    // Lengths add up within a region, so left gives 8 + 5 = 13 and right 20. An own duration of 12
    // wins although it is shorter than the estimate. One child of unknown length voids the
    // estimate, even with the 13 s of the other region known.
    const Case cases[] = {
        // left: video 8 s (out point) + image 5 s; right: stream 20 s. The longest region wins.
        {"estimate over all regions", [](SplitFixture&) {}, 20.0},
        {"own duration wins", [](SplitFixture& f) { f.split.duration = 12; }, 12.0},
        {"pause never advances",
         [](SplitFixture& f) {
             // The duration is set so that the case proves pause outranks it; otherwise 12 would
             // be the answer.
             f.split.duration = 12;
             f.split.nextAction = NextAction::pause;
         },
         std::nullopt},
        {"loop never advances",
         [](SplitFixture& f) {
             // As with pause, a set duration must not make a looping split advance.
             f.split.duration = 12;
             f.split.nextAction = NextAction::loop;
         },
         std::nullopt},
        {"unknown child length gives no estimate",
         [](SplitFixture& f) { f.items["stream"].duration.reset(); }, std::nullopt},
        {"no region children gives no estimate", [](SplitFixture& f) { f.split.childItemIds->clear(); },
         std::nullopt},
    };
    for (const Case& c : cases) {
        SplitFixture f;
        c.change(f);
        // An empty optional equals only another empty one, so a result of 0 would not pass for
        // "never advances".
        EXPECT_EQ(f.build().advanceDuration(), c.expected) << c.name;
    }
}

}  // namespace
}  // namespace tarvello

/*
 * Exercises the rules that decide which playlist items can play, in what order, and where playback
 * goes next. Small builders make items and media, and Content collects them in the two maps that
 * the rules take as arguments, linking parents and children in both directions. Many rules accept
 * a null media map, which means that media cannot be checked and a media key alone is enough. Mix
 * and split items are judged by their children, and playlist navigation builds on the same
 * playability test.
 */
#include "model/PlaylistRules.h"

#include <gtest/gtest.h>

namespace tarvello {
namespace {

using Ids = std::vector<std::string>;

// Without a media or stream id this item is not playable, which the tests use for broken entries.
PlaylistItem item(const std::string& id, std::int64_t sort = 0) {
    return PlaylistItem{.id = id, .playlistId = "p", .sort = sort, .nextAction = NextAction::next};
}

PlaylistItem withMedia(PlaylistItem value, const std::string& mediaId) {
    value.mediaId = mediaId;
    return value;
}

// When the duration is left out the media has none, and the split estimate then depends on the
// kind of media.
Media file(const std::string& id, MediaType type, std::optional<std::int64_t> duration = std::nullopt) {
    return Media(CacheableMedia{
        .id = id, .fileId = id, .fileType = "bin", .mediaType = type, .durationSeconds = duration});
}

Media stream(const std::string& id, StreamType type) {
    return Media(StreamMedia{.id = id, .type = type});
}

// A tiny content model built up per test.
struct Content {
    ItemsById items;
    MediaById media;

    // std::move is only a cast, so value.id is still intact when the map looks up the key; the
    // contents move in the assignment afterwards. An item with the same id is replaced.
    PlaylistItem& add(PlaylistItem value) { return items[value.id] = std::move(value); }
    void addMedia(Media value) { media[value.id()] = std::move(value); }
    // Takes the parent by value, so the caller's copy stays without children and can be passed
    // again to rebuild it. Children keep the argument order in childItemIds, which lets tests show
    // that the rules do the sorting. Children from an earlier call stay in the map but are no
    // longer listed by the parent.
    PlaylistItem& parent(PlaylistItem value, std::vector<PlaylistItem> children) {
        value.childItemIds = Ids{};
        for (PlaylistItem& child : children) {
            child.parentItemId = value.id;
            value.childItemIds->push_back(child.id);
            add(child);
        }
        return add(value);
    }
};

// A null track gives a child that belongs to neither side of a mix.
PlaylistItem onTrack(const std::string& id, std::optional<MixTrack> track, std::int64_t sort = 0) {
    PlaylistItem child = item(id, sort);
    child.mixTrack = track;
    return child;
}

// Sets the media id in any case, so a test that wants a stream child has to reset it first,
// because the media id is looked at before the stream id.
PlaylistItem inRegion(const std::string& id, const std::string& region, const std::string& mediaId,
                      std::int64_t sort = 0) {
    PlaylistItem child = withMedia(item(id, sort), mediaId);
    child.splitRegion = region;
    return child;
}

TEST(PlaylistRules, ChildOrderIsSortThenId) {
    // Items b and a tie on sort 2, so the id decides between them, while z comes first through its
    // lower sort in spite of its id.
    std::vector<PlaylistItem> children{item("b", 2), item("z", 1), item("a", 2)};
    sortByChildOrder(children);
    Ids ids;
    for (const PlaylistItem& child : children)
        ids.push_back(child.id);
    EXPECT_EQ(ids, (Ids{"z", "a", "b"}));
}

TEST(PlaylistRules, MixDriverAndTracks) {
    using Children = std::vector<PlaylistItem>;
    // The wanted driver counts only if its track has a child; otherwise the track that has one
    // takes over. With both tracks filled and no wish, visual wins, and with no child on a track
    // there is no driver.
    const Children none{onTrack("a", std::nullopt)};
    const Children audioOnly{onTrack("a", MixTrack::audio)};
    const Children visualOnly{onTrack("v", MixTrack::visual)};
    EXPECT_EQ(effectiveMixDriver(std::nullopt, none), std::nullopt);
    EXPECT_EQ(effectiveMixDriver(std::nullopt, audioOnly), MixTrack::audio);
    EXPECT_EQ(effectiveMixDriver(MixTrack::audio, visualOnly), MixTrack::visual);
    EXPECT_EQ(effectiveMixDriver(MixTrack::audio, Children{audioOnly[0], visualOnly[0]}), MixTrack::audio);
    EXPECT_EQ(effectiveMixDriver(std::nullopt, Children{audioOnly[0], visualOnly[0]}), MixTrack::visual);

    // The visual children have sorts 2, 2 and 1 in this order; the result v0, v1, v2 needs the
    // sort first and then the id for the tie.
    Children mixed{onTrack("v2", MixTrack::visual, 2), onTrack("a1", MixTrack::audio, 0),
                   onTrack("v1", MixTrack::visual, 2), onTrack("v0", MixTrack::visual, 1)};
    EXPECT_EQ(mixTrackItemIds(MixTrack::visual, mixed), (Ids{"v0", "v1", "v2"}));
    EXPECT_EQ(mixTrackItemIds(MixTrack::audio, mixed), (Ids{"a1"}));

    Content content;
    PlaylistItem mix = item("mix");
    mix.itemType = PlaylistItemType::mix;
    // A mix whose only child is on no track has nothing to play.
    content.parent(mix, {onTrack("plain", std::nullopt)});
    EXPECT_FALSE(isPlayable(content.items.at("mix"), content.items, &content.media));
    content.parent(mix, {onTrack("song", MixTrack::audio)});
    // The children's own media are not looked at.
    EXPECT_TRUE(isPlayable(content.items.at("mix"), content.items, &content.media));
}

TEST(PlaylistRules, PlainItemsArePlayableByTheirFirstMediaKey) {
    Content content;
    content.addMedia(file("doc", MediaType::document));
    content.addMedia(stream("live", StreamType::HLS));
    PlaylistItem doc = withMedia(item("doc-item"), "doc");
    // Has an unknown media id and a valid stream id. The media id decides alone, so the item is
    // not playable and does not fall back to its stream.
    PlaylistItem missing = withMedia(item("missing-item"), "nothing");
    missing.streamId = "live";
    PlaylistItem live = item("live-item");
    live.streamId = "live";
    PlaylistItem bare = item("bare");

    EXPECT_TRUE(isPlayable(doc, content.items, &content.media));
    EXPECT_FALSE(isPlayable(missing, content.items, &content.media));
    EXPECT_TRUE(isPlayable(live, content.items, &content.media));
    EXPECT_FALSE(isPlayable(bare, content.items, &content.media));
    // Without a media map any media key will do.
    EXPECT_TRUE(isPlayable(missing, content.items, nullptr));
    EXPECT_FALSE(isPlayable(bare, content.items, nullptr));
}

TEST(PlaylistRules, SplitRegions) {
    Content content;
    content.addMedia(file("song", MediaType::audio));
    content.addMedia(file("pic", MediaType::image));
    content.addMedia(file("clip", MediaType::video));
    content.addMedia(stream("board", StreamType::WebPage));

    PlaylistItem split = item("split");
    split.itemType = PlaylistItemType::split;
    content.parent(split, {inRegion("audio", "left", "song")});
    EXPECT_FALSE(isPlayable(content.items.at("split"), content.items, &content.media));  // no layout
    // The children were stored without a layout above, so the split has to be put into the map
    // again for the layout to count.
    split.splitLayout = SplitLayout::two;
    content.parent(split, {inRegion("audio", "left", "song")});
    // With the media map the only child is seen to be audio, which does not fill a region. Without
    // the map its type is unknown, so the next check accepts it.
    EXPECT_FALSE(isPlayable(content.items.at("split"), content.items, &content.media));
    EXPECT_TRUE(isPlayable(content.items.at("split"), content.items, nullptr));

    PlaylistItem web = inRegion("web", "left", "", 5);
    web.mediaId.reset();
    web.streamId = "board";
    // Of these seven, audio drops out by media type, gone by its unknown media, and elsewhere
    // because the two-part layout has no topLeft. That leaves p1 and p2, tied on sort 1, then web
    // with sort 5 on the left, and clip on the right.
    content.parent(split, {inRegion("audio", "left", "song"), web, inRegion("p2", "left", "pic", 1),
                           inRegion("p1", "left", "pic", 1), inRegion("elsewhere", "topLeft", "pic"),
                           inRegion("clip", "right", "clip"), inRegion("gone", "right", "unknown")});
    EXPECT_TRUE(isPlayable(content.items.at("split"), content.items, &content.media));
    std::vector<PlaylistItem> children = childItems(content.items.at("split"), content.items);
    EXPECT_EQ(splitRegionItemIds(SplitLayout::two, children, content.items, &content.media),
              (SplitRegionItemIds{{"left", {"p1", "p2", "web"}}, {"right", {"clip"}}}));
    // The same children under another layout: regions without a child still appear, with an empty
    // list, so callers can look up each region of the layout.
    EXPECT_EQ(splitRegionItemIds(SplitLayout::quad, children, content.items, &content.media),
              (SplitRegionItemIds{
                  {"topLeft", {"elsewhere"}}, {"topRight", {}}, {"bottomLeft", {}}, {"bottomRight", {}}}));
    // With no media map the audio child is kept, and its sort of 0 puts it first.
    EXPECT_EQ(splitRegionItemIds(SplitLayout::two, children, content.items, nullptr).at("left"),
              (Ids{"audio", "p1", "p2", "web"}));
    // Children are resolved through the item map too, so an empty map leaves the region empty
    // although the vector still holds them.
    EXPECT_EQ(splitRegionItemIds(SplitLayout::two, children, ItemsById{}, nullptr).at("left"), Ids{});
    EXPECT_EQ(splitRegionNames(SplitLayout::largeRight),
              (std::vector<std::string>{"topLeft", "bottomLeft", "largeRight"}));
}

TEST(PlaylistRules, EstimatedSplitDuration) {
    // Only the clip has a length of its own, 30 seconds. The image and the camera stream have
    // none.
    MediaById media{{"pic", file("pic", MediaType::image)},
                    {"clip", file("clip", MediaType::video, 30)},
                    {"cam", stream("cam", StreamType::Image)},
                    {"song", file("song", MediaType::audio)}};
    PlaylistItem image = inRegion("i1", "left", "pic");
    PlaylistItem camera = inRegion("s", "right", "cam");
    camera.mediaId.reset();
    camera.streamId = "cam";
    camera.duration = 12;
    // In and out points are milliseconds while durations are seconds: 10000 - 2500 is 7500 ms, or
    // 7.5 s.
    PlaylistItem video = inRegion("v", "right", "clip");
    video.inPoint = 2500;
    video.outPoint = 10000;
    PlaylistItem fullVideo = inRegion("v2", "left", "clip");
    fullVideo.inPoint = 1000;
    // An explicit zero is not the same as no duration: it gives no estimate instead of the image
    // default.
    PlaylistItem zero = inRegion("z", "left", "pic");
    zero.duration = 0;
    PlaylistItem song = inRegion("a", "left", "song");
    PlaylistItem noRegion = withMedia(item("n"), "pic");

    struct Case {
        std::vector<PlaylistItem> children;
        std::optional<std::int64_t> expected;
    };
    // Durations add up within a region and the longest region wins. An image without a duration
    // counts 10 s, so left 10 against right 12 gives 12, and a second image on the left makes it
    // 20. One child without a usable duration, known media or region leaves the whole split
    // without an estimate.
    const Case cases[] = {
        {{}, std::nullopt},
        {{image, camera}, 12},
        {{image, camera, inRegion("i2", "left", "pic")}, 20},
        {{video}, 8},           // 7.5 s rounded up
        {{camera, video}, 20},  // 19.5 s in one region
        {{fullVideo}, 29},      // media length minus the in-point
        {{zero}, std::nullopt},
        {{song}, std::nullopt},  // audio needs its own duration
        {{image, noRegion}, std::nullopt},
        {{inRegion("x", "left", "unknown")}, std::nullopt},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(estimatedSplitDuration(cases[i].children, media), cases[i].expected) << "case " << i;
    }
}

TEST(PlaylistRules, PlayableIndexNavigation) {
    Content content;
    content.addMedia(file("m", MediaType::video));
    // Only positions 1 and 4 are playable: the x items have no media, and the last id is not in
    // the item map at all.
    Playlist playlist{.id = "p", .name = "P", .itemIds = {"x0", "ok1", "x2", "x3", "ok4", "missing"}};
    for (const char* id : {"x0", "x2", "x3"})
        content.add(item(id));
    for (const char* id : {"ok1", "ok4"})
        content.add(withMedia(item(id), "m"));

    EXPECT_EQ(playableItemIndices(playlist, content.items, &content.media), (std::vector<int>{1, 4}));
    // The search includes the start index and wraps around, so 4 yields itself and 5 goes on to 1.
    EXPECT_EQ(firstPlayableIndex(2, playlist, content.items, &content.media), 4);
    EXPECT_EQ(firstPlayableIndex(4, playlist, content.items, &content.media), 4);
    EXPECT_EQ(firstPlayableIndex(5, playlist, content.items, &content.media), 1);
    // The next index lies strictly after the given one and wraps only when asked to. Passing -1
    // therefore means before the first item.
    EXPECT_EQ(nextPlayableIndex(4, playlist, content.items, &content.media, false), std::nullopt);
    EXPECT_EQ(nextPlayableIndex(4, playlist, content.items, &content.media, true), 1);
    EXPECT_EQ(nextPlayableIndex(-1, playlist, content.items, &content.media, false), 1);
    EXPECT_EQ(nextPlayableIndex(1, playlist, content.items, &content.media, false), 4);
    // Going back also excludes the given index, but it has no wrap: from 1 there is nothing
    // earlier to play.
    EXPECT_EQ(previousPlayableIndex(4, playlist, content.items, &content.media), 1);
    EXPECT_EQ(previousPlayableIndex(3, playlist, content.items, &content.media), 1);
    EXPECT_EQ(previousPlayableIndex(5, playlist, content.items, &content.media), 4);
    EXPECT_EQ(previousPlayableIndex(1, playlist, content.items, &content.media), std::nullopt);
    // An index past what an int holds still compares as the position it is.
    EXPECT_EQ(nextPlayableIndex(std::int64_t{1} << 32, playlist, content.items, &content.media, false),
              std::nullopt);

    // With nothing playable the search must end with no result, even when wrapping is allowed.
    Playlist nothing{.id = "q", .name = "Q", .itemIds = {"x0"}};
    EXPECT_EQ(firstPlayableIndex(0, nothing, content.items, &content.media), std::nullopt);
    EXPECT_EQ(nextPlayableIndex(0, nothing, content.items, &content.media, true), std::nullopt);
    EXPECT_EQ(previousPlayableIndex(1, nothing, content.items, &content.media), std::nullopt);
}

TEST(PlaylistRules, NextIndexSkipping) {
    // The search starts after the given index, wraps, and looks at that index last. So from 1 with
    // a and c skipped it comes back to 1, and it gives nothing only when all ids are skipped or
    // the list is empty.
    const Ids ids{"a", "b", "c"};
    EXPECT_EQ(nextIndexSkipping(1, ids, {}), 2);
    EXPECT_EQ(nextIndexSkipping(1, ids, {"c"}), 0);
    EXPECT_EQ(nextIndexSkipping(1, ids, {"a", "c"}), 1);
    EXPECT_EQ(nextIndexSkipping(1, ids, {"a", "b", "c"}), std::nullopt);
    EXPECT_EQ(nextIndexSkipping(0, {}, {}), std::nullopt);
    EXPECT_EQ(nextIndexSkipping(2, ids, {}), 0);
}

TEST(PlaylistRules, UpdatedMixTrackQueue) {
    // The media id is a parameter so that a case can keep the child's id and change just what it
    // plays.
    auto child = [](const std::string& id, std::int64_t sort, const std::string& media = "m") {
        PlaylistItem value = withMedia(onTrack(id, MixTrack::audio, sort), media);
        return value;
    };
    // The earlier queue has a different order from the sorts, c, a, b against a, b, c, so that
    // keeping the order and rebuilding it give different results.
    ItemsById before{{"a", child("a", 0)}, {"b", child("b", 1)}, {"c", child("c", 2)}};
    const Ids previous{"c", "a", "b"};

    struct Case {
        std::vector<PlaylistItem> now;
        bool keepOrder;
        std::optional<std::size_t> previousIndex;
        // Holds the new queue, the index to play in it, and a flag saying whether what plays there
        // differs from before.
        MixTrackQueueUpdate expected;
    };
    // Index 0 of the earlier queue is c. If c stays, new ids join at the end and the flag is
    // false; if c is removed or gets other media, the flag is true. Without keepOrder the queue
    // follows the sorts and the index moves with c from 0 to 2. A missing or out-of-range index
    // such as 7 starts at the first child. When everything is gone, the flag is true only if
    // something was current before.
    const Case cases[] = {
        {{child("a", 0), child("b", 1), child("d", 3)}, true, 0, {{"a", "b", "d"}, 0, true}},
        {{child("a", 0), child("b", 1), child("c", 2), child("d", 3)},
         true,
         0,
         {{"c", "a", "b", "d"}, 0, false}},
        {{child("a", 0), child("b", 1), child("c", 2, "other"), child("d", 3)},
         true,
         0,
         {{"c", "a", "b", "d"}, 0, true}},
        {{child("a", 0), child("b", 1), child("c", 2), child("d", 3)},
         false,
         0,
         {{"a", "b", "c", "d"}, 2, false}},
        {{child("c", 2), child("d", 3)}, true, 1, {{"c", "d"}, 0, true}},  // a and b gone: back to the first
        {{child("a", 0)}, true, std::nullopt, {{"a"}, 0, true}},
        {{child("a", 0)}, true, 7, {{"a"}, 0, true}},
        {{}, true, std::nullopt, {{}, std::nullopt, false}},
        {{}, true, 0, {{}, std::nullopt, true}},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        EXPECT_EQ(
            updatedMixTrackQueue(MixTrack::audio, previous, c.previousIndex, before, c.now, c.keepOrder),
            c.expected)
            << "case " << i;
    }
}

TEST(PlaylistRules, ThumbnailGroupsAndEntries) {
    Content content;
    content.addMedia(file("m", MediaType::video));
    PlaylistItem mix = item("mix");
    mix.itemType = PlaylistItemType::mix;
    // The children are listed out of order and include an audio child, which must not produce a
    // thumbnail.
    content.parent(mix, {withMedia(onTrack("v2", MixTrack::visual, 2), "m"), onTrack("song", MixTrack::audio),
                         withMedia(onTrack("v1", MixTrack::visual, 1), "m")});
    content.add(withMedia(item("plain"), "m"));
    content.add(item("broken"));
    Playlist playlist{.id = "p", .name = "P", .itemIds = {"plain", "broken", "mix", "unknown"}};

    std::vector<PlaylistThumbnailGroup> groups = thumbnailGroups(playlist, content.items, &content.media);
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].playlistIndex, 0);
    EXPECT_EQ(groups[0].entries.size(), 1u);
    EXPECT_EQ(groups[0].entries[0].item.id, "plain");
    // The index is the position in the playlist, not among the groups: the unplayable item at 1 is
    // skipped, yet the mix keeps 2.
    EXPECT_EQ(groups[1].playlistIndex, 2);
    EXPECT_EQ(groups[1].id(), "mix");

    std::vector<PlaylistThumbnailEntry> entries = thumbnailEntries(playlist, content.items, &content.media);
    Ids ids;
    // Pairs each entry with its parent: a plain item is its own parent, while a mix gives one
    // entry per visual child in sort order.
    for (const PlaylistThumbnailEntry& entry : entries)
        ids.push_back(entry.parentItem.id + "/" + entry.id());
    EXPECT_EQ(ids, (Ids{"plain/plain", "mix/v1", "mix/v2"}));
    // Asked for directly, an unplayable item gives no group at all rather than an empty one.
    EXPECT_EQ(thumbnailGroup(1, "broken", content.items, &content.media), std::nullopt);
}

}  // namespace
}  // namespace tarvello

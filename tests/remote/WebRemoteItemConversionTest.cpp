/*
 * Checks how a playlist item is turned into what the remote shows: kind, name, duration,
 * subtitles, thumbnail, and the summary of a mix or the regions of a split. A test adds media and
 * items to the harness, starts it and then converts by id, so the rows of a table can share one
 * start if their ids differ. What an item does not say itself comes from its media, and parents
 * and children find each other through their ids. Mixes and regions are compared as whole values,
 * so a wrong field anywhere in them fails the test.
 */
#include <gtest/gtest.h>

#include "RemoteHarness.h"
#include "remote/WebRemoteItemConversion.h"
#include "remote/WebRemotePaths.h"

namespace tarvello::testing {
namespace {

class WebRemoteConversion : public ::testing::Test {
  protected:
    WebRemoteItem convert(const std::string& id) {
        return makeWebRemoteItem(*h.state, h.catalog, h.item(id));
    }
    // Summarises the mix item itself. Converting that item does not give this, because only its
    // children carry a mix.
    WebRemoteMix mixOf(const std::string& id) { return makeWebRemoteMix(*h.state, h.catalog, h.item(id)); }

    RemoteHarness h;
};

// The item's own duration is used when it is above zero, otherwise the media's, cut by the in and
// out points. A result of zero or less becomes no duration at all instead of 0.
TEST_F(WebRemoteConversion, DurationsComeFromItemOrMediaCutByInAndOutPoints) {
    struct Case {
        const char* name;
        // Durations are in whole seconds, while the in and out points are in milliseconds.
        std::optional<std::int64_t> itemSeconds;
        std::optional<std::int64_t> mediaSeconds;
        std::optional<std::int64_t> in;
        std::optional<std::int64_t> out;
        std::optional<std::int64_t> expected;
    };
    // For a file of 10 s, an in point of 1500 leaves 8.5 s, shown as 9, and 7500 leaves 2.5 s,
    // shown as 3; rounding halves to the even number would give 8 and 2. An in point of 9600
    // leaves 0.4 s, which rounds to 0 and so counts as none. Negative points are raised to 0: an
    // in point of -2000 keeps all 10 s, an out point of -5 leaves nothing.
    const std::vector<Case> cases = {
        {"the item's own duration wins", 8, 12, {}, {}, 8},
        {"a zero item duration falls back to the media", 0, 12, {}, {}, 12},
        {"a negative item duration falls back to the media", -3, 12, {}, {}, 12},
        {"counted from the in point, 8.5 rounds up", {}, 10, 1500, {}, 9},
        {"a half rounds away from zero", {}, 10, 7500, {}, 3},
        {"the out point cuts the file", {}, 10, {}, 4000, 4},
        {"an out point beyond the file changes nothing", {}, 10, {}, 60000, 10},
        {"an out point of 0 leaves no duration", {}, 10, {}, 0, std::nullopt},
        {"an out point below 1 counts as 0", {}, 10, {}, -5, std::nullopt},
        {"an out point before the in point leaves none", {}, 10, 5000, 2000, std::nullopt},
        {"an in point below 1 counts as 0", {}, 10, -2000, {}, 10},
        {"what rounds to 0 is no duration", {}, 10, 9600, {}, std::nullopt},
        {"a media duration of 0 is unknown", {}, 0, {}, {}, std::nullopt},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        std::string id = "c" + std::to_string(i);
        h.add(fileMedia("m" + id, MediaType::video, cases[i].mediaSeconds));
        PlaylistItem item = playlistItem(id, "m" + id);
        item.duration = cases[i].itemSeconds;
        item.inPoint = cases[i].in;
        item.outPoint = cases[i].out;
        h.add(item);
    }
    h.start();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        WebRemoteItem item = convert("c" + std::to_string(i));
        EXPECT_EQ(item.durationSeconds, cases[i].expected) << cases[i].name;
        // Exactly one of the two is present: a reason is given when the duration is missing and
        // never beside a duration.
        EXPECT_EQ(item.durationDebugReason.has_value(), !cases[i].expected.has_value()) << cases[i].name;
    }
}

// A stream has no file to measure, so without a duration of its own it shows none, and no reason
// either, since nothing went wrong. The kind follows the stream type, and the thumbnail is a fixed
// picture for all three.
TEST_F(WebRemoteConversion, StreamsShowTheirTypeThePlaceholderAndOnlyTheirOwnDuration) {
    struct Case {
        StreamType type;
        WebRemoteItemKind kind;
    };
    const std::vector<Case> cases = {{StreamType::HLS, WebRemoteItemKind::video},
                                     {StreamType::Image, WebRemoteItemKind::image},
                                     {StreamType::WebPage, WebRemoteItemKind::web}};
    for (std::size_t i = 0; i < cases.size(); ++i) {
        std::string id = "s" + std::to_string(i);
        h.add(streamMedia("m" + id, cases[i].type));
        PlaylistItem item = playlistItem(id);
        item.streamId = "m" + id;
        // The wish is set on purpose, so that the false expected below comes from the item being a
        // stream.
        item.showSubtitles = true;
        h.add(item);
    }
    PlaylistItem timed = playlistItem("timed");
    // Refers to the media of the first row again. Only the item's own 30 s makes the difference to
    // s0.
    timed.streamId = "ms0";
    timed.duration = 30;
    h.add(timed);
    h.start();

    for (std::size_t i = 0; i < cases.size(); ++i) {
        WebRemoteItem item = convert("s" + std::to_string(i));
        EXPECT_EQ(item.kind, cases[i].kind);
        EXPECT_EQ(item.thumbnailPath, "/assets/thumbnail-stream.svg");
        EXPECT_FALSE(item.subtitles);
        EXPECT_EQ(item.durationSeconds, std::nullopt);
        EXPECT_EQ(item.durationDebugReason, std::nullopt);
        EXPECT_EQ(item.name, "Stream ms" + std::to_string(i));
    }
    EXPECT_EQ(convert("timed").durationSeconds, 30);
}

// A name is taken from the item, then from its media, and at last the item's id stands in, as for
// "lost", whose media does not exist.
TEST_F(WebRemoteConversion, KindNameAndPlaybackTexts) {
    for (auto [id, type] :
         {std::pair{"audio", MediaType::audio}, std::pair{"image", MediaType::image},
          std::pair{"video", MediaType::video}, std::pair{"document", MediaType::document}}) {
        h.add(fileMedia(std::string("m-") + id, type, 5));
        h.add(playlistItem(id, std::string("m-") + id));
    }
    PlaylistItem named = playlistItem("named", "m-video");
    named.name = "Own name";
    named.nextAction = NextAction::loop;
    named.transition = PlaybackTransition::dissolve;
    named.volume = 40;
    h.add(named);
    h.add(playlistItem("lost", "no-such-media"));
    PlaylistItem split = playlistItem("split", "m-video");
    // The item still has a video as its media, which shows that the item type decides the kind
    // before the media does.
    split.itemType = PlaylistItemType::split;
    h.add(split);
    h.start();

    EXPECT_EQ(convert("audio").kind, WebRemoteItemKind::audio);
    EXPECT_EQ(convert("image").kind, WebRemoteItemKind::image);
    EXPECT_EQ(convert("video").kind, WebRemoteItemKind::video);
    EXPECT_EQ(convert("document").kind, WebRemoteItemKind::document);
    EXPECT_EQ(convert("video").name, "Media m-video");
    EXPECT_EQ(convert("split").kind, WebRemoteItemKind::split);

    WebRemoteItem lost = convert("lost");
    EXPECT_EQ(lost.kind, WebRemoteItemKind::unknown);
    EXPECT_EQ(lost.name, "lost");
    EXPECT_EQ(lost.durationDebugReason, std::nullopt);

    WebRemoteItem item = convert("named");
    EXPECT_EQ(item.name, "Own name");
    EXPECT_EQ(item.nextAction, NextAction::loop);
    EXPECT_EQ(item.transition, PlaybackTransition::dissolve);
    EXPECT_EQ(item.volume, 40);
    // Settings the item does not have stay empty and are not replaced by a default, so the remote
    // can tell unset from chosen.
    EXPECT_EQ(convert("video").transition, std::nullopt);
    EXPECT_EQ(convert("video").volume, std::nullopt);
}

// Subtitles show only if the media has captions and the item asks for them outright. An unset wish
// counts as no, and a split shows none even when both conditions hold.
TEST_F(WebRemoteConversion, SubtitlesNeedCaptionsAndTheItemsWish) {
    CacheableMedia captioned = fileMedia("captioned", MediaType::video, 5);
    captioned.hasSubtitle = true;
    h.add(captioned);
    h.add(fileMedia("plain", MediaType::video, 5));
    struct Case {
        const char* id;
        const char* media;
        std::optional<bool> show;
        bool split;
        bool expected;
    };
    const std::vector<Case> cases = {
        {"wanted", "captioned", true, false, true},
        {"not wanted", "captioned", false, false, false},
        {"not said", "captioned", std::nullopt, false, false},
        {"no captions", "plain", true, false, false},
        {"split", "captioned", true, true, false},
    };
    for (const Case& c : cases) {
        PlaylistItem item = playlistItem(c.id, c.media);
        item.showSubtitles = c.show;
        if (c.split)
            item.itemType = PlaylistItemType::split;
        h.add(item);
    }
    h.start();
    for (const Case& c : cases)
        EXPECT_EQ(convert(c.id).subtitles, c.expected) << c.id;
}

// Counts and totals are separate questions. The slides are v1 and v2 with 10 + 20 = 30 s, which is
// the total because the visual side drives. Both songs count, but only one has a known length, so
// the audio time is 60 s. The summary holds, in order, id, name, slide count, total, audio count,
// audio time, shuffle and driver.
TEST_F(WebRemoteConversion, MixSummaryCountsSlidesAndAudioAndTotalsTheDrivingSide) {
    h.add(fileMedia("song", MediaType::audio, 60));
    h.add(fileMedia("song-unknown", MediaType::audio));
    h.add(fileMedia("photo", MediaType::image));
    h.add(fileMedia("clip", MediaType::video, 20));
    h.add(streamMedia("live", StreamType::HLS));
    PlaylistItem mix = playlistItem("mx");
    mix.itemType = PlaylistItemType::mix;
    mix.childItemIds = {{"a1", "a2", "v1", "v2", "v3", "v4", "elsewhere"}};
    h.add(mix);
    h.add(childItem("a1", "mx", "song", MixTrack::audio));
    h.add(childItem("a2", "mx", "song-unknown", MixTrack::audio));
    PlaylistItem photo = childItem("v1", "mx", "photo", MixTrack::visual);
    photo.duration = 10;
    h.add(photo);
    h.add(childItem("v2", "mx", "clip", MixTrack::visual));
    PlaylistItem live = childItem("v3", "mx", std::nullopt, MixTrack::visual);
    live.streamId = "live";
    // Long enough to stand out: if the stream were counted, the total would be 130 s instead of
    // 30.
    live.duration = 100;
    h.add(live);
    h.add(childItem("v4", "mx", std::nullopt, MixTrack::visual));
    PlaylistItem foreign = childItem("elsewhere", "mx", "clip", MixTrack::visual);
    // The mix lists this child and the child names the mix as its parent, but the playlists
    // differ. That alone keeps it out of the count and leaves it without a mix when converted.
    foreign.playlistId = "other";
    h.add(foreign);
    h.start();

    WebRemoteMix summary = mixOf("mx");
    EXPECT_EQ(summary, (WebRemoteMix{"mx", "Mix", 2, 30, 2, 60, false, MixTrack::visual}));

    EXPECT_EQ(convert("v2").mix, summary) << "a child converted alone finds its mix";
    EXPECT_EQ(convert("mx").mix, std::nullopt);
    EXPECT_EQ(convert("mx").kind, WebRemoteItemKind::unknown);
    EXPECT_EQ(convert("elsewhere").mix, std::nullopt) << "a parent in another playlist carries no mix";
}

// The total follows the driving side, so "ad" takes the 60 s of its song although its slide has no
// duration. Unknown times stay empty and do not become 0. A mix with children is driven by the
// visual side unless it says otherwise, and one without children has no driver.
TEST_F(WebRemoteConversion, MixDrivenByAudioAndMixesWithoutDurationsOrChildren) {
    h.add(fileMedia("song", MediaType::audio, 60));
    h.add(fileMedia("photo", MediaType::image));
    PlaylistItem audioDriven = playlistItem("ad");
    audioDriven.itemType = PlaylistItemType::mix;
    audioDriven.mixDriver = MixTrack::audio;
    audioDriven.shuffleAudio = true;
    audioDriven.name = "Evening";
    audioDriven.childItemIds = {{"ad-a", "ad-v"}};
    h.add(audioDriven);
    h.add(childItem("ad-a", "ad", "song", MixTrack::audio));
    h.add(childItem("ad-v", "ad", "photo", MixTrack::visual));

    PlaylistItem untimed = playlistItem("untimed");
    untimed.itemType = PlaylistItemType::mix;
    untimed.childItemIds = {{"u-v"}};
    h.add(untimed);
    h.add(childItem("u-v", "untimed", "photo", MixTrack::visual));

    PlaylistItem empty = playlistItem("empty");
    empty.itemType = PlaylistItemType::mix;
    h.add(empty);
    h.start();

    EXPECT_EQ(mixOf("ad"), (WebRemoteMix{"ad", "Evening", 1, 60, 1, 60, true, MixTrack::audio}));
    EXPECT_EQ(mixOf("untimed"),
              (WebRemoteMix{"untimed", "Mix", 1, std::nullopt, 0, std::nullopt, false, MixTrack::visual}));
    EXPECT_EQ(mixOf("empty"),
              (WebRemoteMix{"empty", "Mix", 0, std::nullopt, 0, std::nullopt, false, std::nullopt}));
}

// A plain audio item with slides is summarised like a mix driven by audio: the total is the 120 s
// of the song and not the 10 s of the slide, and the name is that of the song's media. A video
// item with a child gets no such summary.
TEST_F(WebRemoteConversion, AnAudioItemCarriesTheSlidesThatPlayOverIt) {
    h.add(fileMedia("song", MediaType::audio, 120));
    h.add(fileMedia("photo", MediaType::image));
    h.add(fileMedia("clip", MediaType::video, 20));
    PlaylistItem song = playlistItem("song-item", "song");
    song.childItemIds = {{"slide"}};
    h.add(song);
    PlaylistItem slide = childItem("slide", "song-item", "photo", MixTrack::visual);
    slide.duration = 10;
    h.add(slide);
    PlaylistItem video = playlistItem("video-item", "clip");
    video.childItemIds = {{"over-video"}};
    h.add(video);
    h.add(childItem("over-video", "video-item", "photo", MixTrack::visual));
    h.start();

    EXPECT_EQ(convert("slide").mix,
              (WebRemoteMix{"song-item", "Media song", 1, 120, 1, 120, false, MixTrack::audio}));
    EXPECT_EQ(convert("over-video").mix, std::nullopt);
}

// The layout decides which regions exist and in what order, so quad gives four even though only
// two of them have children. Each region takes the first thumbnail found among its children and
// falls back to fill when no fit is set.
TEST_F(WebRemoteConversion, SplitRegionsFollowTheLayoutWithFirstThumbnailAndFit) {
    CacheableMedia bare = fileMedia("bare", MediaType::image);
    CacheableMedia pictured = fileMedia("pictured", MediaType::image);
    h.add(bare);
    h.add(pictured);
    h.add(streamMedia("live", StreamType::HLS));
    // Only this media gets a thumbnail file. In topLeft the first child, r1, has none, so the
    // region has to go on to r2.
    RemoteHarness::write(h.thumbnailOf(pictured), pngSignature);
    PlaylistItem split = playlistItem("sp");
    split.itemType = PlaylistItemType::split;
    split.splitLayout = SplitLayout::quad;
    split.splitFits = {{{"topLeft", SplitFit::fit}, {"topRight", SplitFit::fill}}};
    split.childItemIds = {{"r1", "r2", "r3"}};
    h.add(split);
    auto regionChild = [](const std::string& id, std::optional<std::string> media, const std::string& region,
                          std::int64_t sort) {
        PlaylistItem child = childItem(id, "sp", std::move(media), std::nullopt, sort);
        child.splitRegion = region;
        return child;
    };
    h.add(regionChild("r1", "bare", "topLeft", 0));
    h.add(regionChild("r2", "pictured", "topLeft", 1));
    PlaylistItem live = regionChild("r3", std::nullopt, "bottomRight", 0);
    // The stream needs no thumbnail file, because its region shows the fixed stream picture.
    live.streamId = "live";
    h.add(live);
    // Without a layout there are no regions to name, so the list is absent and not merely empty.
    PlaylistItem noLayout = playlistItem("no-layout");
    noLayout.itemType = PlaylistItemType::split;
    h.add(noLayout);
    h.start();

    WebRemoteItem item = convert("sp");
    EXPECT_EQ(item.kind, WebRemoteItemKind::split);
    EXPECT_EQ(item.splitLayout, SplitLayout::quad);
    // The split itself has no media and so no picture; its thumbnails are found only in the
    // regions.
    EXPECT_EQ(item.thumbnailPath, std::nullopt);
    std::vector<WebRemoteSplitRegion> expected = {
        {"topLeft", "/api/thumbnail/r2", SplitFit::fit},
        {"topRight", std::nullopt, SplitFit::fill},
        {"bottomLeft", std::nullopt, SplitFit::fill},
        {"bottomRight", "/assets/thumbnail-stream.svg", SplitFit::fill}};
    EXPECT_EQ(item.splitRegions, expected);

    WebRemoteItem bareSplit = convert("no-layout");
    EXPECT_EQ(bareSplit.splitLayout, std::nullopt);
    EXPECT_EQ(bareSplit.splitRegions, std::nullopt);
}

// An item id may hold any character, but in the path it has to remain one segment. In "a/b c" the
// slash becomes %2F and the space %20; a bare slash would split the id in two.
TEST_F(WebRemoteConversion, ThumbnailPathsEncodeTheItemIdAsOneSegment) {
    CacheableMedia pictured = fileMedia("pictured", MediaType::video, 5);
    h.add(pictured);
    h.add(fileMedia("bare", MediaType::video, 5));
    RemoteHarness::write(h.thumbnailOf(pictured), pngSignature);
    h.add(playlistItem("a/b c", "pictured"));
    h.add(playlistItem("bare-item", "bare"));
    h.start();

    EXPECT_EQ(convert("a/b c").thumbnailPath, "/api/thumbnail/a%2Fb%20c");
    EXPECT_EQ(convert("bare-item").thumbnailPath, std::nullopt);

    // These characters may stand in a path segment as they are, so encoding them would only make
    // the path differ from the plain id.
    EXPECT_EQ(webRemotePathComponent("AZaz09-._~!$&'()*+,;=:@"), "AZaz09-._~!$&'()*+,;=:@");
    // Encoding works on the UTF-8 bytes and not on characters, so ü becomes the two escapes
    // %C3%BC.
    EXPECT_EQ(webRemotePathComponent("?#%/\\\"ü"), "%3F%23%25%2F%5C%22%C3%BC");
    // The length is given because a string built from the literal alone would end at the zero
    // byte, and the b after it would not be tested.
    EXPECT_EQ(webRemotePathComponent(std::string("a\0b", 3)), "a%00b");
}

}  // namespace
}  // namespace tarvello::testing

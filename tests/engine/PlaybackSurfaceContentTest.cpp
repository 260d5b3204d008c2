/*
 * Checks the value that describes what a playback surface shows: when two contents count as the
 * same, which ones must report readiness before display, and when playback may start. The helpers
 * build media that differ only in kind, and the tests put them straight into a
 * PlaybackSurfaceContent. Splits take their content from a snapshot made of an item and the item
 * and media maps. Playback is judged by the calls that a simulated backend recorded for the
 * player.
 */
#include <gtest/gtest.h>

#include "engine/PlaybackSurfaceContent.h"
#include "sim/SimMainLoop.h"
#include "sim/SimPlayer.h"

namespace tarvello {
namespace {

Media videoFile() {
    return CacheableMedia{.id = "mv", .fileId = "fv", .fileType = "mp4", .mediaType = MediaType::video};
}
// The ids and the file type "x" are the same for every kind, so a difference between table rows
// has to come from mediaType.
Media fileOf(MediaType type) {
    return CacheableMedia{.id = "m", .fileId = "f", .fileType = "x", .mediaType = type};
}
Media streamOf(StreamType type) {
    return StreamMedia{.id = "s", .url = "https://example.test/s", .type = type};
}

TEST(PlaybackSurfaceContent, IdentityIsIdAndVersionOrTheSnapshots) {
    EXPECT_EQ((PlaybackSurfaceContent{.id = "item", .version = 12}).identity(), "item:12");
    // A missing id is written as "none", so contents without an id still differ by version.
    EXPECT_EQ((PlaybackSurfaceContent{.version = 3}).identity(), "none:3");
    EXPECT_EQ((PlaybackSurfaceContent{.id = "item", .version = -1}).identity(), "item:-1");

    PlaylistItem split{.id = "split", .playlistId = "p", .itemType = PlaylistItemType::split};
    auto snapshot = SplitCompositeSnapshot::make(split, {}, {}, 4);
    // Version 99 differs on purpose from the 4 given to the snapshot: with a snapshot present, the
    // content's own version plays no part in its identity.
    PlaybackSurfaceContent content{.id = "split", .version = 99, .splitSnapshot = snapshot};
    EXPECT_EQ(content.identity(), snapshot->identity());
}

TEST(PlaybackSurfaceContent, EqualExactlyWhenIdentitiesAreEqual) {
    SimMainLoop loop;
    auto backend = SimPlayerBackend::create(loop);
    PlaybackSurfaceContent base{
        .id = "item", .version = 5, .media = videoFile(), .player = backend->makePlayer()};

    // Player, media and image address take no part in equality. Whoever swaps one of them under
    // the same id and version gets a content that compares equal to the old one, so code that
    // reacts to inequality will not notice the swap.
    PlaybackSurfaceContent otherPlayerMediaImage = base;
    otherPlayerMediaImage.player = backend->makePlayer();
    otherPlayerMediaImage.media = fileOf(MediaType::image);
    otherPlayerMediaImage.imageURL = "file:///cache/media/f.png";
    EXPECT_EQ(otherPlayerMediaImage, base);

    PlaybackSurfaceContent otherVersion = base;
    otherVersion.version = 6;
    EXPECT_NE(otherVersion, base);
    PlaybackSurfaceContent otherId = base;
    otherId.id = "other";
    EXPECT_NE(otherId, base);
    PlaybackSurfaceContent noId = base;
    noId.id.reset();
    EXPECT_NE(noId, base);
}

TEST(PlaybackSurfaceContent, VideoLayerAndReadiness) {
    struct Case {
        const char* name;
        std::optional<Media> media;
        bool videoLayer;
        bool picture;
    };
    // An image feed and a web page are streams, yet they count as pictures and have no video
    // layer. Audio, documents and missing media have neither, so there is nothing to wait for.
    const Case cases[] = {
        {"video file", fileOf(MediaType::video), true, false},
        {"live stream", streamOf(StreamType::HLS), true, false},
        {"audio file", fileOf(MediaType::audio), false, false},
        {"image file", fileOf(MediaType::image), false, true},
        {"document", fileOf(MediaType::document), false, false},
        {"image feed", streamOf(StreamType::Image), false, true},
        {"web page", streamOf(StreamType::WebPage), false, true},
        {"nothing", std::nullopt, false, false},
    };
    for (const Case& c : cases) {
        PlaybackSurfaceContent content{.id = "i", .version = 1, .media = c.media};
        EXPECT_EQ(content.hasVideoLayer(), c.videoLayer) << c.name;
        EXPECT_EQ(content.hasPicture(), c.picture) << c.name;
        EXPECT_EQ(content.requiresDisplayReadiness(), c.videoLayer || c.picture) << c.name;
    }
}

TEST(PlaybackSurfaceContent, SplitNeedsReadinessOnlyWithARegionItem) {
    PlaylistItem split{.id = "split",
                       .playlistId = "p",
                       .childItemIds = std::vector<std::string>{"c"},
                       .itemType = PlaylistItemType::split};
    ItemsById items{{"c", {.id = "c", .playlistId = "p", .mediaId = "m", .splitRegion = "right"}}};
    MediaById media{{"m", fileOf(MediaType::image)}};
    // The content has no media of its own, so the need for readiness can come only from the child
    // in the snapshot. For the same reason it has no video layer.
    PlaybackSurfaceContent filled{.id = "split",
                                  .splitSnapshot = SplitCompositeSnapshot::make(split, items, media, 1)};
    EXPECT_TRUE(filled.requiresDisplayReadiness());
    EXPECT_FALSE(filled.hasVideoLayer());

    // An audio child plays in no region: the split is empty and ready at once.
    MediaById audio{{"m", fileOf(MediaType::audio)}};
    PlaybackSurfaceContent empty{.id = "split",
                                 .splitSnapshot = SplitCompositeSnapshot::make(split, items, audio, 1)};
    EXPECT_FALSE(empty.requiresDisplayReadiness());
}

TEST(PlaybackSurfaceContent, PlayIfNeededStartsOnlyAnUnpausedVideoLayer) {
    SimMainLoop loop;
    auto backend = SimPlayerBackend::create(loop);
    auto player = backend->makePlayer();
    // Counts the immediate starts of this player, each of which must ask for the value 1.0. A
    // plain "play" fails the test wherever it appears in the record.
    auto playCalls = [&] {
        int count = 0;
        for (const SimPlayerCall& call : backend->callsOf(player->id())) {
            if (call.call == "playImmediately") {
                EXPECT_EQ(call.value, 1.0);
                ++count;
            } else if (call.call == "play") {
                ADD_FAILURE() << "play must not wait";
            }
        }
        return count;
    };

    PlaybackSurfaceContent video{.id = "v", .version = 1, .media = videoFile(), .player = player};
    video.playIfNeeded(true, false);
    EXPECT_EQ(playCalls(), 0);
    video.playIfNeeded(false, true);
    EXPECT_EQ(playCalls(), 0) << "the output holds playback back";
    PlaybackSurfaceContent image{
        .id = "i", .version = 1, .media = fileOf(MediaType::image), .player = player};
    image.playIfNeeded(false, false);
    EXPECT_EQ(playCalls(), 0);
    // Without a player the call must simply return. The count of 1 below then belongs to the video
    // alone.
    PlaybackSurfaceContent noPlayer{.id = "v", .version = 1, .media = videoFile()};
    noPlayer.playIfNeeded(false, false);
    // This is the content that was refused twice above, so a refusal must leave nothing behind
    // that blocks a later start.
    video.playIfNeeded(false, false);
    EXPECT_EQ(playCalls(), 1);
}

}  // namespace
}  // namespace tarvello

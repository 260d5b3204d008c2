/*
 * Checks how the current selection is turned into the content that the playback surface shows. A
 * fixture holds media, items, two players and a split snapshot; each case builds the inputs from
 * it, and one loop compares the resulting id, media, version, image address and player with what
 * its route requires. The split route takes its version and identity from the snapshot, while the
 * other routes take the version from the inputs. The info overlay rule is tested separately, as a
 * plain function of four flags.
 */
#include <gtest/gtest.h>

#include <functional>

#include "presentation/MediaPlayerScreenContent.h"
#include "sim/SimMainLoop.h"
#include "sim/SimPlayer.h"

namespace tarvello {
namespace {

// Differs from the snapshot's 17, so the version in the content shows which of the two sources it
// came from.
constexpr std::int64_t kVersion = 41;
constexpr const char* kImageURL = "file:///cache/media/fi.png";

struct ScreenFixture {
    MediaById media{
        {"mv", CacheableMedia{.id = "mv", .fileId = "fv", .fileType = "mp4", .mediaType = MediaType::video}},
        {"mi", CacheableMedia{.id = "mi", .fileId = "fi", .fileType = "png", .mediaType = MediaType::image}},
        {"ma", CacheableMedia{.id = "ma", .fileId = "fa", .fileType = "mp3", .mediaType = MediaType::audio}},
        {"md",
         CacheableMedia{.id = "md", .fileId = "fd", .fileType = "pdf", .mediaType = MediaType::document}},
        {"sh", StreamMedia{.id = "sh", .url = "https://example.test/live.m3u8", .type = StreamType::HLS}},
        {"sf", StreamMedia{.id = "sf", .url = "https://example.test/feed.png", .type = StreamType::Image}},
    };
    // Items point to media through one of three keys: mediaId, externalMediaId or streamId. The
    // keyless item has none, and unknownMedia has a key that is absent from the media map.
    ItemsById items{
        {"video", {.id = "video", .playlistId = "p", .mediaId = "mv"}},
        {"image", {.id = "image", .playlistId = "p", .mediaId = "mi"}},
        {"audio", {.id = "audio", .playlistId = "p", .mediaId = "ma"}},
        {"doc", {.id = "doc", .playlistId = "p", .externalMediaId = "md"}},
        {"live", {.id = "live", .playlistId = "p", .streamId = "sh"}},
        {"feed", {.id = "feed", .playlistId = "p", .streamId = "sf"}},
        {"mix", {.id = "mix", .playlistId = "p", .itemType = PlaylistItemType::mix}},
        {"split",
         {.id = "split",
          .playlistId = "p",
          .childItemIds = std::vector<std::string>{"visual"},
          .itemType = PlaylistItemType::split}},
        // A visual child; its media is found by its external media id.
        {"visual", {.id = "visual", .playlistId = "p", .externalMediaId = "mi", .splitRegion = "left"}},
        {"keyless", {.id = "keyless", .playlistId = "p"}},
        {"unknownMedia", {.id = "unknownMedia", .playlistId = "p", .mediaId = "gone"}},
    };
    // Members are initialised in the order they are declared, so the loop must come before the
    // backend, the backend before the players, and the items and media before the snapshot built
    // from them.
    SimMainLoop loop;
    std::shared_ptr<SimPlayerBackend> backend = SimPlayerBackend::create(loop);
    std::shared_ptr<Player> parent = backend->makePlayer();
    std::shared_ptr<Player> child = backend->makePlayer();
    std::shared_ptr<const SplitCompositeSnapshot> snapshot =
        SplitCompositeSnapshot::make(items.at("split"), items, media, 17);

    // The selection of a top-level item with its own media, as the engine publishes it.
    MediaPlayerScreenInputs select(const std::string& id, const std::optional<std::string>& mediaId) const {
        // The inputs hold plain pointers into this fixture's maps, so they must not outlive it.
        MediaPlayerScreenInputs in{.selectedItemId = id,
                                   .selectedItem = &items.at(id),
                                   .mediaById = &media,
                                   .currentImageURL = kImageURL,
                                   .visualPlaybackVersion = kVersion,
                                   .parentPlayer = parent,
                                   .childPlayer = child};
        // An id missing from the map throws, so a mistyped case fails loudly instead of testing a
        // selection without media.
        if (mediaId)
            in.selectedMedia = &media.at(*mediaId);
        return in;
    }
    // The same selection while the visual track shows `visualId`.
    MediaPlayerScreenInputs selectShowing(const std::string& id, const std::optional<std::string>& mediaId,
                                          const std::string& visualId) const {
        // Adds only the visual item; the selected item and its media stay, so the code under test
        // must decide which of the two to show.
        auto in = select(id, mediaId);
        in.currentVisualItem = &items.at(visualId);
        return in;
    }
};

// The route names what the content is built from. Parent keeps the selection's own id and media
// with the parent player, and child takes the visual item with the child player. Bare keeps only
// the selected id and the version, and split hands over the snapshot.
enum class Road { parent, child, bare, split };

struct SelectionCase {
    const char* name;
    std::function<MediaPlayerScreenInputs(const ScreenFixture&)> inputs;
    Road road;
    std::optional<std::string> id;
    std::optional<std::string> mediaId;  // of the content's media
    // Expected even when nothing visual can be shown: a mix whose visual track is empty is still
    // marked as using the child visual, whereas audio is marked so only with a visual item.
    bool usesChildVisual;
    bool isMixOrAudio;
};

TEST(MediaPlayerScreenContent, ContentForEachKindOfSelection) {
    using F = const ScreenFixture&;
    // The three mix cases that cannot find a picture differ in where the search stops. With no
    // visual item, or one without a media key, the content falls back to the bare mix. With a key
    // that leads nowhere, the child's id and player are used but the media is empty.
    const SelectionCase cases[] = {
        {"video", [](F f) { return f.select("video", "mv"); }, Road::parent, "video", "mv", false, false},
        {"image", [](F f) { return f.select("image", "mi"); }, Road::parent, "image", "mi", false, false},
        {"document", [](F f) { return f.select("doc", "md"); }, Road::parent, "doc", "md", false, false},
        {"live stream", [](F f) { return f.select("live", "sh"); }, Road::parent, "live", "sh", false, false},
        {"image feed", [](F f) { return f.select("feed", "sf"); }, Road::parent, "feed", "sf", false, false},
        {"audio without a visual item", [](F f) { return f.select("audio", "ma"); }, Road::parent, "audio",
         "ma", false, true},
        {"audio with a visual item", [](F f) { return f.selectShowing("audio", "ma", "visual"); },
         Road::child, "visual", "mi", true, true},
        {"mix showing a visual child", [](F f) { return f.selectShowing("mix", "mi", "visual"); },
         Road::child, "visual", "mi", true, true},
        {"mix whose visual track has no current item", [](F f) { return f.select("mix", "ma"); }, Road::bare,
         "mix", std::nullopt, true, true},
        {"mix whose visual child has no media key",
         [](F f) { return f.selectShowing("mix", std::nullopt, "keyless"); }, Road::bare, "mix", std::nullopt,
         true, true},
        {"mix whose visual child's media is unknown",
         [](F f) { return f.selectShowing("mix", std::nullopt, "unknownMedia"); }, Road::child,
         "unknownMedia", std::nullopt, true, true},
        {"video with a selected child item keeps its own picture",
         [](F f) { return f.selectShowing("video", "mv", "visual"); }, Road::parent, "video", "mv", false,
         false},
        {"split with its snapshot",
         [](F f) {
             auto in = f.select("split", std::nullopt);
             // The snapshot belongs to the selected split item, so it is used.
             in.selectedSplitSnapshot = f.snapshot;
             return in;
         },
         Road::split, "split", std::nullopt, false, false},
        {"stale split snapshot is ignored",
         [](F f) {
             auto in = f.select("video", "mv");
             // The snapshot was made for the split item while the video is selected; the mismatch
             // must make it ignored.
             in.selectedSplitSnapshot = f.snapshot;
             return in;
         },
         Road::parent, "video", "mv", false, false},
        {"split snapshot without a selected id is ignored",
         [](F f) {
             // No selected id, item or player is set, so there is nothing the snapshot could be
             // matched against.
             MediaPlayerScreenInputs in{.selectedSplitSnapshot = f.snapshot,
                                        .visualPlaybackVersion = kVersion};
             return in;
         },
         Road::parent, std::nullopt, std::nullopt, false, false},
        {"nothing selected",
         [](F f) {
             return MediaPlayerScreenInputs{.visualPlaybackVersion = kVersion, .parentPlayer = f.parent};
         },
         Road::parent, std::nullopt, std::nullopt, false, false},
    };

    for (const SelectionCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Made anew for each case and declared before the inputs, so the pointers they hold stay
        // valid through the checks.
        ScreenFixture f;
        MediaPlayerScreenInputs in = c.inputs(f);
        PlaybackSurfaceContent content = mediaPlayerScreenContent(in);

        EXPECT_EQ(content.id, c.id);
        // Null media becomes nullopt, so a case can expect no media without a null pointer being
        // followed.
        EXPECT_EQ(content.media ? std::optional<std::string>(content.media->id()) : std::nullopt, c.mediaId);
        EXPECT_EQ(selectionUsesChildVisual(in), c.usesChildVisual);
        EXPECT_EQ(selectionIsMixOrAudio(in), c.isMixOrAudio);
        switch (c.road) {
            case Road::parent:
            case Road::child:
                EXPECT_EQ(content.version, kVersion);
                EXPECT_EQ(content.imageURL, in.currentImageURL);
                // Compared with the inputs rather than the fixture, because some cases leave a
                // player unset and expect null here.
                EXPECT_EQ(content.player, c.road == Road::parent ? in.parentPlayer : in.childPlayer);
                EXPECT_EQ(content.splitSnapshot, nullptr);
                break;
            case Road::bare:
                EXPECT_EQ(content.version, kVersion);
                // The inputs do carry an image address and both players; they must be dropped so
                // that no picture from elsewhere appears under the mix.
                EXPECT_FALSE(content.imageURL);
                EXPECT_EQ(content.player, nullptr);
                EXPECT_EQ(content.splitSnapshot, nullptr);
                break;
            case Road::split:
                // This is the number the snapshot was made with, not the 41 in the inputs.
                EXPECT_EQ(content.version, 17);
                EXPECT_EQ(content.splitSnapshot, f.snapshot);
                EXPECT_EQ(content.identity(), f.snapshot->identity());
                // The selection also supplied an image address and players, which a split must not
                // pass on.
                EXPECT_FALSE(content.imageURL);
                EXPECT_EQ(content.player, nullptr);
                break;
        }
    }
}

TEST(MediaPlayerScreenContent, InfoOverlayNeedsARequestAndData) {
    // Any one of the first three flags is a sufficient request.
    EXPECT_TRUE(mediaPlayerScreenShowsInfoOverlay(true, false, false, true));
    EXPECT_TRUE(mediaPlayerScreenShowsInfoOverlay(false, true, false, true));
    EXPECT_TRUE(mediaPlayerScreenShowsInfoOverlay(false, false, true, true));
    EXPECT_FALSE(mediaPlayerScreenShowsInfoOverlay(false, false, false, true));
    // The last flag says whether there is data; without it even all three requests show nothing.
    EXPECT_FALSE(mediaPlayerScreenShowsInfoOverlay(true, true, true, false));
}

}  // namespace
}  // namespace tarvello

/*
 * Checks which leaf view and which overlay a playback surface shows for given content. A table
 * first calls choosePlaybackSurfaceView, which takes the content, the feed states and the
 * connection status as plain arguments, so no view is needed; a few checks of
 * splitAdvancesPlaylist follow. The fixture tests then put a real PlaybackSurface into a started
 * ViewHarness and read back the drawn nodes, which covers the way from observed state to the
 * screen. Feed states are keyed by stream id, so both halves rely on the id "s" that streamContent
 * gives its stream.
 */
#include <gtest/gtest.h>

#include "ViewHarness.h"
#include "engine/AppState.h"
#include "presentation/PlaybackSurface.h"
#include "presentation/ThemeColors.h"

namespace tarvello {
namespace {

using testing::ViewHarness;

// The caching flag matters as much as the type: an uncached file gets the activity indicator
// unless the connection is offline, while a cached one gets no overlay.
PlaybackSurfaceContent fileContent(MediaType type, bool cached) {
    return {.id = "i",
            .media = Media(CacheableMedia{.id = "m", .fileId = "f", .mediaType = type, .isCached = cached})};
}

// The media id "s" must match the key the tests use in the feed state map; with another id the
// loading and error rows would find no state and expect the wrong overlay.
PlaybackSurfaceContent streamContent(StreamType type) {
    return {.id = "i", .media = Media(StreamMedia{.id = "s", .url = "https://feed.test/x", .type = type})};
}

TEST(PlaybackSurfaceChoice, PicksTheLeafByContentAndTheOverlayByFeedStateAndConnection) {
    using Leaf = SlotLeafView;
    using Over = SlotOverlayView;
    const auto connected = ConnectionStatus::connected;
    const auto offline = ConnectionStatus::offline;
    PlaybackSurfaceContent split{.id = "sp"};
    // The snapshot alone makes this content a split, since it carries no media. Without it the row
    // would fall into the "no media" case and expect audioGraphic.
    split.splitSnapshot = SplitCompositeSnapshot::make(
        PlaylistItem{.id = "sp", .itemType = PlaylistItemType::split}, {}, {}, 1);
    struct Case {
        const char* name;
        PlaybackSurfaceContent content;
        // An empty value leaves the map without an entry, which is not the same input as
        // FeedState::loaded, though both give a live stream no overlay.
        std::optional<FeedState> feed;  // of stream "s"
        // For uncached files only offline removes the indicator; disconnected and down keep it. A
        // loading image feed keeps its indicator even when offline.
        ConnectionStatus status;
        SlotViewChoice choice;
    } cases[] = {
        {"split", split, std::nullopt, connected, {Leaf::splitPlayback, Over::none}},
        {"no media",
         PlaybackSurfaceContent{.id = "i"},
         std::nullopt,
         connected,
         {Leaf::audioGraphic, Over::none}},
        {"live stream, no feed state",
         streamContent(StreamType::HLS),
         std::nullopt,
         connected,
         {Leaf::video, Over::none}},
        {"live stream loading",
         streamContent(StreamType::HLS),
         FeedState::loading,
         connected,
         {Leaf::video, Over::activityIndicator}},
        {"live stream failed",
         streamContent(StreamType::HLS),
         FeedState::error,
         connected,
         {Leaf::video, Over::feedError}},
        {"live stream loaded",
         streamContent(StreamType::HLS),
         FeedState::loaded,
         connected,
         {Leaf::video, Over::none}},
        {"image feed loading, even offline",
         streamContent(StreamType::Image),
         FeedState::loading,
         offline,
         {Leaf::image, Over::activityIndicator}},
        {"web feed failed",
         streamContent(StreamType::WebPage),
         FeedState::error,
         connected,
         {Leaf::image, Over::feedError}},
        {"cached image",
         fileContent(MediaType::image, true),
         std::nullopt,
         connected,
         {Leaf::image, Over::none}},
        {"uncached video",
         fileContent(MediaType::video, false),
         std::nullopt,
         connected,
         {Leaf::video, Over::activityIndicator}},
        {"uncached video, disconnected",
         fileContent(MediaType::video, false),
         std::nullopt,
         ConnectionStatus::disconnected,
         {Leaf::video, Over::activityIndicator}},
        {"uncached video, service down",
         fileContent(MediaType::video, false),
         std::nullopt,
         ConnectionStatus::down,
         {Leaf::video, Over::activityIndicator}},
        {"uncached video, offline: nothing is on its way",
         fileContent(MediaType::video, false),
         std::nullopt,
         offline,
         {Leaf::video, Over::none}},
        {"uncached audio, offline",
         fileContent(MediaType::audio, false),
         std::nullopt,
         offline,
         {Leaf::audioOnly, Over::none}},
        {"document",
         fileContent(MediaType::document, true),
         std::nullopt,
         connected,
         {Leaf::invalidMedia, Over::none}},
    };
    for (const auto& c : cases) {
        // The map is built anew for each row, so a feed state from one row cannot leak into the
        // next.
        std::map<std::string, FeedState> feeds;
        if (c.feed)
            feeds["s"] = *c.feed;
        EXPECT_EQ(choosePlaybackSurfaceView(c.content, feeds, c.status), c.choice) << c.name;
    }

    // Three conditions are varied one at a time: the content is a split with the selected id, the
    // selection differs, and playback is stopped.
    EXPECT_TRUE(splitAdvancesPlaylist(split, "sp", true));
    EXPECT_FALSE(splitAdvancesPlaylist(split, "other", true)) << "no longer the selected item";
    EXPECT_FALSE(splitAdvancesPlaylist(split, "sp", false)) << "not playing";
    EXPECT_TRUE(splitAdvancesPlaylist(PlaybackSurfaceContent{}, std::nullopt, true))
        << "absent ids are equal";
}

// Shows one surface at a time in the harness, in place of what the harness drew at start, so that
// node paths begin at the surface's own children.
struct SurfaceFixture : ::testing::Test {
    ViewHarness v;

    void SetUp() override {
        testing::Content content;
        content.image("i1", 10);
        v.start(content);
    }
    // Content and player state are set before the surface is handed over, because the harness
    // takes ownership of it. A null player state is allowed for content that plays nothing.
    void show(PlaybackSurfaceContent content, std::shared_ptr<AVPlayerState> playerState = nullptr) {
        auto surface = std::make_unique<PlaybackSurface>(*v.env);
        surface->setContent(std::move(content));
        surface->setPlayerState(std::move(playerState));
        v.show(std::move(surface));
    }
};

TEST_F(SurfaceFixture, DrawsTheIndicatorOrTheErrorPageAboveTheLeaf) {
    auto feed = streamContent(StreamType::Image);
    feed.imageURL = "file://" + v.picture("feed.png", 100, 100).string();
    // The state is set before the surface exists, so the first check covers the initial read and
    // the later ones cover observed changes.
    v.state->feedStateById.mutate([](auto& states) { states["s"] = FeedState::loading; });
    show(feed);
    EXPECT_EQ(v.drawnKeys(), (std::vector<std::string>{"image", "activityIndicator"}));
    // The 75 by 75 indicator has its middle at 922.5 + 37.5 = 960 and 502.5 + 37.5 = 540, the same
    // centre the invalid media text has below.
    EXPECT_EQ(v.node("activityIndicator").frame, (Rect{922.5, 502.5, 75, 75})) << "centred";
    EXPECT_EQ(v.probe().at("root/image/image")->imagePath(), (v.folder.root() / "feed.png").string())
        << "the last picture stays under the indicator";

    // The surface follows the feed state it observes.
    v.state->feedStateById.mutate([](auto& states) { states["s"] = FeedState::error; });
    // Running the loop until it is idle lets the surface react to the change before the drawn
    // nodes are read.
    v.loop().runUntilIdle();
    EXPECT_EQ(v.drawnKeys(), (std::vector<std::string>{"image", "feedError-image"}));
    EXPECT_EQ(v.probe().at("root/feedError-image/column/line1")->text(), "Image Feed Not Found");

    v.state->feedStateById.mutate([](auto& states) { states["s"] = FeedState::loaded; });
    v.loop().runUntilIdle();
    EXPECT_EQ(v.drawnKeys(), (std::vector<std::string>{"image"}));
}

TEST_F(SurfaceFixture, DrawsVideoOnTheContentsPlayerOrTheStatesAndDocumentsAsInvalidMedia) {
    auto playerState = std::make_shared<AVPlayerState>();
    playerState->currentPlayer = v.playback.backend->makePlayer();
    // A second player, distinct from the state's current one, is what lets the next check tell
    // which of the two was picked.
    auto own = v.playback.backend->makePlayer();
    auto video = fileContent(MediaType::video, true);
    video.player = own;
    show(video, playerState);
    EXPECT_EQ(v.node("video").player(), own);
    EXPECT_EQ(v.node("video").as<VideoNode>()->gravity, VideoGravity::aspectFit);

    show(streamContent(StreamType::HLS), playerState);
    EXPECT_EQ(v.node("video").player(), playerState->currentPlayer)
        << "without a player of its own, the state's current one";

    // No player state is passed here, so the surface is built with a null one. The text stands on
    // a black background, hence the white colour.
    show(fileContent(MediaType::document, true));
    auto text = v.node("invalidMedia");
    EXPECT_EQ(text.text(), "Invalid Media");
    EXPECT_EQ(text.as<TextNode>()->color, white);
    EXPECT_EQ(text.frame.center(), (Point{960, 540}));
    EXPECT_EQ(v.node("background").as<ColorNode>()->color, black);
}

}  // namespace
}  // namespace tarvello

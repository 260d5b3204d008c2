/*
 * Exercises image feeds from a stream's address to the picture on screen. A feed's address and id
 * give its cache file; showing the feed reuses a recent file or starts a download, and the feed's
 * state moves from loading to loaded or error. The fixture runs this against a fake downloader and
 * a simulated loop, so results of a fetch appear only after the loop is advanced. The last test
 * checks the address and file name functions alone.
 */
#include <gtest/gtest.h>

#include "EngineInternals.h"
#include "PlayerLayerHarness.h"
#include "base/Log.h"
#include "engine/ImageFeeds.h"

namespace tarvello::testing {
namespace {

using namespace layer;

class ImageFeedsTest : public ::testing::Test {
  protected:
    StreamMedia feed(std::string url) {
        StreamMedia stream;
        stream.id = "feed1";
        stream.name = "Weather";
        stream.url = std::move(url);
        stream.type = StreamType::Image;
        return stream;
    }
    FeedState stateOf(const std::string& id) { return state->feedStateById.get().at(id); }

    PlayerLayerHarness h;
    // Declared after the harness because it is started from it and must be destroyed before it.
    std::unique_ptr<AppState> state = h.start(PersistedData{});
};

TEST_F(ImageFeedsTest, FreshImageIsReusedOlderOneIsFetched) {
    auto stream = feed("https://feeds.example/weather.jpg?t=%time%");
    auto file = feedCacheFile(h.files, stream);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->filename(), "feed1.jpg");
    std::ofstream(*file) << "old";

    h.setAge(*file, 29);
    state->splitRegionShowsFeed(stream);
    EXPECT_EQ(stateOf("feed1"), FeedState::loaded);
    EXPECT_TRUE(h.downloader.requests.empty());

    // The reuse limit lies between the two ages: 29 still counts as fresh, 30 triggers a fetch.
    h.setAge(*file, 30);
    // The screen already points at this very file, so the refresh leaves the path unchanged and
    // the subscriber must still be notified.
    state->currentImageURL = fileUrl(*file);
    int reloads = 0;
    auto subscription = state->currentImageURL.subscribe([&](const auto&) { ++reloads; });
    state->splitRegionShowsFeed(stream);
    EXPECT_EQ(stateOf("feed1"), FeedState::loading);
    h.loop.advance(1);
    // 09:00:00 UTC on the simulated clock.
    EXPECT_EQ(h.downloader.requests,
              (std::vector<std::string>{"https://feeds.example/weather.jpg?t=9:00:00"}));
    EXPECT_EQ(stateOf("feed1"), FeedState::loaded);
    EXPECT_EQ(reloads, 1);  // the image on screen is read anew
}

TEST_F(ImageFeedsTest, FailedDownloadMarksTheFeedAsError) {
    auto stream = feed("https://feeds.example/board");
    // The address has no time token, so the one requested equals this key.
    h.downloader.failing.insert(stream.url);
    ConsoleCapture console;
    state->splitRegionShowsFeed(stream);
    h.loop.advance(1);
    EXPECT_EQ(stateOf("feed1"), FeedState::error);
    EXPECT_TRUE(console.contains("\"Error downloading image feed\""));
    EXPECT_FALSE(std::filesystem::exists(*feedCacheFile(h.files, stream)));
}

TEST_F(ImageFeedsTest, AddressesOtherThanWebOnesFetchNothing) {
    for (const char* url : {"file:///etc/passwd", "ftp://host/a.png", "not a url"}) {
        SCOPED_TRACE(url);
        state->splitRegionShowsFeed(feed(url));
        EXPECT_EQ(stateOf("feed1"), FeedState::loading);
    }
    // Refused addresses leave the feed in loading; only the timeout turns it into an error.
    h.loop.advance(EngineInternals::feedLoadingTimeout);
    EXPECT_EQ(stateOf("feed1"), FeedState::error);
    EXPECT_TRUE(h.downloader.requests.empty());
}

TEST_F(ImageFeedsTest, ASelectedFeedShowsTheFileItsRefreshWrites) {
    // The two addresses give different cache names, feed1.png and feed1.jpg, so the second pass
    // cannot be satisfied by the first one's file.
    for (const char* url : {"https://feeds.example/board", "https://feeds.example/now.jpg?x=1"}) {
        SCOPED_TRACE(url);
        const StreamMedia stream = feed(url);
        PersistedData data;
        PlaylistItem shown = item("f");
        shown.mediaId = std::nullopt;
        shown.streamId = stream.id;
        shown.duration = 30;
        data.itemsById["f"] = shown;
        data.mediaById[stream.id] = Media(stream);
        data.playlistsById["p"] = Playlist{.id = "p", .name = "P", .itemIds = {"f"}};
        // Destroys the old state before the new one starts on the same harness; plain assignment
        // would build the new one first.
        state.reset();
        state = h.start(data);
        inside(*state).selection().choosePlaylist("p");

        state->selectItem(0);
        const auto file = feedCacheFile(h.files, stream);
        ASSERT_TRUE(file);
        // The path is set before the loop has run, thus ahead of the download that writes the
        // file.
        EXPECT_EQ(state->currentImageURL.get(), "file://" + file->string());
        h.loop.advance(1);
        EXPECT_TRUE(std::filesystem::exists(*file));
        EXPECT_EQ(stateOf(stream.id), FeedState::loaded);
    }
}

TEST(FeedAddressTest, TimeTokenAndCacheNames) {
    Calendar utc("UTC");
    Date at = Date::fromUnix(1767625445.0);  // 2026-01-05 15:04:05 UTC
    EXPECT_EQ(feedAddress("https://x/a.png?t=%time%", utc, at), "https://x/a.png?t=3:04:05");
    EXPECT_EQ(feedAddress("https://x/%time%/b?%time%", utc, at), "https://x/3:04:05/b?3:04:05");
    EXPECT_EQ(feedAddress("https://x/plain", utc, at), "https://x/plain");
    // Midnight on the twelve-hour clock: hour 0 is written as 12.
    EXPECT_EQ(feedAddress("https://x/?t=%time%", utc, Date::fromUnix(1767571200.0)), "https://x/?t=12:00:00");

    testing::FakeFiles files;
    StreamMedia stream;
    stream.id = "s";
    // The dot belongs to a directory, not to the last path segment, so the name falls back to png.
    stream.url = "https://x/dir.v2/page";
    EXPECT_EQ(feedCacheFile(files, stream)->filename(), "s.png");
    // The extension comes from the path; the dot in the query is ignored.
    stream.url = "https://x/a.webp?x=1.2";
    EXPECT_EQ(feedCacheFile(files, stream)->filename(), "s.webp");
    // An id that would climb out of the cache directory yields no file.
    stream.id = "../s";
    EXPECT_FALSE(feedCacheFile(files, stream));
}

}  // namespace
}  // namespace tarvello::testing

/*
 * Checks the WebRemoteSnapshot that describes the screen to a remote page: its status, the current
 * and next item, the playlists and the progress. A test starts the player on prepared content
 * through RemoteCommandHarness, moves the clock or the state to the point of interest and then
 * takes a snapshot. A snapshot shows one moment, so a new one is taken after each change. The last
 * test goes the whole way round, from a command through its response to the player and a later
 * snapshot.
 */
#include <gtest/gtest.h>

#include "RemoteCommandHarness.h"
#include "engine/AppState.h"
#include "remote/WebRemotePlaylistOrder.h"

namespace tarvello::testing {
namespace {

TEST(WebRemoteSnapshot, StatusFollowsTheTopCard) {
    struct Case {
        CardStack cards;
        bool paused;
        WebRemoteStatus status;
    };
    const std::vector<Case> cases = {
        {{}, false, WebRemoteStatus::standby},
        {{Card::loading}, false, WebRemoteStatus::standby},
        {{Card::home}, false, WebRemoteStatus::home},
        {{Card::home, Card::playlist}, false, WebRemoteStatus::playlist},
        {{Card::home, Card::playlist, Card::mediaPlayer}, false, WebRemoteStatus::playing},
        {{Card::home, Card::playlist, Card::mediaPlayer}, true, WebRemoteStatus::paused},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.status));
        // A new harness for each case keeps the cards and the pause of one from leaking into the
        // next.
        RemoteCommandHarness h;
        AppState& state = h.start(threeVideos());
        h.ph.h.loop.advance(1);
        // The stack is reached in three ways: an empty one is assigned directly, one ending in the
        // player is already there once the videos have started, and the others go through
        // setCards.
        if (c.cards.empty())
            state.cardStack = CardStack{};
        else if (c.cards.back() != Card::mediaPlayer)
            state.setCards(c.cards);
        if (c.paused)
            state.pausePlayback(true);
        WebRemoteSnapshot snapshot = h.snapshot();
        EXPECT_EQ(snapshot.status, c.status);
        EXPECT_EQ(snapshot.playing, c.status == WebRemoteStatus::playing);
    }
}

TEST(WebRemoteSnapshot, NotReadyFillsInOnlyTheScreen) {
    RemoteCommandHarness h;
    Content content = threeVideos();
    content.data.screen.name = "";
    AppState& state = h.start(content);
    h.ph.h.loop.advance(1);
    state.activated = false;

    // Starts from defaults and sets three fields. Comparing whole snapshots then proves that
    // nothing of the loaded content, such as items or progress, is filled in before activation.
    WebRemoteSnapshot expected;
    expected.screenId = "screen-1";
    expected.screenName = "";
    expected.status = WebRemoteStatus::paused;
    EXPECT_EQ(h.snapshot(), expected);

    state.screen = Screen{};
    // An empty name was kept as it is above; a default Screen gives the fallback "Screen" instead.
    EXPECT_EQ(h.snapshot().screenName, "Screen");
    EXPECT_EQ(h.snapshot().status, WebRemoteStatus::paused);
}

TEST(WebRemoteSnapshot, CurrentNextAndTheEndOfThePlaylist) {
    RemoteCommandHarness h;
    Content content = threeVideos();
    content.item("v2").name = "Second";
    AppState& state = h.start(content);
    h.ph.h.loop.advance(1);

    WebRemoteSnapshot first = h.snapshot();
    EXPECT_EQ(first.activePlaylistId, "p");
    EXPECT_EQ(first.selectedPlaylistId, "p");
    EXPECT_EQ(first.focusedItemId, "v1");
    EXPECT_EQ(first.index, 0);
    ASSERT_TRUE(first.current);
    EXPECT_EQ(first.current->id, "v1");
    ASSERT_TRUE(first.next);
    EXPECT_EQ(first.next->id, "v2");
    EXPECT_EQ(first.nextLabel, "Second");
    EXPECT_EQ(first.items.size(), 3u);
    EXPECT_EQ(first.accountId, "acc");
    EXPECT_EQ(first.analyticsPosthogHost, "https://events.example");

    // The last item of a looping playlist: nothing next, no wrap.
    state.selectItem(2);
    WebRemoteSnapshot last = h.snapshot();
    // The index counts from 0, so 2 is the third and last video.
    EXPECT_EQ(last.index, 2);
    EXPECT_EQ(last.next, std::nullopt);
    EXPECT_EQ(last.nextLabel, "Playlist ends");
}

TEST(WebRemoteSnapshot, PlaylistsSortByComposedScalarValuesAndKeepTiesInOrder) {
    RemoteCommandHarness h;
    Content content;
    content.data.playlistsById.clear();
    // Plain byte order would put the decomposed name of "4" between "a" and "f", because it begins
    // with a simple e. Composed, it becomes U+00E9 and sorts after the unaccented letters.
    const std::vector<std::pair<std::string, std::string>> playlists = {
        {"1", "a"},        {"2", "B"},
        {"3", "f"},        {"4", "e\xCC\x81"},  // e + combining acute: composes to U+00E9
        {"5", "\xC3\xA9"},                      // U+00E9, equal to the one before
        {"6", "B"}};
    for (const auto& [id, name] : playlists) {
        Playlist playlist;
        playlist.id = id;
        playlist.name = name;
        content.data.playlistsById[id] = playlist;
    }
    h.start(content);
    h.state->setCards({Card::home});

    std::vector<std::string> ids;
    for (const WebRemotePlaylist& playlist : h.snapshot().playlists)
        ids.push_back(playlist.id);
    // By scalar value: B is 0x42, a 0x61, f 0x66, p 0x70 and the accented letter 0xE9. The ties
    // keep their order, "2" before "6" and "4" before "5".
    EXPECT_EQ(ids,
              (std::vector<std::string>{"2", "6", "1", "3", "p", "4", "5"}));  // "p" is the harness playlist
}

TEST(WebRemoteSnapshot, ASelectedPlaylistOutsideItsDatesIsStillListed) {
    RemoteCommandHarness h;
    Content content = threeVideos();
    // Unix time 0 lies in 1970 and 4e9 in 2096, so "p" has ended and "q" has not begun.
    content.playlist.endDate = Date::fromUnix(0);
    content.data.playlistsById["q"].startDate = Date::fromUnix(4e9);
    AppState& state = h.start(content);
    WebRemoteSnapshot snapshot = h.snapshot();
    ASSERT_EQ(snapshot.playlists.size(), 1u);
    EXPECT_EQ(snapshot.playlists[0], (WebRemotePlaylist{"p", "p", 3}));
    // Going by dates alone nothing is active, so "p" is in the snapshot only because it is
    // selected.
    EXPECT_TRUE(state.activeRemotePlaylists().empty());
}

TEST(WebRemoteSnapshot, DwellProgressIsCappedAtTheImageDuration) {
    RemoteCommandHarness h;
    Content content;
    content.image("i", 10);
    content.video("v");
    AppState& state = h.start(content);
    h.ph.h.loop.advance(4);
    ASSERT_TRUE(h.snapshot().progress);
    EXPECT_NEAR(h.snapshot().progress->elapsedSeconds, 4, 0.2);
    EXPECT_EQ(h.snapshot().progress->totalSeconds, 10);

    // Just before the dwell ends, the time shown stays within it.
    h.ph.h.loop.advance(5.9);
    ASSERT_TRUE(h.snapshot().progress);
    EXPECT_LE(h.snapshot().progress->elapsedSeconds, 10);
    EXPECT_EQ(h.snapshot().progress->totalSeconds, 10);
    // Confirms that the image is still showing, so the values above are the dwell's and not those
    // of the video after it.
    EXPECT_EQ(state.selectedItemId.get(), "i");

    // A late timer: 12 s used of a 10 s dwell.
    ImageDwell late;
    late.start("i", 0, {});
    // Started at 0 and asked at 12, the elapsed time of 12 is cut to the total of 10.
    EXPECT_EQ(webRemoteDwellProgress(late, 12, 10), (WebRemoteProgress{10, 10}));
}

TEST(WebRemoteSnapshot, PlayerProgressCountsBetweenTheInAndOutPoints) {
    struct Case {
        // The points are in milliseconds; the position and the expected progress are in seconds.
        std::optional<std::int64_t> inPoint, outPoint;
        double at;
        std::optional<WebRemoteProgress> progress;
    };
    // The video lasts 60 s. With points at 5 s and 20 s the total is 15: position 8 gives 8 - 5 =
    // 3, position 30 gives 25, cut to 15. Position 2 lies before the in point and gives 0 rather
    // than -3. Without a usable out point the end of the video counts, so 60 - 5 = 55. An in point
    // at or past the end leaves no length, hence no progress.
    const std::vector<Case> cases = {
        {5000, 20000, 8, WebRemoteProgress{3, 15}},
        {5000, 20000, 30, WebRemoteProgress{15, 15}},
        {5000, std::nullopt, 2, WebRemoteProgress{0, 55}},
        {std::nullopt, 0, 8, WebRemoteProgress{8, 60}},
        {5000, 4000, 8, WebRemoteProgress{3, 55}},  // an out point not after the in point is ignored
        {60000, std::nullopt, 8, std::nullopt},     // nothing left after the in point
        {70000, std::nullopt, 8, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.at);
        RemoteCommandHarness h;
        Content content = threeVideosWithPoints(c.inPoint, c.outPoint);
        SimMediaScript long60;
        long60.duration = 60;
        h.ph.scriptAll(content);
        // Has to follow scriptAll, whose script for this file it replaces, and come before start,
        // which begins loading.
        h.ph.backend->setScript(fileAddress("m-v1", "mp4"), long60);
        h.state = h.ph.start(content);
        // Pausing holds the position still, which is what lets the progress be compared exactly.
        ASSERT_TRUE(h.pauseVideoAt(c.at));
        EXPECT_EQ(h.snapshot().progress, c.progress);
    }
}

TEST(WebRemoteSnapshot, ACommandFromThePageMovesPlaybackAndTheNextSnapshotShowsIt) {
    RemoteCommandHarness h;
    AppState& state = h.start(threeVideos());
    h.ph.h.loop.advance(3);
    ASSERT_EQ(h.snapshot().current->id, "v1");

    WebRemoteResponse response = h.send(command("next"));
    ASSERT_EQ(response.status, 200);
    Json answer = Json::parse(response.body);
    // The response already describes the screen after the command, although the loop has not run
    // since.
    EXPECT_EQ(answer["current"]["id"], "v2");
    EXPECT_EQ(answer["index"], 1);
    // The label is not the item's id: for v3, whose name this test leaves alone, it reads m-v3.
    EXPECT_EQ(answer["nextLabel"], "m-v3");

    h.ph.h.loop.advance(2);
    WebRemoteSnapshot later = h.snapshot();
    EXPECT_EQ(later.current->id, "v2");
    EXPECT_TRUE(later.playing);
    ASSERT_TRUE(later.progress);
    EXPECT_GT(later.progress->elapsedSeconds, 1);
    // Looks at the player itself, so a snapshot that followed the selection while the old video
    // went on playing would not pass.
    EXPECT_EQ(state.parentPlayerState.get()->currentPlayer->currentItem()->url, fileAddress("m-v2", "mp4"));
}

}  // namespace
}  // namespace tarvello::testing

/*
 * Sends remote-control messages to a running AppState and checks the answer together with the
 * state left behind. Each test starts a harness on prepared content, puts the wanted card on top
 * and only then sends, because a started state already has the media player showing. Two kinds of
 * tables vary the conditions: status and error text by top card and output block, and the meaning
 * of the arrows by screen orientation. The single tests follow sequences in which one command sets
 * up the next. Where the state does not show an effect, coordinator entries or player backend
 * calls are recorded and compared.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "../engine/EngineInternals.h"
#include "RemoteCommandHarness.h"
#include "engine/AppState.h"
#include "remote/WebRemoteFocus.h"

namespace tarvello::testing {
namespace {

// The values appear as numbers in the failure trace: 0 is empty, 1 home, 2 playlist and 3
// mediaPlayer.
enum class Top { empty, home, playlist, mediaPlayer };

// Expects a state that has just been started. The mediaPlayer case does nothing, so calling this
// after another card was shown would not bring the player back.
void showCards(AppState& state, Top top) {
    switch (top) {
        case Top::empty:
            state.setCards({Card::home});
            state.cardStack = CardStack{};  // the card operations never empty the stack; the field may be
            break;
        case Top::home:
            state.setCards({Card::home});
            break;
        case Top::playlist:
            state.setCards({Card::home});
            // The playlist is chosen before its card is pushed, so the playlist screen comes up
            // with p already selected.
            inside(state).selection().choosePlaylist("p");
            inside(state).pushCard(Card::playlist);
            break;
        case Top::mediaPlayer:
            break;  // as started: the playlist plays
    }
}

// One row of the command table. The message is the raw text that is sent, which lets malformed
// input stand beside proper commands. The error is empty for a success, because errorText has to
// give an empty string for a 200.
struct CommandCase {
    Top top;
    bool blocked;
    std::string message;
    int status;
    std::string error;
};

// Besides the answers themselves, the rows fix the order of the checks. A jump without itemId is a
// 400 only on an unblocked player: at home it is 409 because playback is not active, and with the
// output blocked it is 409 for the output. The block stops playback commands, and select on the
// playlist and player cards, while back, the arrows and select on home still work. With no card at
// all, back and the arrows answer 409 whether blocked or not.
TEST(WebRemoteCommand, TableOfCardsOutputAndActions) {
    const std::string chooseOutput = "Choose Show Output before starting playback";
    const std::string notActive = "Playback is not active";
    const std::string navigation = "Navigation is not available";
    // Names both the playlist and the item, so it needs no current playback and succeeds from the
    // home and empty stacks too.
    const std::string start = command("startPlaylist", R"(,"playlistId":"p","itemId":"v2")");
    // Item q1 exists, but in playlist q, so neither a jump while p plays nor a start within p
    // finds it. Action names are case-sensitive: "Next" is as invalid as the unknown "stop". A
    // numeric itemId, text that is not JSON and an object without an action are refused with the
    // same message.
    const std::vector<CommandCase> cases = {
        {Top::mediaPlayer, false, command("next"), 200, ""},
        {Top::mediaPlayer, false, command("previous"), 200, ""},
        {Top::mediaPlayer, false, command("playPause"), 200, ""},
        {Top::mediaPlayer, false, command("jump"), 400, "A jump command requires itemId"},
        {Top::mediaPlayer, false, command("jump", R"(,"itemId":"v3")"), 200, ""},
        {Top::mediaPlayer, false, command("jump", R"(,"itemId":"q1")"), 404, "Playlist item not found"},
        {Top::mediaPlayer, false, command("startPlaylist", R"(,"itemId":"v2")"), 400,
         "A startPlaylist command requires playlistId and itemId"},
        {Top::mediaPlayer, false, command("startPlaylist", R"(,"playlistId":"p","itemId":"q1")"), 404,
         "Playlist item not found"},
        {Top::mediaPlayer, false, start, 200, ""},
        {Top::mediaPlayer, false, command("back"), 200, ""},
        {Top::mediaPlayer, false, command("up"), 200, ""},
        {Top::mediaPlayer, false, command("select"), 200, ""},
        {Top::mediaPlayer, false, command("stop"), 400, "Invalid command"},
        {Top::mediaPlayer, false, command("Next"), 400, "Invalid command"},
        {Top::mediaPlayer, false, R"({"action":"jump","itemId":7})", 400, "Invalid command"},
        {Top::mediaPlayer, false, "next", 400, "Invalid command"},
        {Top::mediaPlayer, false, R"({"itemId":"v1"})", 400, "Invalid command"},
        {Top::home, false, command("next"), 409, notActive},
        {Top::home, false, command("jump"), 409, notActive},
        {Top::home, false, start, 200, ""},
        {Top::home, false, command("back"), 200, ""},
        {Top::home, false, command("down"), 200, ""},
        {Top::home, false, command("select"), 200, ""},
        {Top::playlist, false, command("playPause"), 409, notActive},
        {Top::playlist, false, command("right"), 200, ""},
        {Top::playlist, false, command("select"), 200, ""},
        {Top::empty, false, command("previous"), 409, notActive},
        {Top::empty, false, command("back"), 409, navigation},
        {Top::empty, false, command("left"), 409, navigation},
        {Top::empty, false, command("select"), 409, navigation},
        {Top::empty, false, start, 200, ""},
        {Top::mediaPlayer, true, command("next"), 409, chooseOutput},
        {Top::mediaPlayer, true, command("jump"), 409, chooseOutput},
        {Top::mediaPlayer, true, start, 409, chooseOutput},
        {Top::mediaPlayer, true, command("select"), 409, chooseOutput},
        {Top::mediaPlayer, true, command("back"), 200, ""},
        {Top::mediaPlayer, true, command("down"), 200, ""},
        {Top::home, true, command("playPause"), 409, chooseOutput},
        {Top::home, true, command("select"), 200, ""},
        {Top::home, true, command("up"), 200, ""},
        {Top::playlist, true, command("select"), 409, chooseOutput},
        {Top::playlist, true, command("left"), 200, ""},
        {Top::empty, true, command("back"), 409, navigation},
        {Top::empty, true, command("up"), 409, navigation},
    };
    for (const CommandCase& c : cases) {
        SCOPED_TRACE(c.message + " top " + std::to_string(static_cast<int>(c.top)) +
                     (c.blocked ? " blocked" : ""));
        // A harness for each row, since a successful command changes cards, selection and focus
        // and would otherwise alter the starting point of the next row.
        RemoteCommandHarness h;
        AppState& state = h.start(threeVideos());
        showCards(state, c.top);
        state.setPlaybackBlockedByOutput(c.blocked);
        // The snapshots are taken after the cards and the block are in place, so a difference
        // found later can only come from the command.
        const CardStack cardsBefore = state.cardStack.get();
        const auto selectedBefore = state.selectedItemId.get();
        const auto focusBefore = state.lastFocusedHomePlaylistId.get();

        WebRemoteResponse response = h.send(c.message);

        EXPECT_EQ(response.status, c.status);
        EXPECT_EQ(errorText(response), c.error);
        EXPECT_EQ(response.contentType, "application/json; charset=utf-8");
        // A refused command must have no partial effect. A blocked startPlaylist, for example, may
        // not select v2 before it answers 409.
        if (c.status != 200) {
            EXPECT_EQ(state.cardStack.get(), cardsBefore);
            EXPECT_EQ(state.selectedItemId.get(), selectedBefore);
            EXPECT_EQ(state.lastFocusedHomePlaylistId.get(), focusBefore);
        } else {
            // A success answers with the state as it is after the command.
            EXPECT_EQ(Json::parse(response.body),
                      Json::parse(webRemoteStateResponse(state, h.catalog, h.analytics).body));
        }
    }
}

// Follows a jump within the playing playlist, a start of the item that is already selected, and a
// start of another playlist. All three end with the same three cards, home, playlist and media
// player.
TEST(WebRemoteCommand, JumpAndStartPlaylistStartTheRequestedItemAfresh) {
    RemoteCommandHarness h;
    AppState& state = h.start(threeVideos());

    ASSERT_EQ(h.send(command("jump", R"(,"itemId":"v3")")).status, 200);
    EXPECT_EQ(state.selectedItemId.get(), "v3");
    EXPECT_EQ(state.cardStack.get(), (CardStack{Card::home, Card::playlist, Card::mediaPlayer}));

    // The playlist already playing, from the media player with the preview open: a fresh stack, a fresh
    // start.
    state.openPreviewOverlay();
    // The jump above has already selected v3, so the count is read after it. The increase by
    // exactly one then belongs to startPlaylist and shows that the same item began again instead
    // of just playing on.
    const auto playsBefore = plays(state, "m-v3");
    ASSERT_EQ(h.send(command("startPlaylist", R"(,"playlistId":"p","itemId":"v3")")).status, 200);
    EXPECT_EQ(state.selectedItemId.get(), "v3");
    EXPECT_EQ(plays(state, "m-v3"), playsBefore + 1);
    EXPECT_FALSE(state.showPreviewOverlay.get());
    EXPECT_EQ(state.cardStack.get(), (CardStack{Card::home, Card::playlist, Card::mediaPlayer}));

    // Another playlist from the home screen.
    state.setCards({Card::home});
    // Only the home card is left here, so the playlist and player cards checked below must have
    // been put there by the command.
    ASSERT_EQ(h.send(command("startPlaylist", R"(,"playlistId":"q","itemId":"q1")")).status, 200);
    EXPECT_EQ(state.selectedPlaylist.get(), "q");
    EXPECT_EQ(state.selectedItemId.get(), "q1");
    EXPECT_EQ(state.cardStack.get(), (CardStack{Card::home, Card::playlist, Card::mediaPlayer}));
}

// An expired playlist gets the same answer as an unknown item, although q1 itself exists, and p
// stays selected.
TEST(WebRemoteCommand, StartPlaylistOutsideItsDatesIsNotFound) {
    RemoteCommandHarness h;
    Content content = threeVideos();
    // Unix time 0 lies in the past, which puts q beyond its end date. It is set before the start
    // because the harness takes the content there.
    content.data.playlistsById["q"].endDate = Date::fromUnix(0);
    AppState& state = h.start(content);
    EXPECT_EQ(errorText(h.send(command("startPlaylist", R"(,"playlistId":"q","itemId":"q1")"))),
              "Playlist item not found");
    EXPECT_EQ(state.selectedPlaylist.get(), "p");
}

// One back undoes one layer: with the preview open it closes only the preview and leaves the
// player card on top. At home it still answers 200 but keeps the last card, unlike the empty stack
// in the table, where back is a 409.
TEST(WebRemoteCommand, BackClosesThePreviewFirstAndStopsAtHome) {
    RemoteCommandHarness h;
    AppState& state = h.start(threeVideos());
    state.openPreviewOverlay();
    ASSERT_EQ(h.send(command("back")).status, 200);
    EXPECT_FALSE(state.showPreviewOverlay.get());
    EXPECT_EQ(state.topCard(), Card::mediaPlayer);

    state.setCards({Card::home});
    ASSERT_EQ(h.send(command("back")).status, 200);
    EXPECT_EQ(state.cardStack.get(), CardStack{Card::home});
}

// The media player card alone does not make playback active. It stays on top here, but the child
// being shown has an id that the content does not hold, so next is refused.
TEST(WebRemoteCommand, AChildThatLeftItsMixMakesPlaybackInactive) {
    RemoteCommandHarness h;
    Content content = threeVideos();
    AppState& state = h.start(content);
    inside(state).selection().showChild(0, "gone");
    EXPECT_EQ(errorText(h.send(command("next"))), "Playback is not active");
}

// Walks from home to the player by arrows and select alone. The focus starts on p, down moves it
// to q, the first select opens q and the second plays q1. Afterwards the two cases follow in which
// select has nothing to act on.
TEST(WebRemoteCommand, HomeSelectOpensTheFocusedPlaylistAndPlaylistSelectPlaysTheFocusedItem) {
    RemoteCommandHarness h;
    AppState& state = h.start(threeVideos());
    state.setCards({Card::home});
    state.setPlaybackBlockedByOutput(true);

    // Arrows and select on home go on while the output is not shown.
    ASSERT_EQ(h.send(command("down")).status, 200);
    EXPECT_EQ(state.lastFocusedHomePlaylistId.get(), "q");
    ASSERT_EQ(h.send(command("select")).status, 200);
    EXPECT_EQ(state.cardStack.get(), (CardStack{Card::home, Card::playlist}));
    EXPECT_EQ(state.selectedPlaylist.get(), "q");

    // Select on the playlist screen starts playback, which is refused while the output is blocked,
    // so the block has to go before the second select.
    state.setPlaybackBlockedByOutput(false);
    ASSERT_EQ(h.send(command("select")).status, 200);
    EXPECT_EQ(state.topCard(), Card::mediaPlayer);
    // No arrow was sent on the playlist screen, so q1 is the item that select takes when the focus
    // was never moved there.
    EXPECT_EQ(state.selectedItemId.get(), "q1");

    // A playlist screen whose playlist is gone has no item to play.
    state.setCards({Card::home});
    // The selection accepts an id that no playlist has, which gives a playlist screen without a
    // playlist behind it.
    inside(state).selection().choosePlaylist("gone");
    inside(state).pushCard(Card::playlist);
    EXPECT_EQ(h.send(command("select")), WebRemoteResponse::error(409, "No playlist item is available"));
    // Home with every playlist past its end date has none to open.
    auto playlists = state.playlistsById.get();
    for (auto& [id, playlist] : playlists)
        playlist.endDate = Date::fromUnix(0);
    // The dates were changed in a copy, so nothing expires until the whole map is assigned back.
    state.playlistsById = playlists;
    state.setCards({Card::home});
    EXPECT_EQ(h.send(command("select")), WebRemoteResponse::error(409, "No playlist is available"));
}

// Home lists the playlists a, b, c (by name) focused on b; the playlist screen v1, v2, v3 focused on v2. Each
// arrow of each orientation.
TEST(WebRemoteArrows, FocusFollowsTheOrientation) {
    struct Case {
        Top top;
        ScreenOrientation orientation;
        std::string arrow;
        std::string focused;
    };
    // The home list runs vertically and the playlist items run horizontally, and a turned screen
    // turns the arrows with it. On home, orientation left makes "left" the step back from b to a
    // and "right" the step on to c, while orientation right swaps the two. Among the items, "up"
    // goes on to v3 for left and back to v1 for right. An arrow across the list moves nothing but
    // is still a success.
    const std::vector<Case> cases = {
        {Top::home, ScreenOrientation::normal, "up", "a"},
        {Top::home, ScreenOrientation::normal, "down", "c"},
        {Top::home, ScreenOrientation::normal, "left", "b"},
        {Top::home, ScreenOrientation::normal, "right", "b"},
        {Top::home, ScreenOrientation::left, "up", "b"},
        {Top::home, ScreenOrientation::left, "down", "b"},
        {Top::home, ScreenOrientation::left, "left", "a"},
        {Top::home, ScreenOrientation::left, "right", "c"},
        {Top::home, ScreenOrientation::right, "up", "b"},
        {Top::home, ScreenOrientation::right, "down", "b"},
        {Top::home, ScreenOrientation::right, "left", "c"},
        {Top::home, ScreenOrientation::right, "right", "a"},
        {Top::playlist, ScreenOrientation::normal, "up", "v2"},
        {Top::playlist, ScreenOrientation::normal, "down", "v2"},
        {Top::playlist, ScreenOrientation::normal, "left", "v1"},
        {Top::playlist, ScreenOrientation::normal, "right", "v3"},
        {Top::playlist, ScreenOrientation::left, "up", "v3"},
        {Top::playlist, ScreenOrientation::left, "down", "v1"},
        {Top::playlist, ScreenOrientation::left, "left", "v2"},
        {Top::playlist, ScreenOrientation::left, "right", "v2"},
        {Top::playlist, ScreenOrientation::right, "up", "v1"},
        {Top::playlist, ScreenOrientation::right, "down", "v3"},
        {Top::playlist, ScreenOrientation::right, "left", "v2"},
        {Top::playlist, ScreenOrientation::right, "right", "v2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arrow + " " + std::to_string(static_cast<int>(c.orientation)) + " to " + c.focused);
        RemoteCommandHarness h;
        Content content = threeVideos();
        content.data.screen.orientation = c.orientation;
        // The playlists are added out of name order, so a and c as the neighbours of b do not
        // follow from the order of insertion.
        for (const std::string name : {"c", "a", "b"}) {
            Playlist playlist;
            playlist.id = name;
            playlist.name = name;
            content.data.playlistsById[name] = playlist;
        }
        AppState& state = h.start(content);
        showCards(state, c.top);
        // Both focus ids are set after the cards are arranged, so nothing done on the way there
        // can replace the starting point. Only the one that belongs to the top card is read at the
        // end.
        state.lastFocusedHomePlaylistId = "b";
        state.lastFocusedPlaylistItemId = "v2";
        ASSERT_EQ(h.send(command(c.arrow)).status, 200);
        EXPECT_EQ(c.top == Top::home ? webRemoteFocusedHomePlaylistId(state)
                                     : webRemoteFocusedPlaylistItemId(state),
                  c.focused);
    }
}

// The list does not wrap. Up on the first playlist, p, stays there, and of the two downs the first
// reaches q and the second changes nothing.
TEST(WebRemoteArrows, HomeFocusStopsAtTheEnds) {
    RemoteCommandHarness h;
    AppState& state = h.start(threeVideos());
    state.setCards({Card::home});
    EXPECT_EQ(webRemoteFocusedHomePlaylistId(state), "p");  // the selected playlist
    h.send(command("up"));
    EXPECT_EQ(state.lastFocusedHomePlaylistId.get(), "p");
    h.send(command("down"));
    h.send(command("down"));
    EXPECT_EQ(state.lastFocusedHomePlaylistId.get(), "q");
}

// The slides of a mix are stops of their own and the mix is not: the focus runs v, slide-1,
// slide-2, so two steps right from v reach slide-2. If the mix counted as a stop, they would only
// reach slide-1.
TEST(WebRemoteArrows, PlaylistFocusOnAMixRemembersItsChild) {
    RemoteCommandHarness h;
    Content content;
    content.video("v");
    content.kind("mix", PlaylistItemType::mix);
    content.image("slide-1", 5, "mix").mixTrack = MixTrack::visual;
    content.image("slide-2", 5, "mix").mixTrack = MixTrack::visual;
    AppState& state = h.start(content);
    showCards(state, Top::playlist);
    EXPECT_EQ(webRemoteFocusedPlaylistItemId(state), "v");
    h.send(command("right"));
    h.send(command("right"));
    // The position is kept in two fields, the top-level item and the child within it. The focus
    // function answers with the child when there is one.
    EXPECT_EQ(state.lastFocusedPlaylistItemId.get(), "mix");
    EXPECT_EQ(state.lastFocusedPlaylistMixItemId.get(), "slide-2");
    EXPECT_EQ(webRemoteFocusedPlaylistItemId(state), "slide-2");
    h.send(command("right"));
    EXPECT_EQ(webRemoteFocusedPlaylistItemId(state), "slide-2");
}

// On the media player an arrow becomes one of four gestures, and the orientation decides which.
// Every row checks all four outcomes, so an arrow that triggers a second gesture beside the right
// one fails as well.
TEST(WebRemoteArrows, MediaPlayerGesturesFollowTheOrientation) {
    enum class Gesture { forward, backward, preview, overlay };
    struct Case {
        ScreenOrientation orientation;
        std::string arrow;
        Gesture gesture;
    };
    const std::vector<Case> cases = {
        {ScreenOrientation::normal, "right", Gesture::forward},
        {ScreenOrientation::normal, "left", Gesture::backward},
        {ScreenOrientation::normal, "up", Gesture::preview},
        {ScreenOrientation::normal, "down", Gesture::overlay},
        {ScreenOrientation::left, "up", Gesture::forward},
        {ScreenOrientation::left, "down", Gesture::backward},
        {ScreenOrientation::left, "left", Gesture::preview},
        {ScreenOrientation::left, "right", Gesture::overlay},
        {ScreenOrientation::right, "down", Gesture::forward},
        {ScreenOrientation::right, "up", Gesture::backward},
        {ScreenOrientation::right, "right", Gesture::preview},
        {ScreenOrientation::right, "left", Gesture::overlay},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arrow + " " + std::to_string(static_cast<int>(c.orientation)));
        RemoteCommandHarness h;
        Content content = threeVideos();
        content.data.screen.orientation = c.orientation;
        AppState& state = h.start(content);
        // Declared before the observation, whose callback writes into it: locals are destroyed in
        // reverse order, so the vector outlives the callback. Observing begins after the start,
        // which keeps the calls of the start out of the list.
        std::vector<std::string> entries;
        auto observation = inside(state).observeCoordinatorEntries(
            [&](const std::string& call) { entries.push_back(call); });
        ASSERT_EQ(h.send(command(c.arrow)).status, 200);
        // The entry is matched with its arguments, so a forward step made with other flags would
        // not count.
        EXPECT_EQ(std::ranges::count(entries, "nextItem(false, false, false)") > 0,
                  c.gesture == Gesture::forward);
        EXPECT_EQ(std::ranges::count(entries, "previousItem(false)") > 0, c.gesture == Gesture::backward);
        EXPECT_EQ(state.showPreviewOverlay.get(), c.gesture == Gesture::preview);
        // Opening the preview also shows the info overlay, so this flag is true for two of the
        // four gestures and cannot tell them apart without the check above.
        EXPECT_EQ(state.showInfoOverlay.get(),
                  c.gesture == Gesture::overlay || c.gesture == Gesture::preview);
    }
}

// The same right arrow that moves to the next item on the bare player only moves the preview focus
// here. v1 stays selected and the coordinator is not entered at all.
TEST(WebRemoteArrows, ForwardMovesThePreviewFocusWhileThePreviewShows) {
    RemoteCommandHarness h;
    AppState& state = h.start(threeVideos());
    state.openPreviewOverlay();
    std::vector<std::string> entries;
    auto observation =
        inside(state).observeCoordinatorEntries([&](const std::string& call) { entries.push_back(call); });
    h.send(command("right"));
    EXPECT_EQ(state.previewFocusedIndex.get(), 1);
    EXPECT_EQ(state.selectedItemId.get(), "v1");
    EXPECT_TRUE(entries.empty());
}

// Gives the target of the latest seek, as each match overwrites the one before, or nothing if
// there was none. It looks at the whole record, so callers clear the calls before the command they
// want to examine.
std::optional<double> lastSeek(const SimPlayerBackend& backend) {
    std::optional<double> seconds;
    for (const SimPlayerCall& call : backend.calls()) {
        if (call.call == "seek")
            seconds = call.value;
    }
    return seconds;
}

// With the HUD showing, left and right move within the file instead of changing the item. Every
// target in the table is a limit and not the end of a plain step: from 2 s a right arrow already
// reaches 10 s, the end of the file, and from 4 s a left arrow reaches 0 or the in point at 2 s.
TEST(WebRemoteSeek, TheHudSeeksWithinTheInAndOutPoints) {
    struct Case {
        // The points are in milliseconds, while at and target are in seconds: an in point of 2000
        // gives a target of 2.
        std::optional<std::int64_t> inPoint, outPoint;
        double at;
        std::string arrow;
        double target;
    };
    const std::vector<Case> cases = {
        {2000, std::nullopt, 4, "left", 2},  // not before the in point
        {std::nullopt, std::nullopt, 4, "left", 0},
        {std::nullopt, std::nullopt, 4, "right", 10},  // not past the 10 s file
        {std::nullopt, 6000, 3, "right", 6},           // nor past the out point
        {7000, 6000, 7.5, "right", 10},                // an out point not after the in point does not count
        {std::nullopt, 0, 2, "right", 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.at);
        RemoteCommandHarness h;
        Content content = threeVideosWithPoints(c.inPoint, c.outPoint);
        AppState& state = h.start(content);
        // The arrow counts from the current position, so a row means nothing unless the video
        // really stands at this time.
        ASSERT_TRUE(h.pauseVideoAt(c.at));
        state.showHUD = true;
        const auto version = state.hudSeekVersion.get();
        // Drops the calls made by the start and the pause, so that lastSeek can find only the one
        // from the arrow.
        h.ph.backend->clearCalls();

        ASSERT_EQ(h.send(command(c.arrow)).status, 200);
        // Stops the test if no seek was made, because the next line dereferences the optional.
        ASSERT_TRUE(lastSeek(*h.ph.backend));
        EXPECT_DOUBLE_EQ(*lastSeek(*h.ph.backend), c.target);
        EXPECT_EQ(state.hudSeekVersion.get(), version + 1);
        EXPECT_EQ(state.selectedItemId.get(), "v1");
    }
}

// An image has no position to seek to. The arrow still succeeds and arms the hiding of the
// overlays, but hudSeekVersion stays as it was because nothing was sought.
TEST(WebRemoteSeek, WithoutAPlayerOnlyTheOverlayTimerRestarts) {
    RemoteCommandHarness h;
    Content content;
    content.image("i", 10);
    AppState& state = h.start(content);
    state.showHUD = true;
    const auto version = state.hudSeekVersion.get();
    ASSERT_EQ(h.send(command("right")).status, 200);
    EXPECT_EQ(state.hudSeekVersion.get(), version);
    EXPECT_TRUE(inside(state).overlays().isHideArmed());
}

}  // namespace
}  // namespace tarvello::testing

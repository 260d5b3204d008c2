/*
 * Drives a parent and a child player state against simulated players and checks the logged player
 * calls, the console lines and the resulting state. Time stands still until a test advances the
 * loop, so moments such as readiness at 0.1 s or an out point can be hit exactly. The usual path
 * is to script a media, load an item, advance past readiness, and then either let playback reach a
 * boundary or call the end handler directly. Tests that run several cases in one fixture reuse the
 * same parent or child, so they must set or clear whatever the previous case left behind.
 */
#include <gtest/gtest.h>

#include <regex>

#include "EngineInternals.h"
#include "PlayerLayerHarness.h"
#include "base/Log.h"
#include "engine/AVPlayerState.h"

namespace tarvello::testing {
namespace {

using namespace layer;

// Starts the app state from default persisted data for each test. The helpers look a player up by
// its id in the harness, so a test can check what was asked of a player as well as the state it
// ended in.
class AVPlayerStateTest : public ::testing::Test {
  protected:
    PlayerLayerHarness h;
    // Members are built in this order and destroyed in reverse: the harness must exist before
    // start runs on it and must outlive the state. The two references below point into this state
    // and are valid as long as it lives.
    std::unique_ptr<AppState> state = h.start(PersistedData{});
    AVPlayerState& parent = *state->parentPlayerState.get();
    AVPlayerState& child = *state->childPlayerState.get();

    std::shared_ptr<SimPlayer> sim(const std::shared_ptr<Player>& player) {
        return h.players->player(player->id());
    }
    // Counts over the player's whole log, not since the last check, so a test that wants a fresh
    // count needs a fresh player.
    long count(const std::shared_ptr<Player>& player, const std::string& call) {
        auto calls = h.players->callsOf(player->id());
        return std::count_if(calls.begin(), calls.end(),
                             [&](const SimPlayerCall& c) { return c.call == call; });
    }
    // Keeps the order of the calls, so one comparison checks both how often and with what value:
    // two seeks to 5 s come back as {5.0, 5.0}.
    std::vector<double> values(const std::shared_ptr<Player>& player, const std::string& call) {
        std::vector<double> out;
        for (const auto& c : h.players->callsOf(player->id()))
            if (c.call == call)
                out.push_back(c.value);
        return out;
    }
};

TEST_F(AVPlayerStateTest, LoadPrintsItsLinesAndStartsTheDiagnostics) {
    ConsoleCapture console;
    Media media = video("a");
    h.script(media);
    parent.loadVideoPlayer(item("a"), media, {.autoPlay = true, .pausePrevious = true});
    h.loop.advance(0.5);

    auto lines = console.lines();
    // Stops the test here if lines are missing, because the checks below index into the vector.
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines[0], "Load video player Clip a");
    EXPECT_EQ(lines[1], "[playback 0ms] load item=a replace=false autoPlay=true media=Clip a");
    EXPECT_EQ(lines[2], "[playback 0ms] load source item=a url=fa.mp4 exists=false");
    // Matched by pattern because the player's identity is an address that differs between runs;
    // the other fields are fixed at load time.
    EXPECT_TRUE(std::regex_match(lines[3], std::regex(R"(\[playback 0ms\] play requested item=a )"
                                                      R"(player=ObjectIdentifier\(0x[0-9a-f]{16}\) )"
                                                      R"(time=0\.000 rate=1\.0 control=1)")))
        << lines[3];
    EXPECT_TRUE(console.contains("item status item=a status=0 time=0.0"));
    EXPECT_TRUE(console.contains("item status item=a status=1 time="));
    EXPECT_TRUE(console.contains("control item=a waiting=Optional(\"evaluatingBufferingRate\") player="));
    EXPECT_TRUE(console.contains("control item=a waiting=nil player="));

    ASSERT_TRUE(parent.currentPlayer);
    EXPECT_EQ(parent.currentURL.get(), parent.currentPlayer->currentItem()->url);
    EXPECT_EQ(parent.currentPlayer->timeControlStatus(), TimeControlStatus::playing);
    auto entries = h.systemLog.entries();
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries[0].category, "Playback");
    EXPECT_EQ(entries[0].level, SystemLogLevel::info);
    // The first entry describes the moment of loading: the player still waits and the item status
    // is unknown, although the player is already playing when the test reads the log.
    EXPECT_EQ(
        entries[0].message,
        "player event=itemLoaded itemID=a timeControlStatus=waiting waitingReason=evaluatingBufferingRate "
        "itemStatus=unknown error=none externalPlaybackActive=false");
}

TEST_F(AVPlayerStateTest, VolumeAndDucking) {
    struct Case {
        const char* name;
        bool withParent;
        // In percent, so 40 becomes 0.4 on the player. Absent is not the same as 0: with a parent
        // both leave the child silent, but absent keeps the parent at 0.7 while 0 raises it to 1.0
        // and unmutes it.
        std::optional<std::int64_t> volume;
        bool muted;
        float childVolume;
        bool childMuted;
        float parentVolume;  // the parent starts at 0.7 and unmuted
        bool parentMuted;
    };
    // With a parent, one of the two players carries the sound. A child at 40 silences and mutes
    // the parent, while a child without a volume is itself muted and leaves the parent alone.
    // Without a parent and without a volume the child plays at full volume.
    for (const Case& c : {Case{"alone, no volume", false, std::nullopt, false, 1.0f, false, 0.7f, false},
                          Case{"parent, no volume", true, std::nullopt, false, 0.0f, true, 0.7f, false},
                          Case{"parent, volume 40", true, 40, false, 0.4f, false, 0.0f, true},
                          Case{"parent, volume 0", true, 0, false, 0.0f, true, 1.0f, false},
                          Case{"muted load", false, 40, true, 0.0f, true, 0.7f, false}}) {
        SCOPED_TRACE(c.name);
        auto parentPlayer = h.players->makePlayer();
        parentPlayer->setVolume(0.7f);
        // An empty optional does not compare equal to 0, so this mutes the parent in the "volume
        // 0" case alone, where the expected unmuting would otherwise not be visible.
        parentPlayer->setMuted(c.volume == 0);  // a silent child must give the sound back
        child.parentPlayer = c.withParent ? parentPlayer : nullptr;
        PlaylistItem it = item("c");
        it.volume = c.volume;
        child.loadVideoPlayer(it, video("c"), {.muted = c.muted});
        const auto& player = child.currentPlayer;
        EXPECT_FLOAT_EQ(player->volume(), c.childVolume);
        EXPECT_EQ(player->isMuted(), c.childMuted);
        // Muting through the load option also takes the sound out of the item. A child that is
        // muted because of its volume or its parent keeps an item with sound.
        EXPECT_EQ(player->currentItem()->withSound, !c.muted);
        if (c.withParent) {
            EXPECT_FLOAT_EQ(parentPlayer->volume(), c.parentVolume);
            EXPECT_EQ(parentPlayer->isMuted(), c.parentMuted);
        }
    }
}

TEST_F(AVPlayerStateTest, WatchdogRestartsAfterTenSecondsUnlessPausedOrBlocked) {
    struct Case {
        const char* name;
        bool userPaused;
        bool hud;
        bool blocked;
        bool restarts;
    };
    // Each of the last three rows sets a single flag, which shows that the flag is enough by
    // itself to hold the watchdog back.
    for (const Case& c :
         {Case{"free", false, false, false, true}, Case{"paused", true, false, false, false},
          Case{"HUD", false, true, false, false}, Case{"blocked", false, false, true, false}}) {
        SCOPED_TRACE(c.name);
        // All three flags are written in every round, so nothing carries over from the case
        // before.
        state->userPaused = c.userPaused;
        state->showHUD = c.hud;
        state->setPlaybackBlockedByOutput(c.blocked);
        Media media = video("w");
        h.script(media);
        // Loaded without autoPlay, so a logged play can come from the watchdog alone and the count
        // starts at 0.
        parent.loadVideoPlayer(item("w"), media, {.pausePrevious = true});
        auto player = parent.currentPlayer;
        // Stops 0.1 s short of the limit to show that the restart does not come early; the next
        // advance reaches ten seconds.
        h.loop.advance(9.9);
        EXPECT_EQ(count(player, "play"), 0);
        h.loop.advance(0.1);
        EXPECT_EQ(count(player, "play"), c.restarts ? 1 : 0);
        if (c.restarts) {
            EXPECT_EQ(player->timeControlStatus(), TimeControlStatus::playing);
        }
        // Clearing drops the current player, so the next case does not go on with this one and its
        // call log.
        parent.stop({.clear = true, .pause = true});
    }
}

TEST_F(AVPlayerStateTest, OutPointEndsTheItemThroughItsNextAction) {
    // "o" is selected in a playlist whose next item is "after".
    Media media = video("o");
    h.script(media);
    h.script(video("m-after"));
    PlaylistItem it = item("o");
    // In and out points are in milliseconds: 2000 is two seconds into the media.
    it.outPoint = 2000;
    // The end of "o" moves the selection to "after", which needs its item, its media and its place
    // in the playlist to be known to the state.
    state->itemsById = std::map<std::string, PlaylistItem>{{"o", it}, {"after", item("after")}};
    state->mediaById = std::map<std::string, Media>{{"m-after", video("m-after")}};
    state->playlistsById =
        std::map<std::string, Playlist>{{"p", Playlist{.id = "p", .itemIds = {"o", "after"}}}};
    inside(*state).selection().choosePlaylist("p");
    // Makes "o" the selected item; the step to the next one starts from the selection, not from
    // the load below.
    inside(*state).selection().show(std::nullopt, it, std::nullopt);
    ConsoleCapture console;
    parent.loadVideoPlayer(it, media, {.autoPlay = true, .pausePrevious = true});
    h.loop.advance(2.2);  // ready at 0.1 s, out point 2 s later
    EXPECT_EQ(state->selectedItemId.get(), "after");
    EXPECT_TRUE(console.contains("end item=o action=next player=ObjectIdentifier(0x"));

    // While the operator pauses or the output blocks, an end changes nothing.
    const auto plays = state->mediaPlayCountById.get();
    state->userPaused = true;
    parent.handleItemEnd();
    state->userPaused = false;
    state->setPlaybackBlockedByOutput(true);
    parent.handleItemEnd();
    EXPECT_EQ(state->selectedItemId.get(), "after");
    EXPECT_EQ(state->mediaPlayCountById.get(), plays);
}

TEST_F(AVPlayerStateTest, EndActions) {
    Media media = video("e");
    h.script(media);

    // pause: stays on its last frame, observers end.
    PlaylistItem pausing = item("e");
    pausing.nextAction = NextAction::pause;
    parent.loadVideoPlayer(pausing, media, {.autoPlay = true, .pausePrevious = true});
    h.loop.advance(1);
    auto player = parent.currentPlayer;
    parent.handleItemEnd();
    // Pausing at the end keeps the player in place and merely stops it. The monitor must end too,
    // or the watchdog could start the item again.
    EXPECT_EQ(parent.currentPlayer, player);
    EXPECT_EQ(player->rate(), 0);
    EXPECT_FALSE(parent.stateMonitor.isActive());

    // loop without transition: back to the in point (not to zero) in the same player, no play counted.
    PlaylistItem looping = item("e");
    looping.nextAction = NextAction::loop;
    looping.inPoint = 5000;
    looping.outPoint = 7000;
    // With replace, the new item goes into the existing player, which is why the checks below
    // still compare with the player from the pause part.
    parent.loadVideoPlayer(looping, media, {.replace = true, .autoPlay = true, .pausePrevious = true});
    h.loop.advance(2.5);  // ready at 0.1 s, from 5 s to the out point at 7 s
    EXPECT_EQ(parent.currentPlayer, player);
    // The first seek goes to the in point after loading, the second is the loop. A 0.0 in second
    // place would mean that the loop had ignored the in point.
    EXPECT_EQ(values(player, "seek"), (std::vector<double>{5.0, 5.0}));
    // Playback starts at 0.1 s and covers 5 s to 7 s by 2.1 s. The remaining 0.4 s of the 2.5 s
    // run from the in point again, which gives 5.4.
    EXPECT_NEAR(player->currentTime(), 5.4, 0.01);
    EXPECT_EQ(player->timeControlStatus(), TimeControlStatus::playing);

    // loop with a dissolve: reselected with forceRestart (so it dissolves onto itself) and without
    // recording a play.
    looping.transition = PlaybackTransition::dissolve;
    state->itemsById =
        std::map<std::string, PlaylistItem>{{"x", item("x")}, {"y", item("y")}, {"e", looping}};
    state->mediaById = std::map<std::string, Media>{{"m-e", media}};
    state->playlistsById =
        std::map<std::string, Playlist>{{"p", Playlist{.id = "p", .itemIds = {"x", "y", "e"}}}};
    inside(*state).selection().choosePlaylist("p");
    // Index 2 is "e". With two items before it, a loop that fell back to the start of the playlist
    // or moved on would change the selected index.
    state->selectItem(2);
    h.loop.advance(1);
    // Selecting counted one play. The same number after the end shows that the loop added none.
    ASSERT_EQ(state->mediaPlayCountById.get().at("m-e"), 1);
    // No dissolve may be active yet, or the check after the end would pass without the loop having
    // started one.
    ASSERT_FALSE(state->activeDissolveItemId.get());
    parent.handleItemEnd();
    EXPECT_EQ(state->selectedIndex.get(), 2);
    EXPECT_EQ(state->activeDissolveItemId.get(), "e");
    EXPECT_EQ(state->mediaPlayCountById.get().at("m-e"), 1);
}

// A loop whose out point is the media's end keeps playing, also when the player runs the out-point
// boundary from inside its own end handling (as the GStreamer player does).
TEST_F(AVPlayerStateTest, LoopWithItsOutPointAtTheMediaEndKeepsPlaying) {
    for (bool inlineBoundaries : {false, true}) {
        SCOPED_TRACE(inlineBoundaries ? "boundaries inline" : "boundaries on a later turn");
        Media media = video(inlineBoundaries ? "inline" : "later");
        SimMediaScript script;
        // Equal to the out point of 4000 ms, so the boundary and the end of the media fall on the
        // same instant.
        script.duration = 4.0;
        script.firesBoundariesInline = inlineBoundaries;
        h.script(media, script);
        PlaylistItem looping = item(media.id());
        looping.nextAction = NextAction::loop;
        looping.outPoint = 4000;
        parent.loadVideoPlayer(looping, media, {.autoPlay = true, .pausePrevious = true});
        auto player = parent.currentPlayer;
        h.loop.advance(10.0);  // ready at 0.1 s, the end at 4.1 s and 8.1 s
        // One seek for each of the two ends, and none at load because there is no in point.
        // Handling the same end twice, once as boundary and once as media end, would log more.
        EXPECT_EQ(values(player, "seek"), (std::vector<double>{0.0, 0.0}));
        EXPECT_EQ(player->timeControlStatus(), TimeControlStatus::playing);
        // The second loop begins at 8.1 s, which leaves 1.9 s of the ten seconds.
        EXPECT_NEAR(player->currentTime(), 1.9, 1e-6);
    }
}

TEST_F(AVPlayerStateTest, EarlyHardCutBoundary) {
    struct Case {
        double duration;
        // In seconds from the start. 5960 / 600 is 9.9333, about 0.067 s before the end of the
        // ten-second media, while the 0.2 s clip is cut 0.05 s before its end.
        double boundary;
        const char* line;
    };
    for (const Case& c :
         {Case{0.2, 0.15, "scheduled early hard cut duration=0.200 boundary=0.150"},
          Case{10.0, 5960.0 / 600, "scheduled early hard cut duration=10.000 boundary=9.933"}}) {
        SCOPED_TRACE(c.duration);
        // Gives "h2" and "h100", so the two cases have separate media ids and scripts.
        Media media = video("h" + std::to_string(int(c.duration * 10)));
        SimMediaScript script;
        script.duration = c.duration;
        h.script(media, script);
        ConsoleCapture console;
        parent.loadVideoPlayer(item("h"), media, {.pausePrevious = true});
        auto player = parent.currentPlayer;
        parent.scheduleEarlyHardCut();  // not ready: no duration yet
        EXPECT_TRUE(values(player, "addBoundaryTimeObserver").empty());
        h.loop.advance(0.2);
        parent.scheduleEarlyHardCut();
        parent.scheduleEarlyHardCut();  // once per loaded item
        auto boundaries = values(player, "addBoundaryTimeObserver");
        ASSERT_EQ(boundaries.size(), 1u);
        EXPECT_NEAR(boundaries[0], c.boundary, 1e-9);
        EXPECT_TRUE(console.contains(c.line));

        // The load did not ask for playback, so the position was still at zero. Advancing by the
        // full duration now crosses the boundary in both cases.
        player->play();
        h.loop.advance(c.duration);
        EXPECT_TRUE(console.contains("early hard cut boundary time="));
        EXPECT_TRUE(console.contains("early hard cut unavailable; waiting for end notification"));
    }
}

TEST_F(AVPlayerStateTest, DissolveBoundary) {
    struct Case {
        const char* name;
        std::optional<std::int64_t> outPoint;
        std::optional<double> transitionDuration;
        NextAction action;
        // The end of the item minus the length of the dissolve: 10 s less 1.5 s is 8.5, and an out
        // point of 8 s less the default 0.5 s is 7.5. A length of 0.75 also gives 7.5 rather than
        // 7.25, so it counts as the default. An out point at 0.3 s would put the boundary before
        // the start.
        std::optional<double> boundary;  // none: nothing armed
        bool immediate;
    };
    for (const Case& c : {Case{"media end", std::nullopt, 1.5, NextAction::next, 8.5, false},
                          Case{"out point", 8000, std::nullopt, NextAction::loop, 7.5, false},
                          Case{"odd length", 8000, 0.75, NextAction::next, 7.5, false},
                          Case{"already past", 300, std::nullopt, NextAction::next, std::nullopt, true},
                          Case{"pause action", std::nullopt, 1.0, NextAction::pause, std::nullopt, false}}) {
        SCOPED_TRACE(c.name);
        Media media = video("d");
        h.script(media);
        PlaylistItem it = item("d");
        it.transition = PlaybackTransition::dissolve;
        it.transitionDuration = c.transitionDuration;
        it.outPoint = c.outPoint;
        it.nextAction = c.action;
        parent.loadVideoPlayer(it, media, {.pausePrevious = true});
        auto player = parent.currentPlayer;
        h.loop.advance(0.3);  // ready: the status and duration reports arm the boundary
        // The out point has its own boundary observer in the same log. For an out point of 8000
        // the log holds 8.0 and 7.5, and removing 8.0 leaves the dissolve boundary.
        std::vector<double> armed;
        for (double value : values(player, "addBoundaryTimeObserver"))
            if (!c.outPoint || value != *c.outPoint / 1000.0)
                armed.push_back(value);
        if (c.boundary) {
            ASSERT_EQ(armed.size(), 1u);
            EXPECT_NEAR(armed[0], *c.boundary, 1e-9);
        } else {
            EXPECT_TRUE(armed.empty());
        }
        // Armed once while pending; a boundary already passed is dispatched at once without a token.
        EXPECT_EQ(parent.dissolveBoundaryObserverToken.isActive(), c.boundary.has_value());
        parent.scheduleDissolveBoundary(it, media);
        // A repeated call must add no observer. The expected total is the dissolve boundary, if
        // armed, plus one for an out point: 2 for "out point", 1 for "already past", 0 for "pause
        // action".
        EXPECT_EQ(values(player, "addBoundaryTimeObserver").size(), armed.size() + (c.outPoint ? 1 : 0));
        parent.stop({.clear = true, .pause = true});
    }
}

TEST_F(AVPlayerStateTest, StopAndFailedLoad) {
    Media media = video("s");
    h.script(media);
    parent.loadVideoPlayer(item("s"), media, {.autoPlay = true, .pausePrevious = true});
    h.loop.advance(1);
    auto player = parent.currentPlayer;

    // A stream address that is not http(s) fails the load; the previous player stays, the watchdog runs.
    ConsoleCapture console;
    StreamMedia stream;
    stream.id = "live";
    stream.name = "Live";
    stream.url = "rtsp://camera/stream";
    parent.loadVideoPlayer(item("live"), Media(stream), {.autoPlay = true, .pausePrevious = true});
    EXPECT_TRUE(console.contains("load failed item=live reason=no-url"));
    EXPECT_EQ(parent.currentPlayer, player);
    // The watchdog is active even though the load failed and the old player is still the current
    // one.
    EXPECT_TRUE(parent.stateMonitor.isActive());

    // Without clear, stopping halts playback and the monitor but keeps the player; the clear below
    // also drops the URL and the selected item.
    parent.stop({.pause = true});
    EXPECT_EQ(parent.currentPlayer, player);
    EXPECT_EQ(player->rate(), 0);
    EXPECT_FALSE(parent.stateMonitor.isActive());
    EXPECT_TRUE(console.contains("stop clear=false player=ObjectIdentifier(0x"));

    parent.stop({.clear = true});
    EXPECT_EQ(parent.currentPlayer, nullptr);
    EXPECT_EQ(parent.currentURL.get(), std::nullopt);
    EXPECT_EQ(parent.selectedItem.get(), std::nullopt);
    // Stopping again with no player left is allowed and is logged with "none" in place of an
    // identity.
    parent.stop({.clear = true, .pause = true});
    EXPECT_TRUE(console.contains("stop clear=true player=none"));
    EXPECT_TRUE(h.players->faults().empty());
}

TEST_F(AVPlayerStateTest, AdoptedPlayerKeepsItsSoundAndArmsTheDissolve) {
    Media media = video("p");
    h.script(media);
    PlaylistItem it = item("p");
    it.volume = 30;
    it.transition = PlaybackTransition::dissolve;
    auto prepared = makePreparedPlayer(*h.players, h.files, it, media);
    ASSERT_TRUE(prepared);
    EXPECT_FLOAT_EQ(prepared->volume(), 0.3f);
    // Lets the prepared player become ready before it is adopted. The loop does not advance after
    // the adoption, so the boundary at 10 s less 0.5 s must be armed within that call.
    h.loop.advance(0.2);
    parent.adoptPreparedPlayer(prepared, it, media);
    EXPECT_EQ(parent.currentPlayer, prepared);
    EXPECT_TRUE(parent.stateMonitor.isActive());
    EXPECT_EQ(values(prepared, "addBoundaryTimeObserver"), (std::vector<double>{9.5}));
    // Checked a second time because adoption must not set the volume anew.
    EXPECT_FLOAT_EQ(prepared->volume(), 0.3f);
    // Adoption starts the watchdog but leaves the diagnostics unattached.
    EXPECT_FALSE(parent.diagnosticMonitor.isAttached());
}

}  // namespace
}  // namespace tarvello::testing

/*
 * Covers what surrounds a player: building its items and addresses, describing it in text, logging
 * its events and publishing what is playing. PlayerLayerHarness supplies the simulated loop and
 * players along with a system log and a now-playing port that record what they receive. Where
 * playback matters, a test scripts the address first, makes the player for it, advances the loop
 * and then reads the records. The expected log lines are compared word for word, so a change to
 * their format has to be made here too.
 */
#include <gtest/gtest.h>

#include <regex>

#include "EngineInternals.h"
#include "PlayerLayerHarness.h"
#include "engine/AVPlayerState.h"
#include "engine/NowPlayingInfo.h"
#include "engine/PlayerDiagnosticMonitor.h"

namespace tarvello::testing {
namespace {

using namespace layer;

TEST(PlayerItemsTest, ItemsAddressesAndTexts) {
    EXPECT_EQ(makePlayerItem("file:///m/a.mp4", std::nullopt, true),
              (PlayerItem{"file:///m/a.mp4", std::nullopt, true}));
    EXPECT_EQ(makePlayerItem("file:///m/a.mp4", std::filesystem::path("/m/a.vtt"), false),
              (PlayerItem{"file:///m/a.mp4", "/m/a.vtt", false}));

    // The space and the "#" have to be escaped. A bare "#" would begin a URL fragment and cut the
    // path off after "a".
    EXPECT_EQ(fileUrl("/home/me/My Media/a#1.mp4"), "file:///home/me/My%20Media/a%231.mp4");
    EXPECT_EQ(filePathOfUrl(fileUrl("/home/me/My Media/a#1.mp4")), "/home/me/My Media/a#1.mp4");
    EXPECT_EQ(filePathOfUrl("https://x/a.mp4"), std::nullopt);
    // The query is not part of the name, and escapes are decoded, as "My%20Clip.mp4" shows in the
    // next check.
    EXPECT_EQ(lastPathComponent("https://cdn.example/live/index.m3u8?token=1"), "index.m3u8");
    EXPECT_EQ(lastPathComponent("file:///m/My%20Clip.mp4"), "My Clip.mp4");

    // Whole numbers keep one decimal, and 0.1f must not show the digits it gains when widened to
    // double (0.10000000149).
    for (auto [value, text] : {std::pair{1.0f, "1.0"}, std::pair{0.0f, "0.0"}, std::pair{0.4f, "0.4"},
                               std::pair{0.1f, "0.1"}, std::pair{1.5f, "1.5"}}) {
        EXPECT_EQ(describeFloat(value), text);
    }
    EXPECT_EQ(errorCodeDescription(std::nullopt), "none");
    EXPECT_EQ(errorCodeDescription("decoding failed"), "decoding failed");

    // A value that is not accepted gives the default 0.5 and is not moved to the nearest limit: 12
    // becomes 0.5, not 10, and 0.75 becomes 0.5 as well. NaN needs its own row because every
    // ordered comparison with it is false.
    for (auto [given, expected] :
         {std::pair{std::optional<double>(), 0.5}, std::pair{std::optional(0.75), 0.5},
          std::pair{std::optional(12.0), 0.5}, std::pair{std::optional(0.25), 0.5},
          std::pair{std::optional(1.5), 1.5}, std::pair{std::optional(10.0), 10.0},
          std::pair{std::optional(std::nan("")), 0.5}}) {
        EXPECT_EQ(dissolveDurationOf(given), expected);
    }
}

TEST(PlayerItemsTest, DebugDescriptionAndPreparedPlayers) {
    PlayerLayerHarness h;
    EXPECT_EQ(playerDebugDescription(nullptr), "player=none");
    auto empty = h.players->makePlayer();
    // The object's address changes from run to run, so a pattern is used that fixes only its 16
    // hexadecimal digits. A player without an item reports the time as -1.000.
    EXPECT_TRUE(std::regex_match(
        playerDebugDescription(empty),
        std::regex(R"(player=ObjectIdentifier\(0x[0-9a-f]{16}\) time=-1\.000 rate=0\.0 control=0)")));

    struct Case {
        std::optional<std::int64_t> volume;
        float expected;
        bool muted;
    };
    // The item's volume is a percentage: 40 becomes 0.4, and a missing value means full volume.
    // Zero also mutes the player.
    for (const Case& c : {Case{std::nullopt, 1.0f, false}, Case{0, 0.0f, true}, Case{40, 0.4f, false}}) {
        PlaylistItem it = item("p");
        it.volume = c.volume;
        auto player = makePreparedPlayer(*h.players, h.files, it, video("p"));
        ASSERT_TRUE(player);
        EXPECT_FLOAT_EQ(player->volume(), c.expected);
        EXPECT_EQ(player->isMuted(), c.muted);
        // A prepared player is not started; its rate stays 0 until someone plays it.
        EXPECT_EQ(player->rate(), 0);
        EXPECT_FALSE(player->currentItem()->captionsPath);
    }
    // A stream has no cached file to prepare, so the result is null and callers have to check for
    // it.
    StreamMedia stream;
    stream.url = "https://x/live.m3u8";
    EXPECT_EQ(makePreparedPlayer(*h.players, h.files, item("s"), Media(stream)), nullptr);
}

TEST(PlayerDiagnosticMonitorTest, OneEntryPerEventOfTheAttachedItem) {
    PlayerLayerHarness h;
    Media media = video("a");
    std::string url = h.script(media);
    auto first = h.players->makePlayer(PlayerItem{url, std::nullopt, true});
    AVPlayerDiagnosticMonitor monitor;
    // Attaching writes the itemLoaded entry right away. It comes before play, which is why the
    // first message still says paused and unknown.
    monitor.attach(first, "a", &h.systemLog, "app.test");
    first->play();
    h.loop.advance(1);
    auto messages = h.systemLog.messages();
    ASSERT_GE(messages.size(), 3u);
    EXPECT_EQ(messages[0],
              "player event=itemLoaded itemID=a timeControlStatus=paused waitingReason=none "
              "itemStatus=unknown error=none externalPlaybackActive=false");
    // Searched for instead of read at a fixed position, since other events may be logged before
    // the item becomes ready.
    EXPECT_NE(
        std::find(messages.begin(), messages.end(),
                  "player event=itemStatusChanged itemID=a timeControlStatus=playing waitingReason=none "
                  "itemStatus=readyToPlay error=none externalPlaybackActive=false"),
        messages.end());
    EXPECT_EQ(h.systemLog.entries()[0].subsystem, "app.test");

    // A second attachment ends the first: the old player's events are no longer logged.
    auto second = h.players->makePlayer(PlayerItem{url, std::nullopt, true});
    monitor.attach(second, "b", &h.systemLog, "app.test");
    // Clearing after the attachment drops the itemLoaded entry of "b". Only its change to
    // readyToPlay may follow, although the old player is moved and paused below.
    h.systemLog.clear();
    first->seek(2);
    first->pause();
    h.loop.advance(1);
    EXPECT_EQ(h.systemLog.messages(),
              std::vector<std::string>{
                  "player event=itemStatusChanged itemID=b timeControlStatus=paused waitingReason=none "
                  "itemStatus=readyToPlay error=none externalPlaybackActive=false"});

    // A replaced item silences it; a disabled log gets nothing.
    h.systemLog.clear();
    // The monitor follows the item that was current when it was attached, not the player. A new
    // item in the same player needs a new attachment to be logged.
    second->replaceCurrentItem(PlayerItem{url, std::nullopt, true});
    h.loop.advance(1);
    EXPECT_TRUE(h.systemLog.messages().empty());
    h.systemLog.setEnabled(false);
    monitor.attach(second, "c", &h.systemLog, "app.test");
    EXPECT_TRUE(h.systemLog.entries().empty());
}

TEST(NowPlayingInfoTest, Table) {
    PlayerLayerHarness h;
    Media clip = video("v");
    h.script(clip);
    auto player = h.players->makePlayer(makePlayerItem(h.script(clip), std::nullopt, true));
    player->play();
    // The clip plays through this advance and the later one of 1.1 s, 3.2 s in all. The table
    // expects 3.1 because 0.1 s passes before playback starts; for the live stream, 1.1 s gives
    // 1.0 in the same way.
    h.loop.advance(2.1);
    StreamMedia live;
    live.name = "Live";
    live.url = "https://x/live.m3u8";
    SimMediaScript liveScript;
    liveScript.duration = std::nullopt;
    h.players->setScript(live.url, liveScript);
    auto livePlayer = h.players->makePlayer(PlayerItem{live.url, std::nullopt, true});
    livePlayer->play();
    h.loop.advance(1.1);
    auto idle = h.players->makePlayer();

    PlaylistItem split = item("s");
    split.itemType = PlaylistItemType::split;
    PlaylistItem named = split;
    named.name = "Lobby";
    struct Case {
        const char* name;
        std::optional<PlaylistItem> item;
        std::optional<Media> media;
        bool paused;
        const Player* player;
        std::optional<NowPlayingInfo> expected;
    };
    // A split has no player to ask, so its rate follows the pause flag: 1.0 or, when paused, 0.0.
    // Other media take rate and times from the player; with a null player the rate is 0 and both
    // times are missing. An idle player gives 0.0 elapsed, not the -1 it reports as its time. A
    // live stream has elapsed time but no duration.
    for (const Case& c : {
             Case{"unnamed split", split, std::nullopt, false, nullptr, NowPlayingInfo{"Split Slide", 1.0}},
             Case{"named split paused", named, std::nullopt, true, nullptr, NowPlayingInfo{"Lobby", 0.0}},
             Case{"nothing selected", std::nullopt, std::nullopt, false, nullptr, std::nullopt},
             Case{"still image", item("i"), video("i"), false, nullptr, NowPlayingInfo{"Clip i", 0.0}},
             Case{"playing video", item("v"), clip, false, player.get(),
                  NowPlayingInfo{"Clip v", 1.0, 10.0, 3.1}},
             Case{"live stream", item("l"), Media(live), false, livePlayer.get(),
                  NowPlayingInfo{"Live", 1.0, std::nullopt, 1.0}},
             Case{"player without item", item("i"), video("i"), false, idle.get(),
                  NowPlayingInfo{"Clip i", 0.0, std::nullopt, 0.0}},
         }) {
        SCOPED_TRACE(c.name);
        auto info = makeNowPlayingInfo(c.item, c.media, c.paused, c.player);
        // Stops the test on a mismatch, because the lines below dereference both optionals.
        ASSERT_EQ(info.has_value(), c.expected.has_value());
        if (!info)
            continue;
        EXPECT_EQ(info->title, c.expected->title);
        EXPECT_EQ(info->playbackRate, c.expected->playbackRate);
        EXPECT_EQ(info->duration.has_value(), c.expected->duration.has_value());
        if (info->duration) {
            EXPECT_NEAR(*info->duration, *c.expected->duration, 1e-6);
        }
        EXPECT_EQ(info->elapsed.has_value(), c.expected->elapsed.has_value());
        if (info->elapsed) {
            EXPECT_NEAR(*info->elapsed, *c.expected->elapsed, 1e-6);
        }
    }
}

TEST(NowPlayingInfoTest, PublishedFromTheStateAndWithdrawn) {
    PlayerLayerHarness h;
    auto state = h.start(PersistedData{});
    inside(*state).selection().showMedia(video("x"));
    inside(*state).updateNowPlayingInfo();
    ASSERT_TRUE(h.nowPlaying.current());
    EXPECT_EQ(h.nowPlaying.current()->title, "Clip x");
    inside(*state).selection().showMedia(std::nullopt);
    inside(*state).updateNowPlayingInfo();
    // Two entries, the title and its withdrawal: clearing the selection has to be sent on as an
    // update of its own, and starting the state publishes nothing.
    EXPECT_EQ(h.nowPlaying.history().size(), 2u);
    EXPECT_FALSE(h.nowPlaying.current());
}

}  // namespace
}  // namespace tarvello::testing

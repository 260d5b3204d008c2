/*
 * Follows a paired screen's periodic status report: when it is sent, what it says, what its reply
 * sets off, and the daily sync that runs beside it. Tests script the service's replies, start the
 * harness and move a simulated clock, then read the outcome from recorded requests, printed lines
 * and the state. Enrollment and the first sync run within the first two seconds, so their replies
 * have to be scripted before the start.
 */
#include "../engine/EngineInternals.h"
#include "SyncHarness.h"

namespace tarvello::testing {
namespace {

// A paired screen whose enrollment and first sync have run (at 2 s); the first report is due at 32 s.
void startPaired(SyncHarness& h, std::int64_t localVersion = 5) {
    h.reply("/activation/check", activationReply(true, std::nullopt));
    h.start(pairedScreen(localVersion));
    h.loop.advance(2);
    ASSERT_TRUE(h.service().updates.isRunning());
}

TEST(Heartbeat, ReportsEveryThirtySecondsAndSyncsWhenDue) {
    struct Case {
        std::int64_t local, remote;
        bool needsUpdate, retry, syncs;
        const char* line;
    };
    // A sync is due when the remote version is ahead, the reply asks for an update or a retry is
    // pending. The printed version flag is false for 4 against 5 and true for 4 against 4. In the
    // last row the remote version is behind, so there is neither a sync nor a line.
    const Case cases[] = {
        {4, 5, false, false, true, "Sync needed version: false (4 5), needs update: false, retry: false"},
        {4, 4, true, false, true, "Sync needed version: true (4 4), needs update: true, retry: false"},
        {4, 4, false, true, true, "Sync needed version: true (4 4), needs update: false, retry: true"},
        {4, 3, false, false, false, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.remote);
        SyncHarness h;
        // The content has the screen's own version, so the start's sync leaves the local version
        // at c.local for the report to compare.
        h.serveContent(nlohmann::json::array(), nlohmann::json::array(), c.local);
        h.reply("/sync/check", statusReply(c.remote, c.needsUpdate));
        startPaired(h, c.local);
        EXPECT_EQ(h.count("/sync/"), 1u);  // the start's sync
        h.service().updates.retrySyncNextCheck = c.retry;
        h.loop.advance(29.9);
        EXPECT_EQ(h.count("/sync/check"), 0u);
        h.loop.advance(0.1);
        EXPECT_EQ(h.count("/sync/check"), 1u);
        // Paths are counted exactly: a "/sync/check" does not add to "/sync/", so 2 means the
        // start's sync plus the one set off by the report.
        EXPECT_EQ(h.count("/sync/"), c.syncs ? 2u : 1u);
        if (c.line)
            EXPECT_TRUE(h.printed(quoted(c.line))) << c.line;
        else
            EXPECT_FALSE(h.printed("Sync needed version"));
        h.loop.advance(30);
        EXPECT_EQ(h.count("/sync/check"), 2u);
    }
}

TEST(Heartbeat, StatusAndCurrentIdTable) {
    SyncHarness h;
    h.serveContent(nlohmann::json::array(), nlohmann::json::array());
    startPaired(h);
    AppState& s = *h.state;
    auto item = [](std::string id, std::optional<PlaylistItemType> type) {
        PlaylistItem value;
        value.id = std::move(id);
        value.itemType = type;
        return value;
    };
    PlaylistItem stream = item("i-stream", PlaylistItemType::media);
    stream.streamId = "s1";
    // While the mix shows this child, the report names its media id, m-child, and not i-mix or
    // i-child.
    PlaylistItem mixChild = item("i-child", std::nullopt);
    mixChild.mediaId = "m-child";
    PlaylistItem split = item("i-split", PlaylistItemType::split);
    s.itemsById = std::map<std::string, PlaylistItem>{{"i-stream", stream},
                                                      {"i-child", mixChild},
                                                      {"i-split", split},
                                                      {"i-mix", item("i-mix", PlaylistItemType::mix)}};

    struct Case {
        const char* name;
        CardStack cards;
        std::optional<std::string> selected, child;
        bool hud, userPaused;
        const char* status;
        std::optional<std::string> currentId;
    };
    const CardStack player = {Card::home, Card::playlist, Card::mediaPlayer};
    // A shown HUD means paused for the stream, but for the split item only userPaused does. p1 is
    // chosen in all rows, yet only the playlist card reports it.
    const Case cases[] = {
        {"home", {Card::home}, std::nullopt, std::nullopt, false, false, "home", std::nullopt},
        {"playlist",
         {Card::home, Card::playlist},
         std::nullopt,
         std::nullopt,
         false,
         false,
         "playlist",
         "p1"},
        {"stream with HUD", player, "i-stream", std::nullopt, true, false, "paused", "s1"},
        {"mix child", player, "i-mix", "i-child", false, false, "playing", "m-child"},
        {"split paused, HUD hidden", player, "i-split", std::nullopt, false, true, "paused", "i-split"},
        {"split playing, HUD shown", player, "i-split", std::nullopt, true, false, "playing", "i-split"},
        {"unknown id", player, "nope", std::nullopt, false, false, "playing", std::nullopt},
        {"loading", {Card::loading}, std::nullopt, std::nullopt, false, false, "standby", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        s.cardStack = c.cards;
        // clear() drops the item and child of the row before but keeps the playlist, so the
        // playlist row can still report p1.
        inside(s).selection().choosePlaylist("p1");
        inside(s).selection().clear();
        // The id nope has no entry in itemsById, so a bare item is shown; the report finds no
        // record for it and leaves currentId out.
        if (c.selected)
            inside(s).selection().show(std::nullopt,
                                       s.itemsById->contains(*c.selected) ? s.itemsById->at(*c.selected)
                                                                          : PlaylistItem{.id = *c.selected},
                                       std::nullopt);
        if (c.child)
            inside(s).selection().showChild(0, *c.child);
        s.showHUD = c.hud;
        s.userPaused = c.userPaused;
        h.loop.advance(30);
        nlohmann::json body = h.lastBody("/sync/check");
        EXPECT_EQ(body["status"], c.status);
        if (c.currentId)
            EXPECT_EQ(body["currentId"], *c.currentId);
        else
            EXPECT_FALSE(body.contains("currentId"));
    }
}

TEST(Heartbeat, PlaysCountedWhileAReportIsUnderWayAreKept) {
    SyncHarness h;
    h.serveContent(nlohmann::json::array(), nlohmann::json::array());
    h.reply("/sync/check", statusReply(5), 5);
    h.replyStatus("/sync/check", 500);
    startPaired(h);
    h.state->mediaPlayCountById = std::map<std::string, std::int64_t>{{"m1", 2}};
    h.state->externalMediaPlayCountById = std::map<std::string, std::int64_t>{{"x1", 1}};
    h.loop.advance(30);  // the report leaves with m1: 2, x1: 1
    EXPECT_EQ(h.lastBody("/sync/check")["playCountById"], nlohmann::json({{"m1", 2}}));
    // Raises m1 to 3 while the reply is outstanding. The answer takes off only the 2 that were
    // sent and leaves 1; emptying the map instead would lose this play. x1 drops from 1 to 0 and
    // its entry goes.
    h.state->mediaPlayCountById.mutate([](auto& counts) { counts["m1"] += 1; });
    h.loop.advance(5);
    EXPECT_EQ(h.state->mediaPlayCountById.get(), (std::map<std::string, std::int64_t>{{"m1", 1}}));
    EXPECT_TRUE(h.state->externalMediaPlayCountById->empty());

    // A failed report keeps everything for the next one.
    h.loop.advance(30);
    EXPECT_EQ(h.state->mediaPlayCountById.get(), (std::map<std::string, std::int64_t>{{"m1", 1}}));
    // Unlike a refusal with 403, a 500 does not stop the heartbeat.
    EXPECT_TRUE(h.service().updates.isRunning());
}

TEST(Heartbeat, RemotePlayStartsAfterTheSync) {
    SyncHarness h;
    nlohmann::json items = {item("i1", "p1", 1, "m1")};
    nlohmann::json media = {mediaRecord("m1")};
    // The start's sync takes this reply at once; the sync that the report asks for takes the slow
    // one and runs from 32 s to at least 37 s.
    h.reply("/sync/", syncData(6));
    h.reply("/sync/", syncData(6), 5);  // the second sync takes a while
    h.serveContent(items, media, 6);
    h.serveMediaFiles(media, 3);
    h.reply("/sync/check", statusReply(6, true, "p1"));
    startPaired(h, 6);
    h.loop.advance(10);  // the start's sync has stored p1
    ASSERT_TRUE(h.state->playlistsById->contains("p1"));
    h.loop.advance(20);
    // The report asked for a sync first: the playlist waits for it.
    EXPECT_TRUE(h.service().sync.isSyncing.get());
    EXPECT_NE(h.state->cards().back(), Card::mediaPlayer);
    h.loop.advance(10);
    EXPECT_FALSE(h.service().sync.isSyncing.get());
    EXPECT_EQ(h.state->cards(), (CardStack{Card::home, Card::playlist, Card::mediaPlayer}));
    EXPECT_EQ(h.state->selectedPlaylist.get(), "p1");
}

TEST(Heartbeat, DailySyncFallsBetweenThreeAndFourThenEveryDay) {
    // The random value modulo 3601 is added as seconds to 03:00, so both ends are possible: 0
    // gives 03:00:00, 1800 gives 03:30:00, 3600 gives 04:00:00, and 7201 leaves 3600, again
    // 04:00:00.
    for (std::uint64_t random :
         {std::uint64_t{0}, std::uint64_t{1800}, std::uint64_t{3600}, std::uint64_t{7201}}) {
        SyncHarness h;
        h.randomValue = random;
        h.serveContent(nlohmann::json::array(), nlohmann::json::array());
        startPaired(h);
        std::optional<Date> first = h.service().updates.nextDailySync();
        ASSERT_TRUE(first);
        CivilTime at = Calendar("UTC").components(*first);
        EXPECT_EQ(at.hour * 3600 + at.minute * 60 + at.second, 10800 + static_cast<int>(random % 3601));
        EXPECT_EQ(first->secondsSince(Calendar("UTC").startOfDay(h.loop.now())) > 86400, true);

        std::size_t syncs = h.count("/sync/");
        // One second past the planned time must bring exactly one more sync, and the next is
        // planned 86400 s after the planned time.
        h.loop.advance(first->secondsSince(h.loop.now()) + 1);
        EXPECT_EQ(h.count("/sync/"), syncs + 1);
        EXPECT_EQ(h.service().updates.nextDailySync()->secondsSince(*first), 86400);
    }
}

}  // namespace
}  // namespace tarvello::testing

#include "SyncHarness.h"

namespace tarvello::testing {
namespace {

void serveEmptyAccount(SyncHarness& h) {
    h.serveContent(nlohmann::json::array(), nlohmann::json::array());
    h.reply("/sync/check", statusReply(5));
}

// The first poll finds the screen unpaired, the second one activated.
void pairedOnTheSecondPoll(SyncHarness& h) {
    h.reply("/activation/check", activationReply(false));
    h.reply("/activation/check", activationReply(true, std::nullopt));
    serveEmptyAccount(h);
}

TEST(Enrollment, UnpairedScreenPollsFirstAfterTwoSecondsThenEveryThirtyAndShowsTheCode) {
    SyncHarness h;
    h.reply("/activation/check", activationReply(false, "ABC123"));
    h.start();
    EXPECT_EQ(h.state->cards(), CardStack{Card::activation});

    h.loop.advance(1.9);
    EXPECT_EQ(h.count("/activation/check"), 0u);
    h.loop.advance(0.1);
    EXPECT_EQ(h.count("/activation/check"), 1u);
    h.loop.advance(29.9);
    EXPECT_EQ(h.count("/activation/check"), 1u);
    h.loop.advance(0.1);
    EXPECT_EQ(h.count("/activation/check"), 2u);
    h.loop.advance(60);
    EXPECT_EQ(h.count("/activation/check"), 4u);

    EXPECT_EQ(h.state->screen->activationCode, "ABC123");
    EXPECT_EQ(h.state->screen->id, "screen-1");
    EXPECT_EQ(h.state->screen->version, 0);
    EXPECT_FALSE(h.state->activated.get());
    EXPECT_EQ(h.state->cards(), CardStack{Card::activation});
    h.state->finishSaving();
    auto saved = decodePersistedData(*h.savedState.document());
    ASSERT_TRUE(saved.ok());
    EXPECT_EQ(saved->screen.activationCode, "ABC123");

    nlohmann::json body = h.lastBody("/activation/check");
    EXPECT_EQ(body["currentPath"], "Activation");
    EXPECT_EQ(body["status"], "standby");
    EXPECT_EQ(body["name"], "kiosk");
    EXPECT_EQ(body["freeDiskSpace"], "50000000000");
    EXPECT_FALSE(body.contains("serialNumber"));
}

TEST(Enrollment, PairingLiftsTheScreenToHomeStopsPollingAndStartsTheHeartbeat) {
    SyncHarness h;
    pairedOnTheSecondPoll(h);
    h.start();
    h.loop.advance(2);
    EXPECT_EQ(h.state->cards(), CardStack{Card::activation});
    h.loop.advance(30);
    EXPECT_EQ(h.state->cards(), CardStack{Card::home});
    EXPECT_TRUE(h.state->activated.get());
    EXPECT_EQ(h.state->screen->activationCode, std::nullopt);
    EXPECT_FALSE(h.service().activation.isPolling());
    EXPECT_TRUE(h.service().updates.isRunning());
    EXPECT_TRUE(h.printed("\"Activation Check Stopped\""));
    EXPECT_TRUE(h.printed("\"Update Checker Started\""));
    EXPECT_EQ(h.count("/sync/"), 1u);  // the heartbeat's first sync runs at once

    h.loop.advance(120);
    EXPECT_EQ(h.count("/activation/check"), 2u);
    EXPECT_EQ(h.count("/sync/check"), 4u);
}

TEST(Enrollment, ManagedValuesAreSentAndPollsNeverOverlap) {
    SyncHarness h;
    h.settings.setManagedConfiguration({{"app.tarvello.serial", ""}, {"app.tarvello.asset-tag", 7}});
    h.reply("/activation/check", activationReply(false), 45);  // slower than the poll interval
    h.start();
    h.loop.advance(2);
    h.loop.advance(40);  // the tick at 32 s finds the first poll under way
    EXPECT_EQ(h.count("/activation/check"), 1u);
    h.loop.advance(30);
    EXPECT_EQ(h.count("/activation/check"), 2u);
    nlohmann::json body = h.lastBody("/activation/check");
    EXPECT_EQ(body["serialNumber"], "");
    EXPECT_FALSE(body.contains("assetTag"));
}

// Host and model names come from the machine and may hold bytes that are not UTF-8 (here an overlong "/" and
// a surrogate); they are sent repaired, and the screen pairs.
TEST(Enrollment, MachineNamesThatAreNotUtf8AreSentRepaired) {
    SyncHarness h(SystemFacts{"12.0.0", "kiosk\xC0\xAF", "PC\xED\xA0\x80"});
    h.reply("/activation/check", activationReply(true, std::nullopt));
    serveEmptyAccount(h);
    h.start();
    h.loop.advance(2);
    ASSERT_EQ(h.count("/activation/check"), 1u);
    nlohmann::json body = h.lastBody("/activation/check");
    EXPECT_EQ(body["name"], "kiosk\uFFFD\uFFFD");
    EXPECT_EQ(body["hardwareModelIdentifier"], "PC\uFFFD\uFFFD\uFFFD");
    EXPECT_TRUE(h.state->activated.get());
    EXPECT_EQ(h.state->cards(), CardStack{Card::home});
}

// A call that fails before it is even sent must not leave the poll (or the report) marked as under way.
TEST(Enrollment, PollsAndReportsGoOnAfterACallThatThrows) {
    SyncHarness h;
    pairedOnTheSecondPoll(h);
    h.apiHttp.throwsLeft = 1;
    h.start();
    h.loop.advance(2);
    EXPECT_EQ(h.count("/activation/check"), 0u);
    h.loop.advance(30);
    EXPECT_EQ(h.count("/activation/check"), 1u);
    h.loop.advance(30);
    ASSERT_TRUE(h.service().updates.isRunning());

    h.loop.advance(30);  // the first report
    ASSERT_EQ(h.count("/sync/check"), 1u);
    h.apiHttp.throwsLeft = 1;
    h.loop.advance(30);
    EXPECT_EQ(h.count("/sync/check"), 1u);
    h.loop.advance(30);
    EXPECT_EQ(h.count("/sync/check"), 2u);
}

TEST(Enrollment, StatusAndPathFollowTheTopCard) {
    SyncHarness h;
    h.start(pairedScreen());
    struct Case {
        CardStack cards;
        bool hud;
        const char* path;
        const char* status;
    };
    const Case cases[] = {
        {{}, false, "Unknown", "standby"},
        {{Card::loading}, false, "Loading", "standby"},
        {{Card::home}, false, "Home", "home"},
        {{Card::home, Card::playlist}, false, "Playlist", "playlist"},
        {{Card::home, Card::mediaPlayer}, true, "Media Player", "paused"},
        {{Card::home, Card::mediaPlayer}, false, "Media Player", "playing"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        h.state->cardStack = c.cards;
        h.state->showHUD = c.hud;
        Json body = encodeJson(h.service().activation.parameters(*h.state));
        EXPECT_EQ(body["currentPath"], c.path);
        EXPECT_EQ(body["status"], c.status);
    }
}

// After a refused status report the screen waits on the loading card; an activated reply must bring it home
// and restart the heartbeat, a not-activated one must show pairing.
TEST(Enrollment, RefusedHeartbeatGoesToLoadingAndBack) {
    for (bool stillPaired : {true, false}) {
        SCOPED_TRACE(stillPaired);
        SyncHarness h;
        // Replies are used in order, the last one again and again.
        h.reply("/activation/check", activationReply(true, std::nullopt));
        h.http.scriptJson(apiBase + "/activation/check", activationReply(stillPaired).dump(), 10);
        h.serveContent(nlohmann::json::array(), nlohmann::json::array());
        h.reply("/sync/check", statusReply(5));
        h.replyStatus("/sync/check", 403);
        h.start(pairedScreen());
        h.loop.advance(2);
        ASSERT_TRUE(h.service().updates.isRunning());
        h.loop.advance(60);  // one report answered, the next one refused
        EXPECT_EQ(h.state->cards(), CardStack{Card::loading});
        EXPECT_FALSE(h.service().updates.isRunning());
        EXPECT_TRUE(h.printed("\"Update Checker Stopped\""));
        EXPECT_TRUE(h.service().activation.isPolling() || stillPaired);
        EXPECT_EQ(h.count("/activation/check"), 2u);  // enrollment polls at once
        h.loop.advance(10);
        if (stillPaired) {
            EXPECT_EQ(h.state->cards(), CardStack{Card::home});
            EXPECT_TRUE(h.service().updates.isRunning());
            EXPECT_FALSE(h.service().activation.isPolling());
        } else {
            EXPECT_EQ(h.state->cards(), CardStack{Card::activation});
            EXPECT_TRUE(h.service().activation.isPolling());
        }
    }
}

}  // namespace
}  // namespace tarvello::testing

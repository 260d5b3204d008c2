/*
 * Connects fake pages to a WebRemoteSession and checks the messages each one is sent. Connecting
 * hands the session a send callback that parses and stores the bytes, requests go in as JSON text
 * through receive, and time passes only when a test moves the simulated loop. A page first gets a
 * state; later ticks bring a heartbeat or progress, a change in the catalog brings another state,
 * and a request gets its own answer. Sequence number and catalog revision belong to the session
 * and not to a page, so the order in which a test connects, ticks and drains the loop decides the
 * numbers it expects.
 */
#include <gtest/gtest.h>

#include "RemoteCommandHarness.h"
#include "engine/AppState.h"
#include "remote/WebRemoteSession.h"

namespace tarvello::testing {
namespace {

// A page on the other end of the session: every message it got, parsed and as its bytes.
struct FakeClient {
    std::vector<Json> messages;
    std::vector<std::string> texts;
    std::string id;

    // The callback holds a pointer to this client, so the client must stay at its address once
    // connected and must outlive the last message sent to it.
    WebRemoteSession::SendFunction sender() {
        return [this](const std::string& bytes) {
            messages.push_back(Json::parse(bytes));
            texts.push_back(bytes);
        };
    }
    // Tests compare the whole list in order, so an extra, missing or early message fails them as
    // well as a wrong one.
    std::vector<std::string> types() const {
        std::vector<std::string> result;
        for (const Json& message : messages)
            result.push_back(message["type"]);
        return result;
    }
    // Needs at least one message. The reference points into the vector, and the next message may
    // move its elements, so use it before anything more is sent.
    const Json& last() const { return messages.back(); }
};

class WebRemoteSessionTest : public ::testing::Test {
  protected:
    AppState& start(const Content& content) {
        AppState& state = h.start(content);
        session = std::make_unique<WebRemoteSession>(state, h.catalog, h.analytics, 1.0);
        return state;
    }
    // Started with the first video loaded and paused, so nothing moves on its own.
    AppState& startPaused() {
        AppState& state = start(threeVideos());
        h.ph.h.loop.advance(1);
        state.pausePlayback(true);
        // Work queued by the pause has to finish before a page connects; otherwise its effects
        // could reach the page as messages the test does not expect.
        h.ph.h.loop.runUntilIdle();
        return state;
    }
    void connect(FakeClient& client) { client.id = session->addClient(client.sender()); }
    void tick() { h.ph.h.loop.advance(1.0); }
    void receive(FakeClient& client, const std::string& text) { session->receive(text, client.id); }

    RemoteCommandHarness h;
    // Declared after the harness and so destroyed before it, while the state, catalog and
    // analytics passed to the session still exist.
    std::unique_ptr<WebRemoteSession> session;
};

TEST_F(WebRemoteSessionTest, StateOnConnectThenHeartbeatsWhileNothingChanges) {
    startPaused();
    FakeClient page;
    connect(page);

    ASSERT_EQ(page.types(), std::vector<std::string>{"state"});
    const Json& first = page.messages[0];
    EXPECT_EQ(first["version"], 1);
    EXPECT_EQ(first["sequence"], 1);
    EXPECT_EQ(first["sessionId"], session->sessionId());
    EXPECT_EQ(session->sessionId().size(), 36u);
    EXPECT_EQ(first["data"]["catalogRevision"], 0);
    EXPECT_EQ(first["data"]["current"]["id"], "v1");
    // A message the session sends unasked answers no request, so it has no request id to echo and
    // no status.
    EXPECT_FALSE(first.contains("id"));
    EXPECT_FALSE(first.contains("status"));

    tick();
    tick();
    EXPECT_EQ(page.types(), (std::vector<std::string>{"state", "heartbeat", "heartbeat"}));
    // Heartbeats use up sequence numbers too: the state was 1, the two heartbeats are 2 and 3.
    EXPECT_EQ(page.last()["sequence"], 3);
    EXPECT_TRUE(page.last()["data"].is_null());
}

TEST_F(WebRemoteSessionTest, ProgressWhileAVideoPlays) {
    start(threeVideos());
    // The video is left running here, so its position differs at each tick and progress goes out
    // where a paused screen gives a heartbeat.
    h.ph.h.loop.advance(1);
    FakeClient page;
    connect(page);
    tick();
    tick();
    ASSERT_EQ(page.types(), (std::vector<std::string>{"state", "progress", "progress"}));
    const Json& progress = page.last()["data"];
    EXPECT_EQ(progress["itemId"], "v1");
    EXPECT_EQ(progress["playlistId"], "p");
    // One second before connecting plus two ticks makes 3 s of clock time; asking for more than 2
    // leaves room for loading.
    EXPECT_GT(progress["progress"]["elapsedSeconds"].get<double>(), 2);
    EXPECT_EQ(progress["progress"]["totalSeconds"], 10);
}

TEST_F(WebRemoteSessionTest, CatalogChangesInOneTurnGiveOneState) {
    AppState& state = startPaused();
    FakeClient page;
    connect(page);

    // Writing back the same value still counts as a change. The three writes raise the revision
    // from 0 to 3, one for each, but are gathered into one message.
    state.playlistsById = state.playlistsById.get();
    state.itemsById = state.itemsById.get();
    state.mediaById = state.mediaById.get();
    // No clock time passes here, so the second state comes from the change itself and not from a
    // tick.
    h.ph.h.loop.runUntilIdle();

    ASSERT_EQ(page.types(), (std::vector<std::string>{"state", "state"}));
    EXPECT_EQ(page.last()["data"]["catalogRevision"], 3);
    EXPECT_EQ(session->catalogRevision(), 3);
    // The change is sent once; the next tick has nothing new.
    tick();
    EXPECT_EQ(page.types().back(), "heartbeat");
}

TEST_F(WebRemoteSessionTest, RequestValidation) {
    start(threeVideos());
    FakeClient page;
    connect(page);
    const std::string id128(128, 'a');
    const std::string id129(129, 'a');
    struct Case {
        std::string request;
        std::string type;
        // Empty means that the answer must have no status key, as with a pong.
        std::optional<int> status;
        Json data;
    };
    const Json invalid = {{"error", "Invalid remote message"}};
    // Two sorts of refusal are told apart. Text that is not a well-formed request gets an "error",
    // even when only an unused field such as itemId has the wrong type. A well-formed request that
    // cannot be carried out gets a "result" with a 400 or 404 status. The 128 and 129 character
    // ids sit on either side of the length limit.
    const std::vector<Case> cases = {
        {R"({"version":1,"type":"ping"})", "error", 400, invalid},
        {R"({"version":1,"id":"","type":"ping"})", "error", 400, invalid},
        {R"({"version":1,"id":")" + id129 + R"(","type":"ping"})", "error", 400, invalid},
        {R"({"version":1,"id":")" + id128 + R"(","type":"ping"})", "pong", std::nullopt, Json()},
        {R"({"version":2,"id":"a","type":"ping"})", "error", 400, invalid},
        {R"({"version":"1","id":"a","type":"ping"})", "error", 400, invalid},
        {R"({"version":1,"id":"a","type":"ping","itemId":5})", "error", 400, invalid},
        {"not json", "error", 400, invalid},
        {R"({"version":1,"id":"a","type":"connect"})", "result", 400, {{"error", "Unknown remote message"}}},
        {R"({"version":1,"id":"a","type":"playlist","playlistId":""})",
         "result",
         400,
         {{"error", "A playlist ID is required"}}},
        {R"({"version":1,"id":"a","type":"playlist","playlistId":"nope"})",
         "result",
         404,
         {{"error", "Playlist not found"}}},
        {R"({"version":1,"id":"a","type":"command","action":"fly"})",
         "result",
         400,
         {{"error", "Invalid command"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request.substr(0, 80));
        // The answer is sent before receive returns, so the last message can be read without
        // running the loop.
        receive(page, c.request);
        const Json& answer = page.last();
        EXPECT_EQ(answer["type"], c.type);
        EXPECT_EQ(answer["data"], c.data);
        EXPECT_EQ(answer.contains("status"), c.status.has_value());
        if (c.status) {
            EXPECT_EQ(answer["status"], *c.status);
        }
        // An error leaves out the id even when the request had a readable one, as in the case with
        // version 2.
        EXPECT_EQ(answer.contains("id"), c.type != "error");
    }
    // The bytes as the page gets them: compact, keys in order, "/" escaped.
    receive(page, R"({"version":1,"id":"r/1","type":"playlist","playlistId":"nope"})");
    // The sequence number depends on how many messages went before, so it is taken from the parsed
    // message; the other bytes are fixed or come from the session id.
    EXPECT_EQ(page.texts.back(), R"({"data":{"error":"Playlist not found"},"id":"r\/1","sequence":)" +
                                     page.last()["sequence"].dump() + R"(,"sessionId":")" +
                                     session->sessionId() + R"(","status":404,"type":"result","version":1})");
    // The padding alone is 16384 characters, so the request as a whole is longer than that.
    std::string tooLong = R"({"version":1,"id":"a","type":"ping","pad":")" + std::string(16384, 'x') + "\"}";
    receive(page, tooLong);
    EXPECT_EQ(page.last()["type"], "error");
    // An unregistered sender gets nothing.
    const std::size_t count = page.messages.size();
    session->receive(R"({"version":1,"id":"a","type":"ping"})", "someone-else");
    EXPECT_EQ(page.messages.size(), count);
}

TEST_F(WebRemoteSessionTest, PlaylistRequestAnswersTheItemList) {
    start(threeVideos());
    FakeClient page;
    connect(page);
    receive(page, R"({"version":1,"id":"r1","type":"playlist","playlistId":"p"})");
    EXPECT_EQ(page.last()["type"], "result");
    EXPECT_EQ(page.last()["status"], 200);
    EXPECT_EQ(page.last()["id"], "r1");
    // Stops the test if the list is short, because indexing a constant JSON array past its end is
    // undefined.
    ASSERT_EQ(page.last()["data"].size(), 3u);
    EXPECT_EQ(page.last()["data"][2]["id"], "v3");
}

TEST_F(WebRemoteSessionTest, ACommandIsAnsweredAfterTheRefreshReachesEveryClient) {
    AppState& state = start(threeVideos());
    FakeClient page;
    FakeClient other;
    connect(page);
    connect(other);

    receive(page, R"({"version":1,"id":"c1","type":"command","action":"next"})");
    // Both the refresh and the result arrive inside receive, with no turn of the loop between. The
    // page that asked sees the new state first and its result second; the other page gets just the
    // state.
    ASSERT_EQ(page.types(), (std::vector<std::string>{"state", "state", "result"}));
    ASSERT_EQ(other.types(), (std::vector<std::string>{"state", "state"}));
    EXPECT_EQ(page.messages[1]["data"]["current"]["id"], "v2");
    // One message to both clients carries one sequence number.
    EXPECT_EQ(page.messages[1]["sequence"], other.messages[1]["sequence"]);
    const Json& result = page.last();
    EXPECT_EQ(result["status"], 200);
    EXPECT_EQ(result["id"], "c1");
    EXPECT_TRUE(result["data"].is_null());
    // The result takes the number after the refresh, although the other page never sees that
    // message.
    EXPECT_EQ(result["sequence"], other.messages[1]["sequence"].get<int>() + 1);

    // Not ready: refused, no refresh.
    state.activated = false;
    // Changes caused by the deactivation are delivered before the count is taken, so a later
    // message to the other page could only come from the refused command.
    h.ph.h.loop.runUntilIdle();
    const std::size_t before = other.messages.size();
    receive(page, R"({"version":1,"id":"c2","type":"command","action":"next"})");
    EXPECT_EQ(page.last()["status"], 409);
    EXPECT_EQ(page.last()["data"], (Json{{"error", "Screen is not activated"}}));
    EXPECT_EQ(other.messages.size(), before);
}

TEST_F(WebRemoteSessionTest, AReconnectContinuesTheSequenceWithAFreshBaseline) {
    AppState& state = startPaused();
    FakeClient page;
    connect(page);
    tick();
    session->removeClient(page.id);
    EXPECT_FALSE(session->isObserving());
    // With nobody connected this tick uses no number: the state was 1 and the heartbeat 2, so the
    // reconnecting page starts at 3.
    tick();
    state.mediaById = state.mediaById.get();  // not observed while nobody is connected
    h.ph.h.loop.runUntilIdle();

    FakeClient again;
    connect(again);
    EXPECT_EQ(again.messages[0]["sequence"], 3);
    EXPECT_EQ(again.messages[0]["sessionId"], session->sessionId());
    // The revision is still 0 because the change came while nobody was observing. The new page
    // loses nothing by it, since its first message is a full state.
    EXPECT_EQ(again.messages[0]["data"]["catalogRevision"], 0);
    tick();
    EXPECT_EQ(again.types(), (std::vector<std::string>{"state", "heartbeat"}));
    EXPECT_EQ(page.messages.size(), 2u);
}

TEST_F(WebRemoteSessionTest, AMeasuredDurationRaisesTheCatalogRevision) {
    startPaused();
    FakeClient page;
    connect(page);
    // The catalog announces a stored duration through its signal; the session listens to it.
    h.catalog.catalogChanged().emit();
    // The signal is emitted by hand, without a duration being stored, so this covers the session's
    // side alone: one signal, one revision, one state.
    h.ph.h.loop.runUntilIdle();
    EXPECT_EQ(page.types(), (std::vector<std::string>{"state", "state"}));
    EXPECT_EQ(page.last()["data"]["catalogRevision"], 1);
}

}  // namespace
}  // namespace tarvello::testing

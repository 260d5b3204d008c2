/*
 * Drives a WebRemoteBridge through a simulated web view on a virtual clock and checks what the
 * page gets back. The view plays the page: it posts script messages, requests addresses of the
 * scheme, and records or holds the calls that carry messages into the page. A page has to connect
 * before other messages are accepted; from then on the bridge passes the session's messages to the
 * view until a teardown, a failed call, a full queue or a page failure ends the connection. The
 * later tests follow the page through failures, pauses and reloads, and check that late
 * completions do not touch a newer connection.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "RemoteCommandHarness.h"
#include "base/Log.h"
#include "engine/AppState.h"
#include "remote/WebRemoteBridge.h"
#include "sim/SimWebView.h"
#include "sim/TempFiles.h"

namespace tarvello::testing {
namespace {

// Each test starts with the bridge attached and the page not yet connected. A post returns the
// bridge's reply at once, while messages for the page are read from view->received after the loop
// has run.
class WebRemoteBridgeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::ofstream(assets.root() / "index.html") << "<title>__WEB_REMOTE_BRAND_NAME__</title>";
        // The page is an optional so that it can be built here, once index.html exists. The
        // temporary stream above has already closed the file.
        page.emplace(assets.root());
        h.start(threeVideos());
        h.ph.h.loop.advance(1);  // the video has loaded
        h.state->pausePlayback(true);
        // Works off what the pause set going before the bridge exists, so that tests which count
        // messages start from a quiet state.
        h.ph.h.loop.runUntilIdle();
        bridge = std::make_unique<WebRemoteBridge>(*h.state, h.catalog, *page, h.analytics);
        bridge->attach(view);
    }
    SimMainLoop& loop() { return h.ph.h.loop; }
    // The extra text must bring its own leading comma, as in ,"pad":"x". Without it,
    // message("ping") gives {"version":1,"id":"r","type":"ping"}.
    static std::string message(const std::string& type, const std::string& extra = {}) {
        return R"({"version":1,"id":"r","type":")" + type + "\"" + extra + "}";
    }
    WebViewScriptReply connect() { return view->post(R"({"version":1,"type":"connect"})"); }
    const WebViewSchemeResponse& response(const std::string& url) {
        // The returned reference points into last, so it holds only until the next call.
        last = view->request(url);
        EXPECT_TRUE(last && last->response);
        return *last->response;
    }

    // The bridge is built on h, page and view, so it is declared after them and destroyed before
    // them.
    RemoteCommandHarness h;
    TempFiles assets;
    std::optional<WebRemotePage> page;
    std::shared_ptr<SimWebView> view = std::make_shared<SimWebView>(h.ph.h.loop);
    std::unique_ptr<WebRemoteBridge> bridge;
    std::optional<WebViewSchemeAnswer> last;
};

TEST_F(WebRemoteBridgeTest, SetsUpTheViewForItsOwnScheme) {
    const WebViewConfiguration& configuration = view->configuration();
    EXPECT_EQ(configuration.scheme, "tarvello");
    EXPECT_EQ(configuration.messageHandlerName, "screenRemote");
    EXPECT_EQ(configuration.initialURL, "tarvello://screen/");
    // Pins the script by its length: an edit that makes it longer or shorter has to be repeated
    // here.
    EXPECT_EQ(configuration.userScript.size(), 230u);
    EXPECT_EQ(configuration.userScriptURLPattern, "tarvello://screen/*");
}

// Every answer of the scheme carries the page's content security policy (so no document of the scheme goes
// without it, whatever its markup says) and keeps the browser from guessing another type than the one given.
std::vector<std::pair<std::string, std::string>> schemeHeaders(const std::string& contentType) {
    // The headers are compared as a whole list, so their order and the absence of further ones are
    // checked too.
    return {{"Content-Type", contentType},
            {"Content-Security-Policy", std::string(webRemoteContentSecurityPolicy)},
            {"X-Content-Type-Options", "nosniff"}};
}

TEST_F(WebRemoteBridgeTest, SchemeRequestsAndNavigation) {
    const WebViewSchemeResponse& home = response("tarvello://screen/");
    EXPECT_EQ(home.status, 200);
    // The brand placeholder that SetUp wrote into the title has been filled in.
    EXPECT_EQ(home.body, "<title>Tarvello</title>");
    EXPECT_EQ(home.headers, schemeHeaders("text/html; charset=utf-8"));
    EXPECT_EQ(response("tarvello://screen/playlist/1234?x=1").body, home.body);

    // A playlist address without an id, a thumbnail id with an encoded slash, an empty thumbnail
    // id, an unknown path and an address without any path all get the same JSON answer.
    for (const std::string url :
         {"tarvello://screen/playlist/", "tarvello://screen/api/thumbnail/abc%2Fdef",
          "tarvello://screen/api/thumbnail/", "tarvello://screen/nothing", "tarvello://screen"}) {
        SCOPED_TRACE(url);
        const WebViewSchemeResponse& missing = response(url);
        EXPECT_EQ(missing.status, 404);
        EXPECT_EQ(missing.body, R"({"error":"Not found"})");
        EXPECT_EQ(missing.headers, schemeHeaders("application/json; charset=utf-8"));
    }
    EXPECT_EQ(response("tarvello://screen/api/thumbnail/v1").status, 404);  // no thumbnail file
    // SetUp puts nothing but index.html into the assets folder, so the style sheet cannot be read.
    // That is a 500 in plain text, unlike the 404 for an unknown path.
    EXPECT_EQ(response("tarvello://screen/assets/remote.css").status, 500);
    EXPECT_EQ(last->response->headers, schemeHeaders("text/plain; charset=utf-8"));

    // Another host, another scheme, the scheme in capitals and a missing address get a load error
    // instead of a response, and navigation to them is refused. The capitals show that the
    // comparison is exact.
    for (const std::optional<std::string>& url :
         {std::optional<std::string>("tarvello://other/"), std::optional<std::string>("https://screen/"),
          std::optional<std::string>("TARVELLO://screen/"), std::optional<std::string>()}) {
        auto answer = view->request(url);
        ASSERT_TRUE(answer);
        EXPECT_FALSE(answer->response);
        EXPECT_EQ(answer->error, WebViewLoadError::unsupportedURL);
        EXPECT_FALSE(view->navigate(url));
    }
    // The content has no playlist "9": navigation is decided by the address, not by whether the
    // playlist exists.
    EXPECT_TRUE(view->navigate("tarvello://screen/playlist/9"));
}

// The header states what the page's own markup does: the page cannot come to depend on a policy it lacks.
TEST(WebRemotePageFile, StatesTheSchemesContentSecurityPolicy) {
    std::ifstream file(std::filesystem::path(TARVELLO_RESOURCES_DIR) / "WebRemoteAssets" / "index.html");
    // Reads the whole file. If it cannot be opened the text is empty, the search finds nothing and
    // the test fails.
    const std::string page{std::istreambuf_iterator<char>(file), {}};
    const std::string meta = R"(<meta http-equiv="Content-Security-Policy" content=")" +
                             std::string(webRemoteContentSecurityPolicy) + "\">";
    EXPECT_NE(page.find(meta), std::string::npos);
}

TEST_F(WebRemoteBridgeTest, PageMessageChecksInTheirOrder) {
    // Connected first, so that the refusals below come from the message checks and not from the
    // missing connection.
    ASSERT_EQ(connect(), WebViewScriptReply{});
    const std::string invalid = "Invalid remote request";
    // Each post spoils one thing and leaves the rest valid: the frame flag, the origin's scheme,
    // its host, the body, and last the fields inside the body.
    EXPECT_EQ(view->post(message("ping"), false).error, invalid);
    EXPECT_EQ(view->post(message("ping"), true, "https", "screen").error, invalid);
    EXPECT_EQ(view->post(message("ping"), true, "tarvello", "other").error, invalid);
    EXPECT_EQ(view->post(std::nullopt).error, invalid);
    EXPECT_EQ(view->post("{\"version\":1}").error, invalid);
    // A message whose view did not prove its frame counts as from elsewhere.
    EXPECT_EQ(bridge
                  ->receiveScriptMessage(
                      {.originScheme = "tarvello", .originHost = "screen", .body = message("ping")})
                  .error,
              invalid);

    // The limit counts UTF-8 bytes: padding of two-byte characters up to exactly 16384 bytes passes.
    const std::string head = message("ping", R"(,"pad":")");
    // The closing brace that message() adds falls inside the still open pad string and becomes its
    // first character, so the text stays valid JSON. The 2 stands for the quote and brace added at
    // the end. Here head has 44 bytes, which leaves 16338, or 8169 two-byte characters.
    const std::size_t room = 16384 - head.size() - 2;
    std::string pad;
    for (std::size_t i = 0; i < room / 2; ++i)
        pad += "\xC3\xA9";
    // An odd remainder leaves one byte, which a two-byte character cannot fill.
    if (room % 2)
        pad += "x";
    const std::string fits = head + pad + "\"}";
    ASSERT_EQ(fits.size(), 16384u);
    EXPECT_EQ(view->post(fits), WebViewScriptReply{});
    // One byte more, 16385 in all, is refused.
    EXPECT_EQ(view->post(head + pad + "x\"}").error, invalid);
    loop().runUntilIdle();
    // The pong shows that the message of exactly the limit reached the session and was not merely
    // accepted.
    EXPECT_EQ(Json::parse(view->received.back())["type"], "pong");
}

TEST_F(WebRemoteBridgeTest, ConnectAndReconnect) {
    // Neither a ping nor a connect with another version opens a connection; both get the same
    // error.
    EXPECT_EQ(view->post(message("ping")).error, "Remote is not connected");
    EXPECT_EQ(view->post(R"({"version":2,"type":"connect"})").error, "Remote is not connected");
    ASSERT_EQ(connect(), WebViewScriptReply{});
    loop().runUntilIdle();
    ASSERT_EQ(view->received.size(), 1u);
    const Json first = Json::parse(view->received[0]);
    EXPECT_EQ(first["type"], "state");
    // The script refers to the message by an argument's name, so no JSON is pasted into the script
    // text.
    EXPECT_EQ(view->callBodies[0], "window.screenRemoteNative.receive(message)");

    // Connected, a connect of another version reaches the session.
    EXPECT_EQ(view->post(R"({"version":2,"id":"x","type":"connect"})"), WebViewScriptReply{});
    loop().runUntilIdle();
    EXPECT_EQ(Json::parse(view->received.back())["type"], "error");

    ASSERT_EQ(connect(), WebViewScriptReply{});
    loop().runUntilIdle();
    const Json again = Json::parse(view->received.back());
    EXPECT_EQ(again["type"], "state");
    // Connecting again keeps the session and its count: the first state, the error and this state
    // make three.
    EXPECT_EQ(again["sessionId"], first["sessionId"]);
    EXPECT_EQ(again["sequence"], 3);

    // Playback is paused and nothing changes the state, so the newest message after a second is
    // the heartbeat.
    loop().advance(1.0);
    EXPECT_EQ(Json::parse(view->received.back())["type"], "heartbeat");
}

TEST_F(WebRemoteBridgeTest, AFullQueueDisconnectsAndALateCompletionChangesNothing) {
    // Held calls stay unfinished until completeHeldCall, so everything after the first state has
    // to queue.
    view->holdCalls = true;
    ASSERT_EQ(connect(), WebViewScriptReply{});  // the first state is under way
    for (int i = 0; i < 32; ++i)
        view->post(message("ping"));
    EXPECT_TRUE(bridge->isConnected());
    // The count leaves out the state that is under way: 33 messages were produced and 32 wait.
    EXPECT_EQ(bridge->pendingMessageCount(), 32u);

    // One message over the 32 ends the connection. The queue and its byte count are emptied, and
    // the session loses its client.
    view->post(message("ping"));
    EXPECT_FALSE(bridge->isConnected());
    EXPECT_EQ(bridge->pendingMessageCount(), 0u);
    EXPECT_EQ(bridge->pendingBytes(), 0);
    EXPECT_FALSE(bridge->session().isObserving());

    // The call that was under way completes for the ended connection.
    view->completeHeldCall(true);
    // The ended connection's bytes were already cleared, so its completion must not subtract them
    // again, nor start another call.
    EXPECT_EQ(bridge->pendingBytes(), 0);
    EXPECT_EQ(view->heldCallCount(), 0u);
    EXPECT_EQ(view->post(message("ping")).error, "Remote is not connected");

    // A new connection delivers again.
    ASSERT_EQ(connect(), WebViewScriptReply{});
    // The new connection's first state goes out at once, which shows that nothing of the old one
    // still blocks the queue.
    EXPECT_EQ(view->heldCallCount(), 1u);
    view->completeHeldCall(true);
    EXPECT_EQ(bridge->pendingBytes(), 0);
}

TEST_F(WebRemoteBridgeTest, AFailedCallIntoThePageDisconnects) {
    // The page lacks the object that takes messages. The connect itself is still accepted; the
    // failure shows when the first state's call completes on the loop.
    view->pageHasReceiver = false;
    ASSERT_EQ(connect(), WebViewScriptReply{});
    loop().runUntilIdle();
    EXPECT_FALSE(bridge->isConnected());
}

TEST_F(WebRemoteBridgeTest, TeardownOfAPageWithoutScreenRemote) {
    ASSERT_EQ(connect(), WebViewScriptReply{});
    std::vector<std::string> steps;  // each with whether the page was still connected
    // Notes the connection at the moment of each step. A step taken before the disconnect would
    // carry " (connected)" and spoil the comparison below.
    view->onTakeDownCall = [&](const std::string& call) {
        steps.push_back(call + (bridge->isConnected() ? " (connected)" : ""));
    };
    bridge->teardown();
    EXPECT_FALSE(bridge->isConnected());
    // The ?. in the script lets it run without an error on a page that has no screenRemote.
    EXPECT_EQ(steps, (std::vector<std::string>{"evaluate window.screenRemote?.stop()", "stopLoading",
                                               "removeMessageHandler screenRemote", "clearNavigationPolicy"}))
        << "disconnected first, then in this order";
    EXPECT_FALSE(view->hasMessageHandler());
    EXPECT_FALSE(view->hasNavigationPolicy());
    // The first state's delivery completes after teardown: nothing happens.
    loop().runUntilIdle();
    // With the bridge gone, the clock runs past the heartbeat's second: a timer or completion left
    // behind would now reach a destroyed object.
    bridge.reset();
    loop().advance(2.0);
}

// The first state alone against the limit of pending bytes: a state of exactly the limit is taken, one byte
// more leaves the page unconnected, and the session without a client.
TEST_F(WebRemoteBridgeTest, AFirstStateFitsUpToThePendingByteLimit) {
    // Each 'n' is one byte in the JSON and needs no escape, so the state grows by exactly the
    // length of the name.
    const auto renameSecondPlaylist = [&](std::size_t length) {
        h.state->playlistsById.mutate(
            [&](auto& playlists) { playlists["q"].name = std::string(length, 'n'); });
    };
    const auto firstStateBytes = [&] {
        // A session of its own measures the state without touching the bridge under test.
        WebRemoteSession probe(*h.state, h.catalog, h.analytics, WebRemoteBridge::heartbeatInterval);
        std::size_t bytes = 0;
        // The first state arrives while addClient runs, so bytes is already set when the client is
        // removed again.
        probe.removeClient(probe.addClient([&](const std::string& message) { bytes = message.size(); }));
        return bytes;
    };
    renameSecondPlaylist(0);
    // The size with an empty name; the rest up to the limit is filled with the name. If bare were
    // 2000, the name would get 8386608 characters to reach 8388608 bytes, and one more in the
    // second pass.
    const std::size_t bare = firstStateBytes();
    const auto limit = static_cast<std::size_t>(WebRemoteBridge::maxPendingBytes);
    ASSERT_EQ(limit, 8388608u);
    for (const std::size_t extra : {0u, 1u}) {
        SCOPED_TRACE(extra);
        renameSecondPlaylist(limit - bare + extra);
        auto other = std::make_shared<SimWebView>(loop());
        // Holding the call keeps the first state pending, so its bytes can still be read below.
        // Unlike the message count, the byte count includes the call under way.
        other->holdCalls = true;
        WebRemoteBridge host(*h.state, h.catalog, *page, h.analytics);
        host.attach(other);
        const WebViewScriptReply reply = other->post(R"({"version":1,"type":"connect"})");
        if (extra == 0) {
            EXPECT_EQ(reply, WebViewScriptReply{});
            EXPECT_TRUE(host.isConnected());
            EXPECT_EQ(host.pendingBytes(), WebRemoteBridge::maxPendingBytes);
            EXPECT_EQ(other->heldCallCount(), 1u);
        } else {
            EXPECT_EQ(reply.error, "Remote is not connected");
            EXPECT_FALSE(host.isConnected());
            // A refused connect has to undo the registration that produced the first state.
            EXPECT_FALSE(host.session().isObserving()) << "the refused client stays registered";
            EXPECT_EQ(host.pendingBytes(), 0);
            EXPECT_EQ(other->heldCallCount(), 0u);
            EXPECT_EQ(other->post(message("ping")).error, "Remote is not connected");
        }
    }
}

// The page's life in the view on the virtual clock: what happens to it, and what must hold afterwards.
struct PageRun {
    // References to one scenario's objects; a PageRun must not outlive them.
    SimMainLoop& loop;
    SimWebView& view;
    WebRemoteBridge& bridge;
};
using PageAction = std::function<void(PageRun&)>;

// What must hold after a step. An unset optional is not checked, but logged is compared after each
// step, so leaving it empty demands that no line about the control page appears.
struct PageExpect {
    // Counted from the start of the scenario, the first load included.
    std::optional<int> loads = {};
    std::optional<bool> connected = {};
    std::optional<bool> stopped = {};  // the control window shows its placeholder
    // The view has the message handler and the navigation policy.
    std::optional<bool> setUp = {};
    // The step's lines about the control page, exactly.
    std::vector<std::string> logged = {};
};

// One event and its expected outcome; what is put in the failure messages.
struct PageStep {
    const char* what;
    PageAction act;
    PageExpect expect = {};
};

// The steps run in order on the same view and bridge, so each one starts from where the previous
// one left the page and the clock.
struct PageScenario {
    const char* name;
    std::vector<PageStep> steps;
};

const PageAction pageConnects = [](PageRun& r) {
    EXPECT_EQ(r.view.post(R"({"version":1,"type":"connect"})"), WebViewScriptReply{});
};
const PageAction processCrashes = [](PageRun& r) { r.view.fail({WebViewFailureKind::processCrashed, ""}); };
const PageAction processOutOfMemory = [](PageRun& r) {
    r.view.fail({WebViewFailureKind::processExceededMemory, ""});
};
const PageAction tornDown = [](PageRun& r) { r.bridge.teardown(); };
// The seconds are captured by value, because the returned action runs long after this call has
// ended.
PageAction after(double seconds) {
    return [seconds](PageRun& r) { r.loop.advance(seconds); };
}
PageAction loadFails(std::string detail) {
    // Like a real view, the simulated one reports the failure with a text; the log line shows it
    // quoted and escaped.
    return [detail](PageRun& r) { r.view.fail({WebViewFailureKind::loadFailed, detail}); };
}

// stopLine(crashed, 1) gives "Control page stopped (its process crashed); reloading in 1 s".
std::string stopLine(const std::string& reason, int delay) {
    return "Control page stopped (" + reason + "); reloading in " + std::to_string(delay) + " s";
}
const std::string crashed = "its process crashed";
const std::string silent = "it did not connect within 60 s of loading";
const std::string connectedAgain = "Control page connected again";

// The pause before a reload starts at 1 s and doubles with each failure in a row: 1, 2, 4, 8, 16,
// 32, then 60 instead of 64, where it stays. A page that connects sets it back to 1 s. Loading
// alone does not, since a page that loads but stays silent for 60 s counts as failed.
TEST_F(WebRemoteBridgeTest, APageThatFailsIsTakenDownAndLoadedAgainAfterAPause) {
    // Left alive, the fixture's unconnected bridge would run into the same time limit on the
    // shared loop and log its own lines among those captured.
    bridge.reset();  // each scenario has a view and a bridge of its own
    // How the waits add up in the silent scenario: the first failure comes at 60 s and its step
    // ends at 60.5 s. The reload follows at 61 s and fails at 121 s, and the next step, 61 s long,
    // ends at 121.5 s, again half a second after a failure.
    const std::vector<PageScenario> scenarios = {
        {"a crash while connected: down at once, loaded again after 1 s, up when it connects",
         {
             {"connected", pageConnects, {.loads = 1, .connected = true, .stopped = false}},
             {"a minute later, nothing has failed", after(61), {.connected = true, .stopped = false}},
             {"the process crashes",
              processCrashes,
              {.loads = 1,
               .connected = false,
               .stopped = true,
               .setUp = false,
               .logged = {stopLine(crashed, 1)}}},
             {"just before the pause is over", after(0.9), {.loads = 1, .setUp = false}},
             {"the pause is over",
              after(0.2),
              {.loads = 2, .connected = false, .stopped = true, .setUp = true}},
             {"the new page connects",
              pageConnects,
              {.loads = 2, .connected = true, .stopped = false, .logged = {connectedAgain}}},
             {"it runs out of memory: the pause started over",
              processOutOfMemory,
              {.stopped = true, .logged = {stopLine("its process ran out of memory", 1)}}},
             {"loaded again", after(1), {.loads = 3}},
         }},
        {"a load that fails, twice in a row: the pause doubles",
         {
             {"the load fails",
              loadFails("tarvello://screen/: \"Boom\"\n"),
              {.loads = 1,
               .stopped = true,
               .setUp = false,
               .logged = {stopLine(R"(its load failed: "tarvello://screen/: \"Boom\"\n")", 1)}}},
             {"loaded again", after(1), {.loads = 2, .setUp = true}},
             {"it fails again", loadFails("x"), {.logged = {stopLine(R"(its load failed: "x")", 2)}}},
             {"not yet loaded after 1.5 s", after(1.5), {.loads = 2}},
             {"loaded after 2 s", after(1), {.loads = 3}},
         }},
        {"one failure reported twice takes the page down once",
         {
             {"connected", pageConnects, {.connected = true}},
             {"crash and failed load together",
              [](PageRun& r) {
                  // Both failures arrive before the loop runs again. The first one decides the
                  // logged reason, and the second neither logs nor lengthens the pause.
                  processCrashes(r);
                  // The first parentheses build the action, the second run it.
                  loadFails("x")(r);
              },
              {.loads = 1, .stopped = true, .logged = {stopLine(crashed, 1)}}},
             {"a failure reported while down changes nothing", processCrashes, {.loads = 1}},
             {"loaded once", after(1), {.loads = 2}},
         }},
        {"a page that never connects fails a minute after each load, the pause doubling up to a minute",
         {
             // Each step ends half a second after a failure.
             {"59.5 s after the load", after(59.5), {.loads = 1, .stopped = false, .setUp = true}},
             {"60.5 s",
              after(1),
              {.loads = 1, .stopped = true, .setUp = false, .logged = {stopLine(silent, 1)}}},
             {"1 + 60 s", after(61), {.loads = 2, .logged = {stopLine(silent, 2)}}},
             {"2 + 60 s", after(62), {.loads = 3, .logged = {stopLine(silent, 4)}}},
             {"4 + 60 s", after(64), {.loads = 4, .logged = {stopLine(silent, 8)}}},
             {"8 + 60 s", after(68), {.loads = 5, .logged = {stopLine(silent, 16)}}},
             {"16 + 60 s", after(76), {.loads = 6, .logged = {stopLine(silent, 32)}}},
             {"32 + 60 s", after(92), {.loads = 7, .logged = {stopLine(silent, 60)}}},
             {"60 + 60 s", after(120), {.loads = 8, .logged = {stopLine(silent, 60)}}},
             {"it connects at last", after(60), {.loads = 9}},
             {"connected", pageConnects, {.connected = true, .stopped = false, .logged = {connectedAgain}}},
             {"a crash waits 1 s again", processCrashes, {.logged = {stopLine(crashed, 1)}}},
         }},
        {"teardown while down: no reload follows",
         {
             {"the process crashes", processCrashes, {.stopped = true, .logged = {stopLine(crashed, 1)}}},
             {"teardown", tornDown, {.loads = 1, .setUp = false}},
             {"later", after(300), {.loads = 1}},
         }},
    };
    for (const PageScenario& scenario : scenarios) {
        SCOPED_TRACE(scenario.name);
        // A fresh view and bridge start the load count and the pause anew. The loop is shared, so
        // the virtual clock goes on from the previous scenario.
        auto pageView = std::make_shared<SimWebView>(loop());
        WebRemoteBridge host(*h.state, h.catalog, *page, h.analytics);
        host.attach(pageView);
        PageRun run{loop(), *pageView, host};
        ConsoleCapture console;
        for (const PageStep& step : scenario.steps) {
            SCOPED_TRACE(step.what);
            step.act(run);
            // The bridge takes a failed page down on the loop's next turn, so the outcome can be
            // checked only after pending work has run.
            loop().runUntilIdle();
            const PageExpect& e = step.expect;
            if (e.loads) {
                EXPECT_EQ(pageView->loads, *e.loads) << "loads";
            }
            if (e.connected) {
                EXPECT_EQ(host.isConnected(), *e.connected) << "connected";
                // The session must have a client exactly while the page is connected, so both are
                // held against the same value.
                EXPECT_EQ(host.session().isObserving(), *e.connected) << "observing";
            }
            if (e.stopped) {
                EXPECT_EQ(host.pageStopped().get(), *e.stopped) << "stopped";
            }
            if (e.setUp) {
                EXPECT_EQ(pageView->hasMessageHandler(), *e.setUp) << "message handler";
                EXPECT_EQ(pageView->hasNavigationPolicy(), *e.setUp) << "navigation policy";
            }
            std::vector<std::string> logged;
            for (const std::string& line : console.take()) {
                // Other parts of the application may log as well; their lines do not count here.
                if (line.starts_with("Control page"))
                    logged.push_back(line);
            }
            EXPECT_EQ(logged, e.logged);
        }
    }
}

TEST_F(WebRemoteBridgeTest, AFailedPageIsTakenDownInTeardownOrder) {
    // Keeps the first state's call open, so that the process dies with a call under way.
    view->holdCalls = true;
    ASSERT_EQ(connect(), WebViewScriptReply{});
    view->fail({WebViewFailureKind::processCrashed, ""});
    EXPECT_TRUE(bridge->isConnected()) << "taken down on the next turn, outside the view's signal";
    loop().runUntilIdle();
    EXPECT_FALSE(bridge->isConnected());
    EXPECT_EQ(bridge->pendingBytes(), 0);
    EXPECT_EQ(view->evaluated, std::vector<std::string>{"window.screenRemote?.stop()"});
    EXPECT_EQ(view->stopLoadingCalls, 1);
    // The call into the dead page fails late: it belongs to the ended connection.
    view->completeHeldCall(false);
    // Ends the 1 s pause after a first failure. The late failure of the old call must not have
    // disturbed the planned reload.
    loop().advance(1);
    ASSERT_EQ(view->loads, 2);
    EXPECT_EQ(view->configuration().initialURL, "tarvello://screen/");
    ASSERT_EQ(connect(), WebViewScriptReply{});
    // The old call was completed above, so the one held now belongs to the new connection.
    EXPECT_EQ(view->heldCallCount(), 1u) << "the new page gets its first state";
}

TEST_F(WebRemoteBridgeTest, ConnectWithoutTheViewIsRefused) {
    // Copied out first, because the configuration belongs to the view and goes with it.
    auto handler = view->configuration().scriptMessage;
    // Drops the last pointer the test holds. The error below shows that the bridge does not keep
    // the view alive and checks for it before connecting.
    view.reset();
    EXPECT_EQ(
        handler(WebViewScriptMessage{true, "tarvello", "screen", R"({"version":1,"type":"connect"})"}).error,
        "Missing control window");
    EXPECT_FALSE(bridge->isConnected());
}

}  // namespace
}  // namespace tarvello::testing

// The control page's host on the real WebKitGTK view: a fixture page served through the view's own scheme,
// talking to a remote session over the simulated engine.
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "../remote/RemoteCommandHarness.h"
#include "ChildProcess.h"
#include "WebPageSession.h"
#include "base/Log.h"
#include "fixtures/TestCertificates.h"

namespace tarvello::testing {
namespace {

// Records what reaches it; posts once from an embedded frame when loaded inside one.
constexpr const char* fixturePage = R"(<!doctype html>
<html><head><meta charset="utf-8"><title>fixture</title>
<script>
if (window.top !== window) {
  window.webkit.messageHandlers.screenRemote.postMessage(JSON.stringify({ version: 1, type: "connect" }))
    .then(() => { parent.log.frame = "accepted"; },
          (error) => { parent.log.frame = String(error && error.message || error); });
} else {
  window.log = { early: typeof window.screenRemoteNative?.send === "function", messages: [] };
  window.screenRemoteNative.onmessage = (text) => window.log.messages.push(JSON.parse(text));
  window.screenRemote = { stop: () => { window.log.stopped = true; } };
}
</script></head><body>fixture</body></html>)";

class WebKitViewTest : public WebPageSession {
  protected:
    void SetUp() override {
        WebPageSession::SetUp();
        folder = makeTestDirectory("webkit-view");
        std::ofstream(folder / "index.html") << fixturePage;
        page.emplace(folder);
        h.start(threeVideos());
        bridge = std::make_unique<WebRemoteBridge>(*h.state, h.catalog, *page, h.analytics);
        openPage(*bridge);
    }
    void TearDown() override {
        bridge.reset();
        WebPageSession::TearDown();
    }
    void pumpEngine() override { h.ph.h.loop.runUntilIdle(); }

    std::string connect() {
        return call("return await window.screenRemoteNative.send({version: 1, type: \"connect\"});");
    }
    std::size_t messageCount() { return std::stoul(call("return window.log.messages.length;")); }

    RemoteCommandHarness h;
    std::filesystem::path folder;
    std::optional<WebRemotePage> page;
    std::unique_ptr<WebRemoteBridge> bridge;
};

TEST_F(WebKitViewTest, NativeObjectComesFirstAndConnectBringsTheState) {
    EXPECT_EQ(call("return window.log.early;"), "true");
    EXPECT_EQ(connect(), "true");
    ASSERT_TRUE(runUntil([&] { return messageCount() >= 1; }));
    EXPECT_EQ(call("return window.log.messages[0].type;"), "\"state\"");
    EXPECT_TRUE(bridge->isConnected());
}

TEST_F(WebKitViewTest, MessageLimitCountsUtf8Bytes) {
    ASSERT_EQ(connect(), "true");
    // A ping padded with two-byte characters to exactly `size` bytes of JSON text.
    auto sendOfSize = [&](int size) {
        return call(
            "const base = {version: 1, id: \"a\", type: \"ping\", pad: \"\"};\n"
            "const missing = " +
            std::to_string(size) +
            " - new TextEncoder().encode(JSON.stringify(base)).length;\n"
            "base.pad = (missing % 2 ? \"a\" : \"\") + \"\\u00e9\".repeat(Math.floor(missing / 2));\n"
            "try { return await window.screenRemoteNative.send(base); }\n"
            "catch (error) { return String(error && error.message || error); }");
    };
    EXPECT_EQ(sendOfSize(16384), "true");
    EXPECT_EQ(sendOfSize(16385), "\"Invalid remote request\"");
}

TEST_F(WebKitViewTest, PostsStayAcceptedAfterTheHandlerObjectIsCollected) {
    ASSERT_EQ(connect(), "true");
    // Enough garbage for full collections: script objects nothing refers to are gone afterwards.
    call("for (let round = 0; round < 40; round++) new Array(4000000).fill(round); return true;");
    EXPECT_EQ(
        call("try { return await window.screenRemoteNative.send({version: 1, id: \"p\", type: \"ping\"}); }\n"
             "catch (error) { return String(error && error.message || error); }"),
        "true");
}

TEST_F(WebKitViewTest, PostFromAnEmbeddedFrameIsRefused) {
    call(
        "const frame = document.createElement(\"iframe\"); frame.src = \"/playlist/frame\";"
        "document.body.appendChild(frame); return true;");
    ASSERT_TRUE(runUntil([&] { return call("return window.log.frame ?? null;") != "null"; }, 20));
    EXPECT_EQ(call("return window.log.frame;"), "\"Invalid remote request\"");
    EXPECT_FALSE(bridge->isConnected());
}

TEST_F(WebKitViewTest, NavigationLeavesNeitherSchemeNorHost) {
    call("window.location.href = \"https://example.com/\"; return true;");
    call("window.location.href = \"tarvello://elsewhere/\"; return true;");
    // An allowed navigation after them: once it has loaded, the others were decided.
    call("window.location.href = \"/playlist/after\"; return true;");
    ASSERT_TRUE(runUntil([&] { return finishedURIs().size() >= 2; }, 20));
    EXPECT_EQ(committedURIs(),
              (std::vector<std::string>{"tarvello://screen/", "tarvello://screen/playlist/after"}));
    EXPECT_FALSE(bridge->pageStopped().get()) << "a refused navigation is no failure of the page";
}

TEST_F(WebKitViewTest, SchemeAnswersUnknownPathsAndRefusesOtherHosts) {
    EXPECT_EQ(call("const reply = await fetch(\"/nothing\");"
                   "return [reply.status, reply.headers.get(\"Content-Type\"), await reply.text()];"),
              R"([404,"application/json; charset=utf-8","{\"error\":\"Not found\"}"])");
    EXPECT_EQ(call("try { await fetch(\"tarvello://other/\", {mode: \"no-cors\"}); return \"loaded\"; }"
                   "catch (error) { return \"failed\"; }"),
              "\"failed\"");
}

TEST_F(WebKitViewTest, MessagesArriveInTheOrderSent) {
    ASSERT_EQ(connect(), "true");
    ASSERT_TRUE(runUntil([&] { return messageCount() >= 1; }));
    // Twenty heartbeats queued at once are delivered one call at a time.
    h.ph.h.loop.advance(20);
    ASSERT_TRUE(runUntil([&] { return messageCount() >= 21; }, 20));
    EXPECT_EQ(call("const seq = window.log.messages.map((m) => m.sequence);"
                   "return seq.every((value, index) => index === 0 || value === seq[index - 1] + 1);"),
              "true");
    EXPECT_EQ(bridge->pendingMessageCount(), 0u);
}

TEST_F(WebKitViewTest, AKilledWebProcessIsReportedAndThePageLoadsAgain) {
    ConsoleCapture console;
    ASSERT_EQ(connect(), "true");
    const std::vector<pid_t> pages = descendantsNamed(::getpid(), "WebKitWebProcess");
    ASSERT_FALSE(pages.empty());
    for (pid_t page : pages)
        ::kill(page, SIGKILL);
    ASSERT_TRUE(runUntil([&] { return bridge->pageStopped().get(); }, 10));
    EXPECT_FALSE(bridge->isConnected());
    EXPECT_TRUE(console.contains("Control page stopped (its process crashed); reloading in 1 s"));

    const std::size_t loads = finishedURIs().size();
    h.ph.h.loop.advance(WebRemoteBridge::firstReloadDelay);
    ASSERT_TRUE(runUntil([&] { return finishedURIs().size() > loads; }, 30));
    // The new page is set up like the first: the native object at document start, the handler, the state.
    EXPECT_EQ(call("return window.log.early;"), "true");
    EXPECT_EQ(connect(), "true");
    ASSERT_TRUE(runUntil([&] { return messageCount() >= 1; }));
    EXPECT_EQ(call("return window.log.messages[0].type;"), "\"state\"");
    EXPECT_FALSE(bridge->pageStopped().get());
}

TEST_F(WebKitViewTest, TeardownTellsThePageToStop) {
    ASSERT_EQ(connect(), "true");
    bridge->teardown();
    EXPECT_FALSE(bridge->isConnected());
    ASSERT_TRUE(runUntil([&] { return call("return window.log.stopped === true;") == "true"; }));
}

}  // namespace
}  // namespace tarvello::testing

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

// Without a policy of its own: the scheme's answers carry the one that holds.
constexpr const char* fixturePage = R"(<!doctype html>
<html><head><meta charset="utf-8"><title>fixture</title>
<script src="/assets/remote.js"></script></head><body>fixture</body></html>)";

// Records what reaches it and what the policy blocked. Loaded inside a frame, it connects through its
// parent's handler, whose posts carry the parent's secret.
constexpr const char* fixtureScript = R"(
if (window.top !== window) {
  parent.webkit.messageHandlers.screenRemote.postMessage(JSON.stringify({ version: 1, type: "connect" }))
    .then(() => { parent.log.frame = "accepted"; },
          (error) => { parent.log.frame = String(error && error.message || error); });
} else {
  window.log = { early: typeof window.screenRemoteNative?.send === "function", messages: [] };
  document.addEventListener("securitypolicyviolation", (event) => { window.log.blocked = event.effectiveDirective; });
  window.screenRemoteNative.onmessage = (text) => window.log.messages.push(JSON.parse(text));
  window.screenRemote = { stop: () => { window.log.stopped = true; } };
}
)";

class WebKitViewTest : public WebPageSession {
  protected:
    void SetUp() override {
        WebPageSession::SetUp();
        folder = makeTestDirectory("webkit-view");
        std::ofstream(folder / "index.html") << fixturePage;
        std::ofstream(folder / "remote.js") << fixtureScript;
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
    // An empty frame loads nothing, so the policy lets it be; its own handler carries no secret.
    EXPECT_EQ(call("const frame = document.createElement(\"iframe\"); document.body.appendChild(frame);\n"
                   "const handler = frame.contentWindow.webkit.messageHandlers.screenRemote;\n"
                   "try { await handler.postMessage(JSON.stringify({version: 1, type: \"connect\"})); }\n"
                   "catch (error) { return String(error && error.message || error); }\n"
                   "return \"accepted\";"),
              "\"Invalid remote request\"");
    EXPECT_FALSE(bridge->isConnected());
}

// A frame of the page's own origin could call its parent's handler, whose posts carry the main frame's
// secret: the policy that every answer of the scheme carries lets no frame load.
TEST_F(WebKitViewTest, AFrameCannotLoadToPostThroughItsParent) {
    call(
        "const frame = document.createElement(\"iframe\"); frame.src = \"/playlist/frame\";"
        "document.body.appendChild(frame); return true;");
    ASSERT_TRUE(runUntil(
        [&] { return call("return window.log.frame ?? window.log.blocked ?? null;") != "null"; }, 20));
    EXPECT_EQ(call("return window.log.blocked ?? null;"), "\"frame-src\"");
    EXPECT_EQ(call("return window.log.frame ?? null;"), "null");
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
    // The page may fetch nothing, of its own host or any other: the scheme's policy holds without the page's.
    EXPECT_EQ(call("try { await fetch(\"tarvello://other/\", {mode: \"no-cors\"}); return \"loaded\"; }"
                   "catch (error) { return \"failed\"; }"),
              "\"failed\"");
    EXPECT_EQ(call("return window.log.blocked ?? null;"), "\"connect-src\"");

    // A picture of an unknown path: its answer as the view received it.
    struct Load {
        WebKitWebResource* resource = nullptr;
        bool ended = false;
    } load;
    auto started = +[](WebKitWebView*, WebKitWebResource* resource, WebKitURIRequest* request, Load* load) {
        if (!std::string_view(webkit_uri_request_get_uri(request)).ends_with("/nothing"))
            return;
        load->resource = WEBKIT_WEB_RESOURCE(g_object_ref(resource));
        g_signal_connect(resource, "finished",
                         G_CALLBACK(+[](WebKitWebResource*, Load* load) { load->ended = true; }), load);
        g_signal_connect(resource, "failed",
                         G_CALLBACK(+[](WebKitWebResource*, GError*, Load* load) { load->ended = true; }),
                         load);
    };
    const gulong watching =
        g_signal_connect(view->webView(), "resource-load-started", G_CALLBACK(started), &load);
    call(
        "const picture = new Image(); picture.src = \"/nothing\"; document.body.append(picture); return "
        "true;");
    ASSERT_TRUE(runUntil([&] { return load.ended; }, 20));
    g_signal_handler_disconnect(view->webView(), watching);
    WebKitURIResponse* response = webkit_web_resource_get_response(load.resource);
    ASSERT_TRUE(response);
    EXPECT_EQ(webkit_uri_response_get_status_code(response), 404u);
    EXPECT_STREQ(webkit_uri_response_get_mime_type(response), "application/json");
    g_object_unref(load.resource);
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

// The view itself, with a page of its own: what it hands over of the page's messages.
class WebKitViewMessagesTest : public WebPageSession {};

TEST_F(WebKitViewMessagesTest, ABodyTooLongForTheLimitIsNotCopiedOutOfThePage) {
    std::vector<std::optional<std::string>> bodies;
    WebViewConfiguration configuration;
    configuration.scheme = "fixture";
    configuration.messageHandlerName = "post";
    configuration.userScriptURLPattern = "fixture://page/*";
    configuration.initialURL = "fixture://page/";
    configuration.maxMessageBytes = 16;
    configuration.schemeRequest = [](const std::optional<std::string>&) {
        return WebViewSchemeAnswer{
            WebViewSchemeResponse{200, {{"Content-Type", "text/html"}}, "<p>page</p>"}};
    };
    configuration.scriptMessage = [&](const WebViewScriptMessage& message) {
        bodies.push_back(message.body);
        return WebViewScriptReply{};
    };
    configuration.navigationPolicy = [](const std::optional<std::string>&) { return true; };
    openPage(std::move(configuration));

    // Up to 16 characters may be up to 16 bytes: they are handed over and the byte count is checked after.
    call(
        "const post = (text) => window.webkit.messageHandlers.post.postMessage(text);\n"
        "await post(\"x\".repeat(16)); await post(\"\\u00e9\".repeat(16)); await post(\"y\".repeat(17));\n"
        "await post(\"z\".repeat(64 << 20)); return true;");
    std::string accents;
    for (int i = 0; i < 16; ++i)
        accents += "\xC3\xA9";
    EXPECT_EQ(bodies, (std::vector<std::optional<std::string>>{std::string(16, 'x'), accents, std::nullopt,
                                                               std::nullopt}));
}

TEST_F(WebKitViewTest, TeardownTellsThePageToStop) {
    ASSERT_EQ(connect(), "true");
    bridge->teardown();
    EXPECT_FALSE(bridge->isConnected());
    ASSERT_TRUE(runUntil([&] { return call("return window.log.stopped === true;") == "true"; }));
}

}  // namespace
}  // namespace tarvello::testing

/*
 * Runs the link between the control page and the remote session. The page's phase goes from
 * detached to loading to live, and a failure moves it to down, from where a timer loads it again.
 * A valid "connect" message subscribes the page to the session, whose messages then pass through a
 * queue into the page, each waiting for the previous call to complete. Two generation counters
 * keep callbacks of an earlier load or connection from touching the current one. A disconnect
 * resets the subscription, the queue and the delivery state together.
 */
#include "remote/WebRemoteBridge.h"

#include <algorithm>
#include <utility>

#include "base/Log.h"
#include "base/Utf8.h"
#include "engine/AppState.h"
#include "remote/WebRemoteMessage.h"
#include "remote/WebRemotePaths.h"
#include "remote/WebRemoteRouter.h"

namespace tarvello {
namespace {

// Both views point into the parsed text and are valid only as long as it is.
struct UrlOrigin {
    std::string_view scheme;
    std::string_view host;
};

// The scheme and host of an absolute URL ("scheme://[user@]host[:port]/..."); nothing for any other text.
std::optional<UrlOrigin> urlOrigin(std::string_view url) {
    std::size_t colon = url.find(':');
    if (colon == std::string_view::npos || colon == 0 || url.substr(colon + 1, 2) != "//")
        return std::nullopt;
    std::string_view authority = url.substr(colon + 3);
    // The path, query and fragment go first, so an "@" in them is not taken for the end of the
    // user part. The port goes last, because the user part may hold a colon of its own.
    authority = authority.substr(0, authority.find_first_of("/?#"));
    if (std::size_t at = authority.rfind('@'); at != std::string_view::npos)
        authority.remove_prefix(at + 1);
    return UrlOrigin{url.substr(0, colon), authority.substr(0, authority.find(':'))};
}

// The comparison is exact and by case; a user part or port makes no difference, and a missing URL
// is not our own.
bool isOwnOrigin(const std::optional<std::string>& url) {
    std::optional<UrlOrigin> origin = url ? urlOrigin(*url) : std::nullopt;
    return origin && origin->scheme == WebRemoteBridge::scheme && origin->host == WebRemoteBridge::host;
}

// A reply with text is a refusal; the default-constructed reply is used for success.
WebViewScriptReply replyError(std::string text) {
    return WebViewScriptReply{std::move(text)};
}

// The text completes the log line "Control page stopped (...)".
std::string failureReason(const WebViewFailure& failure) {
    switch (failure.kind) {
        case WebViewFailureKind::processCrashed:
            return "its process crashed";
        case WebViewFailureKind::processExceededMemory:
            return "its process ran out of memory";
        case WebViewFailureKind::processEnded:
            return "its process ended";
        case WebViewFailureKind::loadFailed:
            return "its load failed: " + quoted(failure.detail);
    }
    return "it failed";
}

}  // namespace

WebRemoteBridge::WebRemoteBridge(AppState& state, WebRemoteCatalog& catalog, const WebRemotePage& page,
                                 WebRemoteAnalyticsSettings analytics)
    : state_(state),
      catalog_(catalog),
      page_(page),
      session_(state, catalog, std::move(analytics), heartbeatInterval) {}

// Unsubscribes while the session member still exists. The page is not told to stop here; that is
// part of teardown.
WebRemoteBridge::~WebRemoteBridge() {
    disconnect();
}

void WebRemoteBridge::attach(const std::shared_ptr<WebView>& view) {
    view_ = view;
    load();
}

// Serves the first load and every reload. The whole configuration is built each time, because
// taking the page down removes the message handler and the navigation policy.
void WebRemoteBridge::load() {
    std::shared_ptr<WebView> view = view_.lock();
    if (!view) {
        pagePhase_ = PageDetached{};
        return;
    }
    const std::int64_t generation = ++loadGeneration_;
    WebViewConfiguration configuration;
    configuration.scheme = std::string(scheme);
    configuration.messageHandlerName = std::string(messageHandlerName);
    configuration.userScript = std::string(userScript);
    configuration.userScriptURLPattern = std::string(initialURL) + "*";
    configuration.initialURL = std::string(initialURL);
    configuration.maxMessageBytes = maxIncomingBytes;
    configuration.schemeRequest =
        guarded(lifetime_, [this](const std::optional<std::string>& url) { return serveSchemeRequest(url); });
    configuration.scriptMessage = guarded(
        lifetime_, [this](const WebViewScriptMessage& message) { return receiveScriptMessage(message); },
        replyError("Missing control window"));
    configuration.navigationPolicy = [](const std::optional<std::string>& url) {
        return allowsNavigation(url);
    };
    // Taken up on the next turn, outside the view's own signal, and only while this load is the current one.
    configuration.pageFailed = guarded(lifetime_, [this, generation](const WebViewFailure& failure) {
        state_.loop().post(guarded(lifetime_, [this, generation, reason = failureReason(failure)] {
            if (generation == loadGeneration_)
                pageFailed(reason);
        }));
    });
    // The loading phase is set before the view starts, so a page that connects or fails during the
    // call finds the phase it needs. Leaving the phase drops the deadline with it.
    pagePhase_ = PageLoading{state_.loop().postAfter(connectTimeout, [this] {
        pageFailed("it did not connect within " + std::to_string(static_cast<int>(connectTimeout)) +
                   " s of loading");
    })};
    view->load(std::move(configuration));
}

// Only the first connection after a load counts here; a live page that connects again changes
// neither the phase nor the pause.
void WebRemoteBridge::pageConnected() {
    if (!std::holds_alternative<PageLoading>(pagePhase_))
        return;
    pagePhase_ = PageLive{};
    reloadDelay_ = firstReloadDelay;
    if (pageStopped_.get()) {
        consoleLine("Control page connected again");
        pageStopped_ = false;
    }
}

// Ignored when the page is detached or already down, so a second report of the same failure does
// not double the pause again.
void WebRemoteBridge::pageFailed(const std::string& reason) {
    if (!std::holds_alternative<PageLoading>(pagePhase_) && !std::holds_alternative<PageLive>(pagePhase_))
        return;
    // The pause is read before it is doubled: failures in a row wait 1, 2, 4, 8, 16, 32 and then
    // 60 s, where the cap replaces 64.
    const double delay = reloadDelay_;
    reloadDelay_ = std::min(delay * 2, longestReloadDelay);
    consoleLine("Control page stopped (" + reason + "); reloading in " +
                std::to_string(static_cast<int>(delay)) + " s");
    if (std::shared_ptr<WebView> view = view_.lock())
        takeDown(*view);
    pagePhase_ = PageDown{state_.loop().postAfter(delay, [this] { load(); })};
    if (!pageStopped_.get())
        pageStopped_ = true;
}

// Clearing the phase first drops a waiting deadline or reload, and a failure already posted to the
// loop then finds the page detached and does nothing.
void WebRemoteBridge::teardown() {
    pagePhase_ = PageDetached{};
    std::shared_ptr<WebView> view = view_.lock();
    if (!view) {
        disconnect();
        return;
    }
    takeDown(*view);
    view_.reset();
}

// Disconnecting first keeps new messages from being queued for a page that is stopping. The "?."
// lets the script pass on a page that has not set window.screenRemote.
void WebRemoteBridge::takeDown(WebView& view) {
    disconnect();
    view.evaluateJavaScript("window.screenRemote?.stop()");
    view.stopLoading();
    view.removeMessageHandler(std::string(messageHandlerName));
    view.clearNavigationPolicy();
}

// A foreign URL gets a load error. Any other request gets a response with the same security
// headers, starting as a 404 that is replaced only for an admitted path.
WebViewSchemeAnswer WebRemoteBridge::serveSchemeRequest(const std::optional<std::string>& url) const {
    if (!isOwnOrigin(url))
        return WebViewSchemeAnswer{std::nullopt, WebViewLoadError::unsupportedURL};
    WebRemoteResponse response = WebRemoteResponse::error(404, "Not found");
    if (std::optional<std::string> path = webRemoteRequestPath(*url)) {
        // Only the assets and the thumbnails are reachable from the page.
        if (page_.responseForPath(*path) || webRemotePathParameter(*path, webRemoteThumbnailRoutePrefix, ""))
            response = handleWebRemoteRequest(state_, page_, catalog_.files(),
                                              WebRemoteRequest{"GET", *url, {}, {}});
    }
    return WebViewSchemeAnswer{
        WebViewSchemeResponse{response.status,
                              {{"Content-Type", response.contentType},
                               {"Content-Security-Policy", std::string(webRemoteContentSecurityPolicy)},
                               {"X-Content-Type-Options", "nosniff"}},
                              std::move(response.body)},
        WebViewLoadError::badServerResponse};
}

bool WebRemoteBridge::allowsNavigation(const std::optional<std::string>& url) {
    return isOwnOrigin(url);
}

// Frame, origin and size are checked before decoding, so a body over 16384 bytes is never parsed.
// A "connect" of another version counts as an ordinary message: refused without a connection,
// passed to the session with one.
WebViewScriptReply WebRemoteBridge::receiveScriptMessage(const WebViewScriptMessage& message) {
    if (!message.isMainFrame || message.originScheme != scheme || message.originHost != host ||
        !message.body || message.body->size() > maxIncomingBytes)
        return replyError("Invalid remote request");
    Result<WebRemoteMessage> decoded = decodeFromText<WebRemoteMessage>(*message.body);
    if (!decoded)
        return replyError("Invalid remote request");

    if (decoded->type == "connect" && decoded->version == 1) {
        // A page that connects again replaces its earlier connection.
        disconnect();
        std::shared_ptr<WebView> view = view_.lock();
        if (!view)
            return replyError("Missing control window");
        std::weak_ptr<WebView> weakView = view;
        // Read after the disconnect above, which raises the counter itself; a difference later
        // means the connection ended while the client was being added.
        const std::int64_t generation = deliveryGeneration_;
        std::string client =
            session_.addClient(guarded(lifetime_, [this, weakView](const std::string& bytes) {
                if (!weakView.expired())
                    enqueue(bytes);
            }));
        // That disconnect could not remove the client, whose id was not yet in subscription_, so
        // it is removed here.
        if (generation != deliveryGeneration_) {
            // The first state did not fit the queue, which ended the connection before it was made.
            session_.removeClient(client);
            return replyError("Remote is not connected");
        }
        subscription_ = std::move(client);
        pageConnected();
        return WebViewScriptReply{};
    }
    if (!subscription_)
        return replyError("Remote is not connected");
    session_.receive(*message.body, *subscription_);
    return WebViewScriptReply{};
}

// The byte limit includes the message being delivered, but the count limit does not: 32 can wait
// behind one under way. A single message over 8388608 bytes is refused even by an empty queue.
void WebRemoteBridge::enqueue(std::string bytes) {
    const auto length = static_cast<std::int64_t>(bytes.size());
    if (pendingBytes_ + length > maxPendingBytes || pendingMessages_.size() >= maxPendingMessages) {
        // A page that does not keep up is dropped rather than let the queue grow.
        disconnect();
        return;
    }
    pendingMessages_.push_back(std::move(bytes));
    pendingBytes_ += length;
    deliverNext();
}

// Called for each new message and after each successful delivery. The flag lets one call run at a
// time, which keeps the messages in order.
void WebRemoteBridge::deliverNext() {
    std::shared_ptr<WebView> view = view_.lock();
    if (delivering_ || pendingMessages_.empty() || !view)
        return;
    delivering_ = true;
    std::string bytes = std::move(pendingMessages_.front());
    pendingMessages_.pop_front();
    // Taken from the queued text, as enqueue counted it; the repaired text sent to the page may
    // differ in size.
    const auto length = static_cast<std::int64_t>(bytes.size());
    std::weak_ptr<WebView> weakView = view;
    view->callAsyncJavaScript("window.screenRemoteNative.receive(message)", "message", repairedUtf8(bytes),
                              guarded(lifetime_, [&bridge = *this, weakView, generation = deliveryGeneration_,
                                                  length](bool succeeded) {
                                  if (weakView.expired())
                                      return;
                                  // The disconnect has already zeroed the byte count, so an old
                                  // completion would take it below zero and could start a second
                                  // delivery beside the current one.
                                  if (generation != bridge.deliveryGeneration_)
                                      return;
                                  bridge.delivering_ = false;
                                  bridge.pendingBytes_ -= length;
                                  if (succeeded)
                                      bridge.deliverNext();
                                  else
                                      bridge.disconnect();
                              }));
}

// Also used without a subscription: the queue is still cleared and the generation raised, which is
// how an overflow during connecting is noticed.
void WebRemoteBridge::disconnect() {
    if (subscription_)
        session_.removeClient(*subscription_);
    subscription_.reset();
    ++deliveryGeneration_;
    pendingMessages_.clear();
    pendingBytes_ = 0;
    delivering_ = false;
}

}  // namespace tarvello

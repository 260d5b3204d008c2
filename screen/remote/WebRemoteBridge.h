// The control page's host: serves the page's own scheme, carries the page's messages to the remote session
// and delivers the session's messages into the page one at a time through a bounded queue. Navigation
// stays within "tarvello://screen".
//
// It also brings the page back when it goes away on its own: its process ends, its load fails, or it has
// not connected a minute after a load. The page is then taken down as on teardown and loaded again after a
// pause of 1 s, doubling up to 60 s, which starts over once a page connects. Nothing else of the program
// waits for the page.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "base/CancelToken.h"
#include "base/Guard.h"
#include "base/MainLoop.h"
#include "base/Published.h"
#include "platform/WebView.h"
#include "remote/WebRemotePage.h"
#include "remote/WebRemoteSession.h"

namespace tarvello {

class WebRemoteBridge {
  public:
    static constexpr std::string_view scheme = "tarvello";
    static constexpr std::string_view host = "screen";
    static constexpr std::string_view initialURL = "tarvello://screen/";
    static constexpr std::string_view messageHandlerName = "screenRemote";
    static constexpr std::size_t maxIncomingBytes = 16384;
    static constexpr std::size_t maxPendingMessages = 32;
    static constexpr std::int64_t maxPendingBytes = 8388608;
    static constexpr double heartbeatInterval = 1.0;
    static constexpr double connectTimeout = 60;
    static constexpr double firstReloadDelay = 1;
    static constexpr double longestReloadDelay = 60;
    // Gives the page window.screenRemoteNative before its own scripts run.
    static constexpr std::string_view userScript =
        "window.screenRemoteNative = {\n"
        "    onmessage: null,\n"
        "    receive: (message) => window.screenRemoteNative.onmessage?.(message),\n"
        "    send: (message) => "
        "window.webkit.messageHandlers.screenRemote.postMessage(JSON.stringify(message))\n"
        "};";

    // The state, the catalog and the page must outlive the bridge.
    WebRemoteBridge(AppState& state, WebRemoteCatalog& catalog, const WebRemotePage& page,
                    WebRemoteAnalyticsSettings analytics);
    WebRemoteBridge(const WebRemoteBridge&) = delete;
    WebRemoteBridge& operator=(const WebRemoteBridge&) = delete;
    ~WebRemoteBridge();

    // Sets the view up (scheme, handler, user script, policy) and loads the page, again after each failure
    // of the page until teardown. The bridge holds the view weakly; the view's handlers hold the bridge
    // weakly.
    void attach(const std::shared_ptr<WebView>& view);
    // Ends the connection, tells the page to stop and detaches from the view.
    void teardown();

    // The view's callbacks.
    WebViewSchemeAnswer serveSchemeRequest(const std::optional<std::string>& url) const;
    WebViewScriptReply receiveScriptMessage(const WebViewScriptMessage& message);
    static bool allowsNavigation(const std::optional<std::string>& url);

    bool isConnected() const { return subscription_.has_value(); }
    std::size_t pendingMessageCount() const { return pendingMessages_.size(); }
    std::int64_t pendingBytes() const { return pendingBytes_; }
    const WebRemoteSession& session() const { return session_; }
    // Set when the page fails, cleared when a page loaded since connects.
    const Published<bool>& pageStopped() const { return pageStopped_; }

  private:
    struct PageDetached {};
    // Loaded; the page fails when it has not connected by the deadline.
    struct PageLoading {
        WorkItem deadline{};
    };
    // Has connected since it was loaded.
    struct PageLive {};
    // Taken down; loaded again when the pause is over.
    struct PageDown {
        WorkItem reload{};
    };
    using PagePhase = std::variant<PageDetached, PageLoading, PageLive, PageDown>;

    void load();
    void pageConnected();
    void pageFailed(const std::string& reason);
    // Ends the connection and detaches the page's handlers, in the order teardown follows.
    void takeDown(WebView& view);
    void enqueue(std::string bytes);
    void deliverNext();
    void disconnect();

    AppState& state_;
    WebRemoteCatalog& catalog_;
    const WebRemotePage& page_;
    WebRemoteSession session_;
    std::weak_ptr<WebView> view_;
    std::optional<std::string> subscription_;
    std::deque<std::string> pendingMessages_;
    std::int64_t pendingBytes_ = 0;  // the waiting messages and the one being delivered
    bool delivering_ = false;
    // Raised at every disconnect: completions of calls from an earlier connection are void.
    std::int64_t deliveryGeneration_ = 0;
    PagePhase pagePhase_;
    // Raised by every load: a failure reported for an earlier one is void.
    std::int64_t loadGeneration_ = 0;
    double reloadDelay_ = firstReloadDelay;
    Published<bool> pageStopped_{nullptr, false};
    Lifetime lifetime_;
};

}  // namespace tarvello

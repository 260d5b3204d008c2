// The control page's host: serves the page's own scheme, carries the page's messages to the remote session
// and delivers the session's messages into the page one at a time through a bounded queue. Navigation
// stays within "tarvello://screen".
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/CancelToken.h"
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

    // Sets the view up (scheme, handler, user script, policy) and loads the page. The bridge holds the view
    // weakly; the view's handlers hold the bridge weakly.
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

  private:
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
    CancelToken lifetime_ = CancelToken::alive();
};

}  // namespace tarvello

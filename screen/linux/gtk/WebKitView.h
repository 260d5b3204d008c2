// The web view port on WebKitGTK: a view with a web context of its own (where the custom scheme is
// registered before anything loads) and an ephemeral network session, so nothing of the page is kept on
// disk. New windows and downloads are refused, and navigation follows the configured policy. An ended web
// process or a failed load is reported instead of WebKit's own error page.
//
// WebKitGTK does not say which frame posted a script message. The view's top-frame user script wraps the
// main frame's message handler so that every post through it carries a secret of this view: that proves
// which handler object was used, not which frame called it, since a same-origin subframe can call its
// parent's handler. What keeps other frames out is the page's content security policy, which lets no frame
// load. The sender's origin is the view's current address.
#pragma once

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "linux/gtk/GObjectHandles.h"
#include "platform/WebView.h"

namespace tarvello {

class WebKitView final : public WebView, public std::enable_shared_from_this<WebKitView> {
  public:
    // Made shared: the scheme handler, registered on `load`, holds the view weakly.
    static std::shared_ptr<WebKitView> create();
    ~WebKitView() override;
    WebKitView(const WebKitView&) = delete;
    WebKitView& operator=(const WebKitView&) = delete;

    GtkWidget* widget() const { return GTK_WIDGET(view_.get()); }
    WebKitWebView* webView() const { return view_.get(); }

    void load(WebViewConfiguration configuration) override;
    void callAsyncJavaScript(const std::string& functionBody, const std::string& argumentName,
                             const std::string& argument, std::function<void(bool)> completion) override;
    void evaluateJavaScript(const std::string& script) override;
    void stopLoading() override;
    void removeMessageHandler(const std::string& name) override;
    void clearNavigationPolicy() override;

  private:
    struct Private {};

  public:
    explicit WebKitView(Private);

  private:
    WebViewScriptMessage scriptMessage(JSCValue* value) const;
    static void schemeRequested(WebKitURISchemeRequest* request, gpointer weakView);
    static gboolean messageReceived(WebKitUserContentManager*, JSCValue* value,
                                    WebKitScriptMessageReply* reply, gpointer self);
    static gboolean decidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                                 WebKitPolicyDecisionType type, gpointer self);
    static void downloadStarted(WebKitNetworkSession*, WebKitDownload* download, gpointer);
    static void processTerminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer self);
    static gboolean loadFailed(WebKitWebView*, WebKitLoadEvent, const char* uri, GError* error,
                               gpointer self);

    // Proves that a script message comes from the main frame; random for each view.
    const std::string secret_;
    GObjectRef<WebKitWebContext> context_;
    GObjectRef<WebKitNetworkSession> network_;
    GObjectRef<WebKitUserContentManager> content_;
    GObjectRef<WebKitWebView> view_;
    GObjectRef<GCancellable> calls_;
    WebViewConfiguration configuration_;
    // The scheme and the user script are registered once, on the first load.
    bool loaded_ = false;
    // The script-message handler while it is registered.
    std::optional<std::string> handlerName_;
    SignalConnection messages_;
    SignalConnection policy_;
    SignalConnection downloads_;
    SignalConnection terminations_;
    SignalConnection loadFailures_;
};

}  // namespace tarvello

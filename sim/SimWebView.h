// A fake page in a fake web view: the test acts as the page (posting messages, requesting URLs,
// navigating) and sees what the host delivered into it. Calls into the page complete on a later turn of the
// loop, or only when the test says so while `holdCalls` is set.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/MainLoop.h"
#include "platform/WebView.h"

namespace tarvello {

class SimWebView final : public WebView, public std::enable_shared_from_this<SimWebView> {
  public:
    explicit SimWebView(MainLoop& loop) : loop_(loop) {}

    void load(WebViewConfiguration configuration) override;
    void callAsyncJavaScript(const std::string& functionBody, const std::string& argumentName,
                             const std::string& argument, std::function<void(bool)> completion) override;
    void evaluateJavaScript(const std::string& script) override;
    void stopLoading() override;
    void removeMessageHandler(const std::string& name) override;
    void clearNavigationPolicy() override;

    // ---- the page's side ----
    // Posts a value to the message handler from a frame of the given origin.
    WebViewScriptReply post(std::optional<std::string> body, bool mainFrame = true,
                            const std::string& originScheme = "tarvello",
                            const std::string& originHost = "screen");
    std::optional<WebViewSchemeAnswer> request(const std::optional<std::string>& url) const;
    bool navigate(const std::optional<std::string>& url) const;
    // Completes the oldest held call into the page.
    void completeHeldCall(bool succeeded);
    // The page's process ends or its load fails.
    void fail(WebViewFailure failure);

    const WebViewConfiguration& configuration() const { return configuration_; }
    bool hasMessageHandler() const { return static_cast<bool>(configuration_.scriptMessage); }
    bool hasNavigationPolicy() const { return static_cast<bool>(configuration_.navigationPolicy); }
    std::size_t heldCallCount() const { return held_.size(); }

    // Whether the page defines window.screenRemoteNative.receive (calls into it fail otherwise).
    bool pageHasReceiver = true;
    bool holdCalls = false;
    std::vector<std::string> received;   // the messages the page received, in order
    std::vector<std::string> evaluated;  // scripts run without a result
    std::vector<std::string> callBodies;
    int stopLoadingCalls = 0;
    int loads = 0;
    // Told of each call of the host that takes the page down ("evaluate <script>", "stopLoading",
    // "removeMessageHandler <name>", "clearNavigationPolicy"), as it is made.
    std::function<void(const std::string&)> onTakeDownCall;

  private:
    struct HeldCall {
        std::string argument;
        std::function<void(bool)> completion;
    };
    void finish(HeldCall call, bool succeeded);
    void tell(const std::string& call) const;

    MainLoop& loop_;
    WebViewConfiguration configuration_;
    std::vector<HeldCall> held_;
};

}  // namespace tarvello

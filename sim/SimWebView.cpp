/*
 * Keeps the configuration given to `load` and calls its handlers directly when the test plays the
 * page. In the other direction, host calls are recorded, and calls with a completion end in
 * `finish`, either from a posted turn or through the queue of held calls. Calls that take the page
 * down are also reported to the test through `tell`.
 */
#include "sim/SimWebView.h"

#include "base/Guard.h"

namespace tarvello {

void SimWebView::load(WebViewConfiguration configuration) {
    configuration_ = std::move(configuration);
    ++loads;
}

void SimWebView::callAsyncJavaScript(const std::string& functionBody, const std::string&,
                                     const std::string& argument, std::function<void(bool)> completion) {
    callBodies.push_back(functionBody);
    HeldCall call{argument, std::move(completion)};
    // Checked at call time: clearing `holdCalls` later does not free calls already queued, which
    // still need `completeHeldCall`.
    if (holdCalls) {
        held_.push_back(std::move(call));
        return;
    }
    // The page runs the call on a later turn; the view may be gone by then.
    loop_.post(guarded(weak_from_this(), [call = std::move(call)](SimWebView& self) mutable {
        // `pageHasReceiver` is read when the turn runs, so a test can still change it after the
        // call was made.
        self.finish(std::move(call), self.pageHasReceiver);
    }));
}

void SimWebView::evaluateJavaScript(const std::string& script) {
    evaluated.push_back(script);
    tell("evaluate " + script);
}

void SimWebView::stopLoading() {
    ++stopLoadingCalls;
    tell("stopLoading");
}

void SimWebView::removeMessageHandler(const std::string& name) {
    // Another name leaves the handler in place, but the call is reported either way.
    if (name == configuration_.messageHandlerName)
        configuration_.scriptMessage = nullptr;
    tell("removeMessageHandler " + name);
}

void SimWebView::clearNavigationPolicy() {
    configuration_.navigationPolicy = nullptr;
    tell("clearNavigationPolicy");
}

void SimWebView::tell(const std::string& call) const {
    if (onTakeDownCall)
        onTakeDownCall(call);
}

WebViewScriptReply SimWebView::post(std::optional<std::string> body, bool mainFrame,
                                    const std::string& originScheme, const std::string& originHost) {
    if (!configuration_.scriptMessage)
        return WebViewScriptReply{"no message handler"};
    return configuration_.scriptMessage(
        WebViewScriptMessage{mainFrame, originScheme, originHost, std::move(body)});
}

std::optional<WebViewSchemeAnswer> SimWebView::request(const std::optional<std::string>& url) const {
    if (!configuration_.schemeRequest)
        return std::nullopt;
    return configuration_.schemeRequest(url);
}

bool SimWebView::navigate(const std::optional<std::string>& url) const {
    // Without a policy, also after `clearNavigationPolicy`, every navigation is allowed.
    return !configuration_.navigationPolicy || configuration_.navigationPolicy(url);
}

void SimWebView::completeHeldCall(bool succeeded) {
    if (held_.empty())
        return;
    // The call leaves the queue before its completion runs, so a completion that holds a new call
    // or completes the next one finds the queue consistent.
    HeldCall call = std::move(held_.front());
    held_.erase(held_.begin());
    finish(std::move(call), succeeded);
}

void SimWebView::fail(WebViewFailure failure) {
    if (configuration_.pageFailed)
        configuration_.pageFailed(failure);
}

void SimWebView::finish(HeldCall call, bool succeeded) {
    if (succeeded)
        received.push_back(call.argument);
    call.completion(succeeded);
}

}  // namespace tarvello

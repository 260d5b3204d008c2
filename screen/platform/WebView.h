// The web view port: what the control window's page host needs of an embedded browser. A custom scheme
// answered in-process, one user script injected at document start in the main frame, one script-message
// handler that replies, asynchronous calls into the page, a navigation policy, and word of a page that went
// away on its own (its process ended or its load failed). Two implementations: the WebKitGTK view
// (linux/) and the fake page of the tests.
//
// Threading: every method is called on the main loop, and every handler and completion runs there.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tarvello {

// The answer to one request of the custom scheme, or the loading error that fails it.
enum class WebViewLoadError { unsupportedURL, badServerResponse };

struct WebViewSchemeResponse {
    int status = 200;
    // Written into the HTTP response as they are.
    std::vector<std::pair<std::string, std::string>> headers{};
    std::string body{};

    bool operator==(const WebViewSchemeResponse&) const = default;
};

struct WebViewSchemeAnswer {
    std::optional<WebViewSchemeResponse> response{};  // absent: the request fails with `error`
    WebViewLoadError error = WebViewLoadError::unsupportedURL;
};

// A message the page posted to the handler.
struct WebViewScriptMessage {
    // Whether the message came through the main frame's handler; a message counts as from elsewhere unless
    // the view proves it.
    bool isMainFrame = false;
    // The sending frame's security origin.
    std::string originScheme{};
    std::string originHost{};
    // The posted value when it is a string of at most `maxMessageBytes` of UTF-8 (longer ones are not
    // copied out of the page's engine); nothing for any other value.
    std::optional<std::string> body{};
};

// The handler's reply: the value true, or an error the page's promise fails with.
struct WebViewScriptReply {
    std::optional<std::string> error{};

    bool operator==(const WebViewScriptReply&) const = default;
};

// How the page went away without the host asking.
enum class WebViewFailureKind { processCrashed, processExceededMemory, processEnded, loadFailed };

struct WebViewFailure {
    WebViewFailureKind kind = WebViewFailureKind::processCrashed;
    // For a failed load: the address and the engine's error, as the engine gave them.
    std::string detail{};

    bool operator==(const WebViewFailure&) const = default;
};

struct WebViewConfiguration {
    std::string scheme;
    std::string messageHandlerName;
    // Injected at document start, in the main frame only, into the page's world, on pages whose address
    // matches this pattern ("scheme://host/*").
    std::string userScript;
    std::string userScriptURLPattern;
    std::string initialURL;
    // The longest message body handed to `scriptMessage`, in UTF-8 bytes.
    std::size_t maxMessageBytes = 16384;

    std::function<WebViewSchemeAnswer(const std::optional<std::string>& url)> schemeRequest;
    std::function<WebViewScriptReply(const WebViewScriptMessage& message)> scriptMessage;
    // Whether the navigation to the URL (none when the action has none) may go ahead.
    std::function<bool(const std::optional<std::string>& url)> navigationPolicy;
    // The page's process ended, or a load of the main frame failed (not one the host or a newer load
    // cancelled, nor a navigation the policy refused). The view shows nothing of its own for it.
    std::function<void(const WebViewFailure& failure)> pageFailed;
};

class WebView {
  public:
    virtual ~WebView() = default;

    // Registers the scheme, the handler, the user script and the policy, then loads the initial URL. May be
    // called again after the handler was removed (a page that failed): the new configuration's handlers
    // replace the old ones, the scheme and the user script stay as first registered, and the initial URL
    // loads afresh, in a new process when the old one ended.
    virtual void load(WebViewConfiguration configuration) = 0;
    // Runs `functionBody` as an async function of one string argument, in the main frame's page world;
    // `completion(succeeded)` follows on a later turn. A completion may arrive after the caller is gone: it
    // must hold what it needs weakly.
    virtual void callAsyncJavaScript(const std::string& functionBody, const std::string& argumentName,
                                     const std::string& argument,
                                     std::function<void(bool succeeded)> completion) = 0;
    // Runs the script in the page without waiting for a result.
    virtual void evaluateJavaScript(const std::string& script) = 0;
    virtual void stopLoading() = 0;
    // Removes the script-message handler and the navigation policy.
    virtual void removeMessageHandler(const std::string& name) = 0;
    virtual void clearNavigationPolicy() = 0;
};

}  // namespace tarvello

/*
 * Shows one configured page in a WebKitGTK view and passes what happens there to the callbacks in
 * `configuration_`. `load` stores the configuration, registers the scheme, the user script and the
 * message handler, then opens the first address. From then on WebKit calls static functions:
 * requests for the custom scheme go to `schemeRequest`, script messages through `scriptMessage` to
 * the callback of that name, navigations to `navigationPolicy` and failures to `pageFailed`.
 * Signal handlers that need the view hold it as a raw pointer, so the destructor disconnects them,
 * while the scheme handler locks a weak one.
 */
#include "linux/gtk/WebKitView.h"

#include <sys/random.h>

#include <array>
#include <nlohmann/json.hpp>
#include <utility>

namespace tarvello {

namespace {

// Sixteen random bytes from the kernel, written as 32 hexadecimal digits, so the text needs no
// escaping in a script.
std::string randomSecret() {
    std::array<unsigned char, 16> bytes{};
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        // getrandom may deliver fewer bytes than asked or be interrupted by a signal, so the loop
        // asks for the rest until the array is full; a call that returns -1 adds nothing to the
        // count.
        ssize_t got = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        if (got > 0)
            filled += static_cast<std::size_t>(got);
    }
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    for (unsigned char byte : bytes) {
        // The high half of the byte comes first: 0xa7 gives "a" and then "7".
        text += digits[byte >> 4];
        text += digits[byte & 15];
    }
    return text;
}

// Runs before the configured user script: from then on the handler's postMessage sends {token, body}. The
// secret lives in a closure the page cannot read; a subframe's handler is not wrapped.
std::string secretWrapperScript(const std::string& handlerName, const std::string& secret) {
    // A dumped JSON string is a quoted and escaped JavaScript literal, so a quote or backslash in
    // the name cannot end the literal early and change the script around it.
    std::string name = nlohmann::json(handlerName).dump();
    std::string token = nlohmann::json(secret).dump();
    // The original postMessage is bound before the property is redefined; looked up later, it
    // would be the wrapper, which would then call itself. Making the property neither writable nor
    // configurable keeps page code from putting another function in its place.
    return "(() => {\n"
           "    const handler = window.webkit.messageHandlers[" +
           name +
           "];\n"
           "    const post = handler.postMessage.bind(handler);\n"
           "    const token = " +
           token +
           ";\n"
           "    Object.defineProperty(handler, \"postMessage\", {\n"
           "        value: (body) => post({ token, body }), writable: false, configurable: false });\n"
           // The engine makes a new script object for the handler once nothing refers to this one, and
           // the new one posts without the token: the window keeps this one alive.
           "    Object.defineProperty(window, Symbol(), { value: handler });\n"
           "})();\n";
}

// Both parts are empty when the address is missing or cannot be parsed, so such an origin equals
// no real one.
struct SchemeAndHost {
    std::string scheme;
    std::string host;
};

// Splits an address without throwing or failing: an address with no authority, such as
// "about:blank", gives the scheme "about" and an empty host.
SchemeAndHost schemeAndHost(const char* uri) {
    if (!uri)
        return {};
    GUri* parsed = g_uri_parse(uri, G_URI_FLAGS_ENCODED, nullptr);
    if (!parsed)
        return {};
    // Both pointers belong to `parsed`, so they are copied into strings before it is released. The
    // host may be null, from which a std::string must not be built.
    const char* scheme = g_uri_get_scheme(parsed);
    const char* host = g_uri_get_host(parsed);
    SchemeAndHost result{scheme ? scheme : "", host ? host : ""};
    g_uri_unref(parsed);
    return result;
}

// Nothing for a value that is not a string, instead of JavaScript's conversion: the number 5 does
// not become "5", and a missing property does not become "undefined".
std::optional<std::string> stringOf(JSCValue* value) {
    if (!value || !jsc_value_is_string(value))
        return std::nullopt;
    char* text = jsc_value_to_string(value);
    std::string result = text ? text : "";
    g_free(text);
    return result;
}

// The string if it can be at most `maxBytes` of UTF-8. Its length is read first, so that a longer one is
// never copied out of the engine: each UTF-16 unit takes at least one byte of UTF-8.
std::optional<std::string> stringOfAtMost(JSCValue* value, std::size_t maxBytes) {
    if (!value || !jsc_value_is_string(value))
        return std::nullopt;
    // The length counts UTF-16 units, so this is a lower bound for the bytes. With `maxBytes` 10,
    // a string of 11 units is refused, while ten "é" pass although they take 20 bytes.
    JSCValue* length = jsc_value_object_get_property(value, "length");
    const bool fits =
        length && jsc_value_is_number(length) && jsc_value_to_double(length) <= static_cast<double>(maxBytes);
    if (length)
        g_object_unref(length);
    return fits ? stringOf(value) : std::nullopt;
}

// Ends a scheme request with one of two network errors; whatever is not `unsupportedURL` counts as
// a bad response. The error stays owned here and is freed after the call.
void finishWithError(WebKitURISchemeRequest* request, WebViewLoadError error) {
    GError* failure = g_error_new_literal(
        WEBKIT_NETWORK_ERROR,
        error == WebViewLoadError::unsupportedURL ? WEBKIT_NETWORK_ERROR_UNKNOWN_PROTOCOL
                                                  : WEBKIT_NETWORK_ERROR_FAILED,
        error == WebViewLoadError::unsupportedURL ? "Unsupported URL" : "Bad server response");
    webkit_uri_scheme_request_finish_error(request, failure);
    g_error_free(failure);
}

// Hands a complete answer to WebKit, which reads the body from the stream after this function has
// returned.
void finishWithResponse(WebKitURISchemeRequest* request, const WebViewSchemeResponse& answer) {
    // Copies the body: `answer` belongs to the caller and may be gone while the stream is still
    // being read.
    GBytes* body = g_bytes_new(answer.body.data(), answer.body.size());
    GInputStream* stream = g_memory_input_stream_new_from_bytes(body);
    WebKitURISchemeResponse* response =
        webkit_uri_scheme_response_new(stream, static_cast<gint64>(answer.body.size()));
    webkit_uri_scheme_response_set_status(response, static_cast<guint>(answer.status), nullptr);
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    // Replacing means that of two headers with the same name the later value stays. The content
    // type is also set on the response itself, and its name is compared without regard to case, as
    // HTTP header names are.
    for (const auto& [name, value] : answer.headers) {
        soup_message_headers_replace(headers, name.c_str(), value.c_str());
        if (g_ascii_strcasecmp(name.c_str(), "Content-Type") == 0)
            webkit_uri_scheme_response_set_content_type(response, value.c_str());
    }
    webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, response);
    // The response keeps its own reference to the stream, and the stream its own to the bytes, so
    // the local references can be dropped here.
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(body);
}

// Carries the completion through the C callback's data pointer: allocated in
// `callAsyncJavaScript`, freed in `callFinished`.
struct PendingCall {
    std::function<void(bool)> completion;
};

// Ends a call begun by `callAsyncJavaScript`. The script's result is dropped; the completion
// learns only whether the call ended without an error. It has no pointer to the WebKitView, so it
// can still run after the destructor has cancelled the call.
void callFinished(GObject* source, GAsyncResult* result, gpointer data) {
    // Taking ownership first frees the call on every path, also when the completion is skipped or
    // throws.
    std::unique_ptr<PendingCall> call(static_cast<PendingCall*>(data));
    GError* error = nullptr;
    JSCValue* value =
        webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
    if (value)
        g_object_unref(value);
    // A cancelled call belongs to a view that is gone: nobody waits for it any more.
    bool cancelled = error && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
    bool succeeded = error == nullptr;
    if (error)
        g_error_free(error);
    if (!cancelled && call->completion)
        call->completion(succeeded);
}

}  // namespace

// make_shared needs a public constructor; the `Private` argument is of a type that code outside
// the class cannot name. Shared ownership is what makes `weak_from_this` in `load` give a usable
// pointer.
std::shared_ptr<WebKitView> WebKitView::create() {
    return std::make_shared<WebKitView>(Private{});
}

// Builds the view around objects of its own and connects the signals before anything is loaded, so
// the first navigation already meets the policy.
WebKitView::WebKitView(Private)
    : secret_(randomSecret()),
      context_(GObjectRef<WebKitWebContext>::adopt(webkit_web_context_new())),
      network_(GObjectRef<WebKitNetworkSession>::adopt(webkit_network_session_new_ephemeral())),
      content_(GObjectRef<WebKitUserContentManager>::adopt(webkit_user_content_manager_new())),
      calls_(GObjectRef<GCancellable>::adopt(g_cancellable_new())) {
    WebKitSettings* settings = webkit_settings_new();
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    // The context, the session and the content manager can be given to a web view only while it is
    // constructed, hence the property list in place of later setters.
    view_ = GObjectRef<WebKitWebView>::adopt(WEBKIT_WEB_VIEW(
        g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_.get(), "network-session", network_.get(),
                     "user-content-manager", content_.get(), "settings", settings, nullptr)));
    g_object_unref(settings);
    gtk_widget_set_hexpand(widget(), TRUE);
    gtk_widget_set_vexpand(widget(), TRUE);
    policy_ = connectSignal(view_.get(), "decide-policy", &decidePolicy, this);
    // No data pointer: every download of this session is cancelled, whatever the view's state.
    downloads_ = connectSignal(network_.get(), "download-started", &downloadStarted, nullptr);
    terminations_ = connectSignal(view_.get(), "web-process-terminated", &processTerminated, this);
    loadFailures_ = connectSignal(view_.get(), "load-failed", &loadFailed, this);
}

// The widget may outlive this object if a container still holds it, so no signal may keep pointing
// here. The signals are disconnected before loading is stopped, because the stop can itself raise
// "load-failed".
WebKitView::~WebKitView() {
    g_cancellable_cancel(calls_.get());
    messages_.disconnect();
    policy_.disconnect();
    downloads_.disconnect();
    terminations_.disconnect();
    loadFailures_.disconnect();
    if (view_)
        webkit_web_view_stop_loading(view_.get());
}

// May be called again. A later call replaces the callbacks, the message limit and the address, but
// the scheme and the script stay those of the first call.
void WebKitView::load(WebViewConfiguration configuration) {
    // Stored before anything is registered, since the handlers read their callbacks from here.
    configuration_ = std::move(configuration);
    if (!loaded_) {
        loaded_ = true;
        webkit_web_context_register_uri_scheme(
            context_.get(), configuration_.scheme.c_str(), &schemeRequested,
            new std::weak_ptr<WebKitView>(weak_from_this()),
            [](gpointer data) { delete static_cast<std::weak_ptr<WebKitView>*>(data); });
        // The page's scheme is its own origin, not a local file, and is served without a network.
        WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_.get());
        webkit_security_manager_register_uri_scheme_as_secure(security, configuration_.scheme.c_str());

        // Joined into one script, the wrapper has replaced postMessage before the first line of
        // the configured script runs.
        std::string source =
            secretWrapperScript(configuration_.messageHandlerName, secret_) + configuration_.userScript;
        // The list must end with a null. An empty pattern passes no list at all, which lets the
        // script run on every address.
        const char* allowList[] = {configuration_.userScriptURLPattern.c_str(), nullptr};
        WebKitUserScript* script = webkit_user_script_new(
            source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
            configuration_.userScriptURLPattern.empty() ? nullptr : allowList, nullptr);
        webkit_user_content_manager_add_script(content_.get(), script);
        webkit_user_script_unref(script);
    }
    // Registered on every load after the handler was removed: the user script needs it at document start.
    if (!handlerName_) {
        // The signal's detail is the handler's name, so a handler called "control" is heard as
        // "script-message-with-reply-received::control". It is connected before the handler is
        // registered, so that no early message goes unheard.
        handlerName_ = configuration_.messageHandlerName;
        std::string signal = "script-message-with-reply-received::" + *handlerName_;
        messages_ = connectSignal(content_.get(), signal.c_str(), &messageReceived, this);
        webkit_user_content_manager_register_script_message_handler_with_reply(
            content_.get(), handlerName_->c_str(), nullptr);
    }
    webkit_web_view_load_uri(view_.get(), configuration_.initialURL.c_str());
}

// Runs the body as an async function with `argument` bound to a variable named `argumentName`.
// Passed as a value and not pasted into the source, the text needs no escaping. The completion is
// called later with success or failure, and not at all once the view is destroyed.
void WebKitView::callAsyncJavaScript(const std::string& functionBody, const std::string& argumentName,
                                     const std::string& argument, std::function<void(bool)> completion) {
    GVariantBuilder arguments;
    g_variant_builder_init(&arguments, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&arguments, "{sv}", argumentName.c_str(), g_variant_new_string(argument.c_str()));
    webkit_web_view_call_async_javascript_function(
        view_.get(), functionBody.c_str(), static_cast<gssize>(functionBody.size()),
        g_variant_builder_end(&arguments), nullptr, nullptr, calls_.get(), &callFinished,
        new PendingCall{std::move(completion)});
}

// Fire and forget: without a callback, neither the result nor a script error is reported.
void WebKitView::evaluateJavaScript(const std::string& script) {
    webkit_web_view_evaluate_javascript(view_.get(), script.c_str(), static_cast<gssize>(script.size()),
                                        nullptr, nullptr, nullptr, nullptr, nullptr);
}

void WebKitView::stopLoading() {
    webkit_web_view_stop_loading(view_.get());
}

// An unknown name changes nothing, and neither does a second call, because an empty `handlerName_`
// is unequal to every string. Resetting the name lets the next `load` register the handler again.
void WebKitView::removeMessageHandler(const std::string& name) {
    if (name != handlerName_)
        return;
    webkit_user_content_manager_unregister_script_message_handler(content_.get(), name.c_str(), nullptr);
    messages_.disconnect();
    handlerName_.reset();
    configuration_.scriptMessage = nullptr;
}

// Holds until the next `load`, which brings a policy with its configuration.
void WebKitView::clearNavigationPolicy() {
    // Without a policy the view goes nowhere: it is being taken down.
    configuration_.navigationPolicy = nullptr;
}

// Turns a posted value into a message. A wrapped post is an object with `token` and `body`; any
// other value is taken as the body itself, with `isMainFrame` false. The body stays empty when it
// is not a string or is too long.
WebViewScriptMessage WebKitView::scriptMessage(JSCValue* value) const {
    WebViewScriptMessage message;
    SchemeAndHost origin = schemeAndHost(webkit_web_view_get_uri(view_.get()));
    message.originScheme = origin.scheme;
    message.originHost = origin.host;
    message.isMainFrame = false;
    if (value && jsc_value_is_object(value) && !jsc_value_is_array(value)) {
        JSCValue* token = jsc_value_object_get_property(value, "token");
        // A missing or non-string token gives nothing, which never equals the secret: {body: "x"}
        // keeps its body "x" but does not count as the main frame.
        message.isMainFrame = stringOf(token) == secret_;
        g_object_unref(token);
        JSCValue* body = jsc_value_object_get_property(value, "body");
        message.body = stringOfAtMost(body, configuration_.maxMessageBytes);
        g_object_unref(body);
    } else {
        message.body = stringOfAtMost(value, configuration_.maxMessageBytes);
    }
    return message;
}

// Each path finishes the request, also when the view is gone, since the page would otherwise wait
// for an answer.
void WebKitView::schemeRequested(WebKitURISchemeRequest* request, gpointer weakView) {
    // The locked pointer keeps the view alive while the callback runs, even if the callback drops
    // the last other owner.
    std::shared_ptr<WebKitView> view = static_cast<std::weak_ptr<WebKitView>*>(weakView)->lock();
    if (!view || !view->configuration_.schemeRequest) {
        finishWithError(request, WebViewLoadError::unsupportedURL);
        return;
    }
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    WebViewSchemeAnswer answer =
        view->configuration_.schemeRequest(uri ? std::optional<std::string>(uri) : std::nullopt);
    if (answer.response)
        finishWithResponse(request, *answer.response);
    else
        finishWithError(request, answer.error);
}

// Answers the promise that postMessage returned in the page: an error text rejects it, and no
// error resolves it with true.
gboolean WebKitView::messageReceived(WebKitUserContentManager*, JSCValue* value,
                                     WebKitScriptMessageReply* reply, gpointer self) {
    auto* view = static_cast<WebKitView*>(self);
    // `removeMessageHandler` clears the callback; a message that still arrives gets this error as
    // its answer.
    WebViewScriptReply answer = view->configuration_.scriptMessage
                                    ? view->configuration_.scriptMessage(view->scriptMessage(value))
                                    : WebViewScriptReply{"Missing control window"};
    if (answer.error) {
        webkit_script_message_reply_return_error_message(reply, answer.error->c_str());
    } else {
        JSCValue* yes = jsc_value_new_boolean(jsc_value_get_context(value), TRUE);
        webkit_script_message_reply_return_value(reply, yes);
        g_object_unref(yes);
    }
    // TRUE tells WebKit that the reply has been dealt with here.
    return TRUE;
}

// Each case uses or ignores the decision itself and returns TRUE, so WebKit's default handling,
// which is more permissive, does not run.
gboolean WebKitView::decidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                                  WebKitPolicyDecisionType type, gpointer self) {
    auto* view = static_cast<WebKitView*>(self);
    switch (type) {
        case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
            WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
                WEBKIT_NAVIGATION_POLICY_DECISION(decision));
            WebKitURIRequest* request = action ? webkit_navigation_action_get_request(action) : nullptr;
            const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
            // A missing policy refuses, as does one that returns false.
            bool allowed =
                view->configuration_.navigationPolicy &&
                view->configuration_.navigationPolicy(uri ? std::optional<std::string>(uri) : std::nullopt);
            if (allowed)
                webkit_policy_decision_use(decision);
            else
                webkit_policy_decision_ignore(decision);
            return TRUE;
        }
        // A refused response comes back to `loadFailed` as a policy error, which is not reported
        // as a failure.
        case WEBKIT_POLICY_DECISION_TYPE_RESPONSE:
            // What the view cannot show would become a download.
            if (webkit_response_policy_decision_is_mime_type_supported(
                    WEBKIT_RESPONSE_POLICY_DECISION(decision)))
                webkit_policy_decision_use(decision);
            else
                webkit_policy_decision_ignore(decision);
            return TRUE;
        default:  // new windows
            webkit_policy_decision_ignore(decision);
            return TRUE;
    }
}

// Catches downloads that do not pass through the response check in `decidePolicy`.
void WebKitView::downloadStarted(WebKitNetworkSession*, WebKitDownload* download, gpointer) {
    webkit_download_cancel(download);
}

// Reports why the web process ended; reasons without a case of their own are reported as
// `processEnded`.
void WebKitView::processTerminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer self) {
    auto* view = static_cast<WebKitView*>(self);
    if (!view->configuration_.pageFailed)
        return;
    WebViewFailure failure;
    switch (reason) {
        case WEBKIT_WEB_PROCESS_CRASHED:
            failure.kind = WebViewFailureKind::processCrashed;
            break;
        case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT:
            failure.kind = WebViewFailureKind::processExceededMemory;
            break;
        default:
            failure.kind = WebViewFailureKind::processEnded;
            break;
    }
    view->configuration_.pageFailed(failure);
}

// The result decides about WebKit's own error page: TRUE suppresses it, also when no callback is
// set.
gboolean WebKitView::loadFailed(WebKitWebView*, WebKitLoadEvent, const char* uri, GError* error,
                                gpointer self) {
    auto* view = static_cast<WebKitView*>(self);
    // A stop, a newer load or a refused response leaves the page as it was: WebKit shows nothing for them.
    if (!error || g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
        error->domain == WEBKIT_POLICY_ERROR)
        return FALSE;
    // The detail joins address and reason: "x:/a" with the message "Unsupported URL" is reported
    // as "x:/a: Unsupported URL".
    if (view->configuration_.pageFailed)
        view->configuration_.pageFailed(WebViewFailure{WebViewFailureKind::loadFailed,
                                                       std::string(uri ? uri : "") + ": " + error->message});
    return TRUE;
}

}  // namespace tarvello

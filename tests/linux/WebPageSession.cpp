/*
 * Puts a WebKitGTK view in a window and lets a test load a page, follow its signals and run script
 * in it. Both ways of opening a page show the view first, which connects the signal handlers, and
 * only then start the load, so its events are recorded. The handlers append to lists that the wait
 * for loading polls. Closing disconnects them before the window and the view go.
 */
#include "WebPageSession.h"

#include <cstdlib>

namespace tarvello::testing {

void WebPageSession::SetUpTestSuite() {
    setenv("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS", "1", 1);
    GtkSessionTest::SetUpTestSuite();
}

void WebPageSession::TearDown() {
    closePage();
}

void WebPageSession::showView() {
    view = WebKitView::create();
    watch(view->webView());
    window = GTK_WINDOW(gtk_window_new());
    gtk_window_set_default_size(window, 900, 700);
    gtk_window_set_child(window, view->widget());
    gtk_window_present(window);
}

void WebPageSession::openPage(WebRemoteBridge& bridge) {
    showView();
    bridge.attach(view);
    ASSERT_TRUE(waitForLoad()) << "the page did not load";
}

void WebPageSession::openPage(WebViewConfiguration configuration) {
    showView();
    view->load(std::move(configuration));
    ASSERT_TRUE(waitForLoad()) << "the page did not load";
}

void WebPageSession::watch(WebKitWebView* page) {
    page_ = page;
    loadHandler_ = g_signal_connect(page, "load-changed", G_CALLBACK(&loadChanged), this);
    dialogHandler_ = g_signal_connect(page, "script-dialog", G_CALLBACK(&scriptDialog), this);
}

void WebPageSession::closePage() {
    // The handlers carry a bare pointer to this fixture, so they are disconnected while the page
    // still exists. Clearing the pointers lets a test close the page itself before TearDown does
    // it again.
    if (page_) {
        g_signal_handler_disconnect(page_, loadHandler_);
        g_signal_handler_disconnect(page_, dialogHandler_);
    }
    page_ = nullptr;
    if (window)
        gtk_window_destroy(window);
    window = nullptr;
    view.reset();
}

// Starts the script and turns the main loop until its callback has run, so the caller gets a plain
// return value. A body of `return 1 + 1` gives "2", and one that returns nothing gives "null".
std::string WebPageSession::call(const std::string& body) {
    struct Outcome {
        bool done = false;
        std::string json = "null";
    } outcome;
    webkit_web_view_call_async_javascript_function(
        page_, body.c_str(), static_cast<gssize>(body.size()), nullptr, nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            auto* outcome = static_cast<Outcome*>(data);
            GError* error = nullptr;
            JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source),
                                                                                    result, &error);
            if (value) {
                char* json = jsc_value_is_undefined(value) ? nullptr : jsc_value_to_json(value, 0);
                outcome->json = json ? json : "null";
                g_free(json);
                g_object_unref(value);
            } else {
                ADD_FAILURE() << "script failed: " << (error ? error->message : "?");
            }
            if (error)
                g_error_free(error);
            outcome->done = true;
        },
        &outcome);
    // The callback writes into `outcome`: wait for it whatever happens.
    while (!outcome.done)
        g_main_context_iteration(loop.context(), TRUE);
    pumpEngine();
    return outcome.json;
}

void WebPageSession::loadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer self) {
    auto* session = static_cast<WebPageSession*>(self);
    const char* uri = webkit_web_view_get_uri(view);
    if (event == WEBKIT_LOAD_COMMITTED)
        session->committed_.push_back(uri ? uri : "");
    if (event == WEBKIT_LOAD_FINISHED)
        session->finished_.push_back(uri ? uri : "");
}

// Counts the dialog and returns TRUE, which tells WebKit it was handled, so its own dialog does
// not open and wait for an answer.
gboolean WebPageSession::scriptDialog(WebKitWebView*, WebKitScriptDialog*, gpointer self) {
    ++static_cast<WebPageSession*>(self)->dialogs_;
    return TRUE;
}

}  // namespace tarvello::testing

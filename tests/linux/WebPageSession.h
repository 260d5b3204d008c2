// A web page on the real WebKitGTK view, in a window of the private GTK session. The page's scripts are run
// and read through the view itself. WebKit's sandbox is off in this test process only: the private session
// has no user namespaces to spare for it.
#pragma once

#include <webkit/webkit.h>

#include <memory>
#include <string>
#include <vector>

// Before Xlib's macros.
#include "remote/WebRemoteBridge.h"

#include "GtkSession.h"
#include "linux/gtk/WebKitView.h"

namespace tarvello::testing {

class WebPageSession : public GtkSessionTest {
  protected:
    static void SetUpTestSuite();
    void TearDown() override;

    // Attaches a new view to the bridge in a window of its own and waits until the page has loaded.
    void openPage(WebRemoteBridge& bridge);
    // Loads a new view with `configuration` in a window of its own and waits until the page has loaded.
    void openPage(WebViewConfiguration configuration);
    // Follows the loads and dialogs of a page shown elsewhere.
    void watch(WebKitWebView* page);
    bool waitForLoad() {
        return runUntil([&] { return !finished_.empty(); }, 30);
    }
    // Drops the page's window and view.
    void closePage();
    // Runs `body` as an async function in the page and gives its result as JSON ("null" when it failed).
    std::string call(const std::string& body);
    // Lets the simulated engine run its due work; called while waiting for the page.
    virtual void pumpEngine() {}
    bool runUntil(const std::function<bool()>& done, double seconds = 10) {
        return GtkSessionTest::runUntil(
            [&] {
                pumpEngine();
                return done();
            },
            seconds);
    }

    const std::vector<std::string>& committedURIs() const { return committed_; }
    const std::vector<std::string>& finishedURIs() const { return finished_; }
    // Alerts, confirmations and prompts the page tried to show (none is shown).
    int dialogCount() const { return dialogs_; }

    std::shared_ptr<WebKitView> view;
    GtkWindow* window = nullptr;

  private:
    void showView();
    static void loadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
    static gboolean scriptDialog(WebKitWebView*, WebKitScriptDialog*, gpointer self);

    WebKitWebView* page_ = nullptr;
    std::vector<std::string> committed_;
    std::vector<std::string> finished_;
    int dialogs_ = 0;
    gulong loadHandler_ = 0;
    gulong dialogHandler_ = 0;
};

}  // namespace tarvello::testing

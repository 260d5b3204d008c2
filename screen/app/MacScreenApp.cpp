/*
 * Wires the user's actions and the controllers' changes into one loop around the control window.
 * Window and menu actions go to the output controller, the update controller or the quit
 * confirmation. Changes in those controllers, the application state or the color scheme come back
 * through scheduleRedraw(), and redraw() rebuilds the window, the control page, the pairing
 * content and the menus from current values. Callbacks handed to the main loop or the quit dialog
 * are guarded by lifetime_, since they can come due after the shell has gone.
 */
#include "app/MacScreenApp.h"

#include "base/Log.h"
#include "engine/AppState.h"
#include "linux/gtk/GtkResources.h"
#include "shell/MacActivationView.h"
#include "shell/MacControlView.h"
#include "shell/ShellTexts.h"
#include "shell/VersionTexts.h"

namespace tarvello {

namespace {

// The name of the icon built into the program (and installed into the icon theme).
constexpr const char* iconName = "app.tarvello.screen";

std::string text(std::string_view value) {
    return std::string(value);
}

AppMenuTexts appMenuTexts() {
    return {text(shell_texts::applicationTitle), text(shell_texts::checkForUpdatesItem), "Quit",
            text(shell_texts::outputMenu)};
}

// GDK has no default display until GTK has opened one, so the shell can only be constructed after
// that.
GdkDisplay* display() {
    return gdk_display_get_default();
}

}  // namespace

// The bundle identifier when the information table has one, otherwise the icon name. Static,
// because it runs in the initializer list, before the object is complete.
std::string MacScreenApp::applicationId(const Info& info) {
    return info.bundleIdentifier.value_or(iconName);
}

// Members are built in the order the header declares them, not the order written here. parts_ must
// stay first: the argument is moved into it and the later members read from it. windowActions()
// runs while window_ is being made and asks displaySettings_ at once, so that member must be
// declared earlier; the other members are only reached when an action runs.
MacScreenApp::MacScreenApp(MacScreenAppParts parts)
    : parts_(std::move(parts)),
      applicationId_(applicationId(parts_.info)),
      displays_(display(), parts_.loop),
      outputContent_(parts_.loop, parts_.state, parts_.connectionStatus, programResourceFolder()),
      outputWindows_(parts_.application, displays_, parts_.loop,
                     [this] { return outputContent_.makeWidget(); }),
      power_(parts_.loop, parts_.application, applicationId_),
      output_(MacOutputControllerPorts{parts_.state, parts_.settings, displays_, outputWindows_, power_,
                                       parts_.loop}),
      updates_(parts_.info, parts_.updater),
      colorScheme_(gtk_settings_get_for_display(display())),
      resources_(display(), iconName),
      window_(parts_.application, MacControlView::frame(iconName), windowActions()),
      menus_(parts_.application, appMenuTexts(), menuActions()),
      quit_(parts_.state, parts_.terminate),
      remotePage_(programResourceFolder() / webRemoteAssetFolder) {
    displays_.watchControlWindow(window_.window());

    // This local function only schedules. Sources that announce a change before making it are
    // therefore read on a later turn, with their new values.
    auto redraw = [this] { scheduleRedraw(); };
    redrawTriggers_.push_back(output_.objectWillChange().subscribe(redraw));
    redrawTriggers_.push_back(updates_.objectWillChange().subscribe(redraw));
    redrawTriggers_.push_back(parts_.state.activated.subscribe([redraw](bool) { redraw(); }));
    redrawTriggers_.push_back(parts_.state.screen.subscribe([redraw](const Screen&) { redraw(); }));
    redrawTriggers_.push_back(colorScheme_.onChange(redraw));
    // The explicit `this` reaches the method, which the local function of the same name hides. The
    // first drawing is immediate, so the window has its content before present().
    this->redraw();

    // Reports whether the screen counts as activated now, and later each change.
    activation_.emplace(parts_.state, output_, parts_.loop);
}

MacScreenApp::~MacScreenApp() {
    // The dialog and the control page are taken down while window_ still exists, and the
    // subscriptions end before the controllers they listen to.
    question_.reset();
    showControlPage(false);
    activation_.reset();
    redrawTriggers_.clear();
}

ControlWindowActions MacScreenApp::windowActions() {
    ControlWindowActions actions;
    actions.selectDisplay = [this](const std::string& tag) { output_.selectDisplay(tag); };
    actions.toggleOutput = [this] { toggleOutput(); };
    // Without a launcher the action stays unset instead of becoming one that does nothing.
    if (displaySettings_.isAvailable())
        actions.openDisplaySettings = [this] { displaySettings_.launch(); };
    actions.requestQuit = [this] { requestQuit(); };
    return actions;
}

AppMenuActions MacScreenApp::menuActions() {
    AppMenuActions actions;
    actions.about = [this] {
        showAboutPanel(window_.window(), text(shell_texts::applicationTitle), iconName,
                       aboutPanelVersion(parts_.info));
    };
    actions.checkForUpdates = [this] {
        // Checked at the moment of the command, because the menu's enabling follows only with the
        // next redraw.
        if (updates_.canCheckForUpdates.get())
            updates_.checkForUpdates();
    };
    actions.quit = [this] { requestQuit(); };
    actions.toggleOutput = [this] { toggleOutput(); };
    return actions;
}

void MacScreenApp::present() {
    window_.present();
}

void MacScreenApp::quitWithoutAsking() {
    // An open question is dropped first, as its answer no longer matters.
    question_.reset();
    quit_.quitWithoutAsking();
}

void MacScreenApp::requestQuit() {
    // Only this outcome needs a dialog; after the others there is nothing left to do here.
    if (quit_.requestQuit() != QuitConfirmation::Outcome::askConfirmation)
        return;
    ConfirmationContent question;
    question.message = text(shell_texts::quitQuestion);
    for (auto button : shell_texts::quitButtons)
        question.buttons.push_back(text(button));
    // Numbers each dialog so that a late clean-up recognizes its own. If dialog 1 is answered and
    // the question is asked again before the posted work runs, the counter is 2, 1 does not match,
    // and dialog 2 stays open.
    const std::uint64_t asked = ++questionsAsked_;
    question_ = std::make_unique<GtkConfirmationDialog>(
        window_.window(), question, guarded(lifetime_, [this, asked](std::optional<std::size_t> button) {
            // The dialog goes on a later turn, outside its own signal handler; a question asked again
            // before then stays.
            parts_.loop.post(guarded(lifetime_, [this, asked] {
                if (asked == questionsAsked_)
                    question_.reset();
            }));
            quit_.confirmationAnswered(button);
        }));
}

void MacScreenApp::toggleOutput() {
    // The same rule as the menu command's enabling, checked afresh: a shortcut may come before a redraw.
    if (!controlWindowMenus(output_, updates_).outputItemEnabled)
        return;
    if (output_.selection->isShowing)
        output_.hideOutput();
    else
        output_.showOutput();
}

void MacScreenApp::scheduleRedraw() {
    // Several changes within one turn lead to a single redraw: the first posts it, the rest find
    // the flag set.
    if (redrawPending_)
        return;
    redrawPending_ = true;
    parts_.loop.post(guarded(lifetime_, [this] {
        // Cleared before drawing, so that a change raised by the redraw itself posts another one
        // instead of being lost.
        redrawPending_ = false;
        redraw();
    }));
}

void MacScreenApp::showControlPage(bool shown) {
    // Nothing happens when the page is already as wanted, so redraw() can call this every time
    // without reloading the page.
    if (shown == static_cast<bool>(remoteView_))
        return;
    if (shown) {
        remoteView_ = std::make_unique<MacWebRemoteView>(parts_.state, parts_.remoteCatalog, remotePage_,
                                                         parts_.remoteAnalytics);
        remotePageStopped_ =
            remoteView_->bridge().pageStopped().subscribe([this](bool) { scheduleRedraw(); });
        window_.setControlPage(remoteView_->widget());
    } else {
        // The reverse of making it: the window lets go of the widget, then the subscription ends,
        // and only then does the view with its bridge go.
        window_.setControlPage(nullptr);
        remotePageStopped_ = Subscription();
        remoteView_.reset();
    }
}

void MacScreenApp::redraw() {
    // The stopped flag counts as false while there is no control page.
    auto model = MacControlView(output_, parts_.state)
                     .content(remoteView_ && remoteView_->bridge().pageStopped().get());
    // The status line also goes to the log: a screen is often run and watched from afar.
    if (model.statusText != loggedStatus_) {
        // Only a changed text is logged; redraws that leave it the same write nothing.
        loggedStatus_ = model.statusText;
        consoleLine("Output status: " + loggedStatus_);
    }
    // Follows the model's page before window_.show(), so the page's widget is in place when the
    // window switches to it.
    showControlPage(model.page == ControlWindowPage::control);
    window_.show(model);
    window_.showPairing(MacActivationView{parts_.state.screen.get(), colorScheme_.current(),
                                          MacControlView::isActivated(parts_.state)}
                            .content(parts_.activationURL));
    // Uses the same function as toggleOutput(), which keeps the menu item and the action in
    // agreement.
    menus_.show(controlWindowMenus(output_, updates_));
}

}  // namespace tarvello

// The application on the desktop (its shell), made when the GTK application starts up: the output
// controller on the real displays, output windows showing the presentation's scene and keep-awake
// inhibitors, the update controller, the control window with its menus and the quit confirmation, and the
// binding that redraws the window from the controllers and the application state on the turn after they
// change.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/DesktopOutputContent.h"
#include "app/MacWebRemoteView.h"
#include "base/Guard.h"
#include "base/MainLoop.h"
#include "base/Published.h"
#include "base/Signal.h"
#include "engine/AppState.h"
#include "linux/DisplaySettingsLauncher.h"
#include "linux/gtk/GdkDisplays.h"
#include "linux/gtk/GtkAppMenus.h"
#include "linux/gtk/GtkColorScheme.h"
#include "linux/gtk/GtkConfirmationDialog.h"
#include "linux/gtk/GtkControlWindow.h"
#include "linux/gtk/GtkOutputWindows.h"
#include "linux/gtk/GtkResources.h"
#include "linux/gtk/InhibitPowerAssertions.h"
#include "model/ConnectionStatus.h"
#include "platform/Info.h"
#include "platform/Settings.h"
#include "platform/Updater.h"
#include "shell/ControlWindowActivation.h"
#include "shell/MacOutputController.h"
#include "shell/MacUpdateController.h"
#include "shell/QuitConfirmation.h"

namespace tarvello {

struct MacScreenAppParts {
    GtkApplication* application;
    AppState& state;
    // The network's state, which the presentation's loading indicator follows.
    const Published<ConnectionStatus>& connectionStatus;
    Settings& settings;
    MainLoop& loop;
    const Info& info;
    Updater& updater;
    std::string activationURL;
    // What the control page reads beyond the state.
    WebRemoteCatalog& remoteCatalog;
    WebRemoteAnalyticsSettings remoteAnalytics;
    // Ends the program; called once the state is paused and saved.
    std::function<void()> terminate;
};

class MacScreenApp {
  public:
    // Everything given must outlive the shell. The output controller is made at once, on the caller's turn.
    explicit MacScreenApp(MacScreenAppParts parts);
    ~MacScreenApp();
    MacScreenApp(const MacScreenApp&) = delete;
    MacScreenApp& operator=(const MacScreenApp&) = delete;

    // Shows the control window and gives it the focus (at launch, and when the program is started again).
    void present();
    // A termination signal: paused, saved and ended without a question.
    void quitWithoutAsking();

    GtkWindow* controlWindow() const { return window_.window(); }

  private:
    static std::string applicationId(const Info& info);
    ControlWindowActions windowActions();
    AppMenuActions menuActions();
    void requestQuit();
    void toggleOutput();
    void scheduleRedraw();
    void redraw();
    // Makes or takes down the control page with the page of the window it shows.
    void showControlPage(bool shown);

    MacScreenAppParts parts_;
    std::string applicationId_;
    GdkDisplays displays_;
    // Before the windows, so that it outlives the widgets they show.
    DesktopOutputContent outputContent_;
    GtkOutputWindows outputWindows_;
    InhibitPowerAssertions power_;
    MacOutputController output_;
    MacUpdateController updates_;
    DisplaySettingsLauncher displaySettings_;
    GtkColorSchemeWatcher colorScheme_;
    DesktopResources resources_;
    GtkControlWindow window_;
    GtkAppMenus menus_;
    QuitConfirmation quit_;
    std::unique_ptr<GtkConfirmationDialog> question_;
    std::uint64_t questionsAsked_ = 0;
    // Read weakly by the work posted to the loop.
    Lifetime lifetime_;
    bool redrawPending_ = false;
    std::string loggedStatus_;
    std::vector<Subscription> redrawTriggers_;
    std::optional<ControlWindowActivation> activation_;
    const WebRemotePage remotePage_;
    // Made while the control page shows; goes before the window.
    std::unique_ptr<MacWebRemoteView> remoteView_;
    // Redraws the window when the page stops or comes back.
    Subscription remotePageStopped_;
};

}  // namespace tarvello

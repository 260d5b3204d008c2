// The control window: the header (output-display picker, show/hide button, status line), the mirroring
// warning, a divider and below them the pairing screen or the control page, which a placeholder line covers
// while the page is down. It draws the values it is given and reports the operator's actions; its close
// button never closes it, it asks to quit instead.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <optional>
#include <string>

#include "linux/gtk/GObjectHandles.h"
#include "linux/gtk/GtkDisplayPicker.h"
#include "linux/gtk/GtkPairingView.h"
#include "platform/ControlWindowContent.h"

namespace tarvello {

struct ControlWindowActions {
    std::function<void(const std::string& tag)> selectDisplay;
    std::function<void()> toggleOutput;
    // Empty when no display settings program is known: the warning then has no button.
    std::function<void()> openDisplaySettings;
    std::function<void()> requestQuit;
};

class GtkControlWindow {
  public:
    GtkControlWindow(GtkApplication* application, const ControlWindowFrame& frame,
                     ControlWindowActions actions);
    // Destroys the window.
    ~GtkControlWindow();
    GtkControlWindow(const GtkControlWindow&) = delete;
    GtkControlWindow& operator=(const GtkControlWindow&) = delete;

    GtkWindow* window() const { return window_.get(); }
    void show(const ControlWindowModel& model);
    void showPairing(const PairingViewModel& model);
    // Puts `page` (the control page's widget) where the control page goes; null leaves the place empty.
    // The window holds a reference of its own while the widget is shown.
    void setControlPage(GtkWidget* page);
    // Shows the window and gives it the focus.
    void present();

  private:
    GtkWidget* makeHeader(const ControlWindowFrame& frame);
    GtkWidget* makeMirroringWarning(const ControlWindowFrame& frame);
    static gboolean closeRequested(GtkWindow*, gpointer self);
    static void outputButtonClicked(GtkButton*, gpointer self);
    static void settingsButtonClicked(GtkButton*, gpointer self);

    ControlWindowActions actions_;
    WeakPointer<GtkWindow> window_;
    GtkDisplayPicker picker_;
    GtkPairingView pairing_;
    GtkWidget* header_ = nullptr;
    GtkWidget* outputButton_ = nullptr;
    GtkWidget* status_ = nullptr;
    GtkWidget* warning_ = nullptr;
    GtkWidget* pages_ = nullptr;
    // The control page under its placeholder, which covers it while shown.
    GtkWidget* controlOverlay_ = nullptr;
    GtkWidget* controlPage_ = nullptr;
    GtkWidget* placeholder_ = nullptr;
    GtkWidget* placeholderText_ = nullptr;
    std::optional<ControlWindowModel> shown_;
    SignalConnection closeRequest_;
    SignalConnection outputClick_;
    SignalConnection settingsClick_;
};

}  // namespace tarvello

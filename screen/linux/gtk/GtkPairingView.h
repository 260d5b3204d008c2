// The pairing screen: the logo, the title and either the pairing code (large, monospaced, selectable) with
// the link to the activation page and a hint, or a spinner while the code is on its way.
#pragma once

#include <gtk/gtk.h>

#include <string>

#include "linux/gtk/GObjectHandles.h"
#include "platform/ControlWindowContent.h"

namespace tarvello {

class GtkPairingView {
  public:
    GtkPairingView();
    GtkPairingView(const GtkPairingView&) = delete;
    GtkPairingView& operator=(const GtkPairingView&) = delete;

    GtkWidget* widget() const { return root_.get(); }
    void show(const PairingViewModel& model);
    // Whether the view is on screen: its spinner turns only then, since a turning spinner ticks its
    // window's frame clock even where nothing of it is seen.
    void setShown(bool shown);

  private:
    GObjectRef<GtkWidget> root_;
    GtkWidget* logo_;
    GtkWidget* title_;
    GtkWidget* code_;
    GtkWidget* link_;
    GtkWidget* hint_;
    GtkWidget* waiting_;
    GtkWidget* spinner_;
    GtkWidget* waitingLabel_;
    std::string shownLogo_;
    bool awaitingCode_ = false;
    bool shown_ = true;
};

}  // namespace tarvello

// A modal question over a window, with its buttons in the order given (the first is the default). GTK 4.8
// has no ready-made alert that answers asynchronously without deprecated dialogs, so this is a small window
// of its own: Escape or the window's close button dismiss it without an answer.
#pragma once

#include <gtk/gtk.h>

#include <cstddef>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "linux/gtk/GObjectHandles.h"
#include "platform/ControlWindowContent.h"

namespace tarvello {

class GtkConfirmationDialog {
  public:
    // Gets the index of the button chosen, or nothing when dismissed; called once, after the dialog is gone
    // from the screen. The dialog object may be destroyed from inside it.
    using Answer = std::function<void(std::optional<std::size_t> button)>;

    GtkConfirmationDialog(GtkWindow* parent, const ConfirmationContent& content, Answer answered);
    // Takes the dialog away without an answer.
    ~GtkConfirmationDialog();
    GtkConfirmationDialog(const GtkConfirmationDialog&) = delete;
    GtkConfirmationDialog& operator=(const GtkConfirmationDialog&) = delete;

    GtkWindow* window() const { return window_.get(); }

  private:
    struct ButtonChoice {
        GtkConfirmationDialog* dialog;
        std::size_t index;
    };
    static void buttonClicked(GtkButton*, gpointer choice);
    static gboolean closeRequested(GtkWindow*, gpointer self);
    void finish(std::optional<std::size_t> button);

    Answer answered_;
    WeakPointer<GtkWindow> window_;
    std::vector<ButtonChoice> choices_;
    std::vector<SignalConnection> connections_;
};

}  // namespace tarvello

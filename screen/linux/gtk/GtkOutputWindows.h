// The output window on GTK: full screen on the chosen monitor (undecorated, above other windows, on every
// workspace, out of the task bar, letting the pointer through) or an ordinary window in the monitor's work
// area. It is shown without taking the focus, and its close button only asks the shell to hide it.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <memory>

#include "base/MainLoop.h"
#include "linux/gtk/GdkDisplays.h"
#include "platform/OutputWindow.h"

namespace tarvello {

class GtkOutputWindows final : public OutputWindows {
  public:
    // Makes the window's content; the window owns it.
    using ContentFactory = std::function<GtkWidget*()>;

    // The windows belong to `application` (so its shortcuts work in them). Everything given must outlive the
    // windows made.
    GtkOutputWindows(GtkApplication* application, GdkDisplays& displays, MainLoop& loop,
                     ContentFactory content);

    std::unique_ptr<OutputWindow> make(const OutputWindowDescription& description,
                                       std::function<void()> onCloseRequest) override;

  private:
    GtkApplication* application_;
    GdkDisplays& displays_;
    MainLoop& loop_;
    ContentFactory content_;
};

}  // namespace tarvello

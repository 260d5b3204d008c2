// What the output window shows on the desktop: the presentation's scene (the output view's stage), drawn by
// the GTK scene widget and turned to the screen's orientation. One scene serves every output window made.
#pragma once

#include <gtk/gtk.h>

#include <filesystem>
#include <memory>

#include "base/Guard.h"
#include "base/MainLoop.h"
#include "base/Published.h"
#include "engine/AppState.h"
#include "linux/PangoTextMeasurer.h"
#include "model/ConnectionStatus.h"
#include "platform/ImageSource.h"
#include "presentation/ViewEnvironment.h"
#include "presentation/scene/FolderResources.h"
#include "presentation/scene/Scene.h"
#include "shell/MacOutputView.h"

namespace tarvello {

// The folder of the views' colours and pictures: installed beside the program's prefix, or the source tree's
// for a program run from its build folder.
std::filesystem::path programResourceFolder();

class DesktopOutputContent {
  public:
    // Everything given must outlive this, and this must outlive every widget it made.
    DesktopOutputContent(MainLoop& loop, AppState& state, const Published<ConnectionStatus>& connection,
                         const std::filesystem::path& resourceFolder);
    DesktopOutputContent(const DesktopOutputContent&) = delete;
    DesktopOutputContent& operator=(const DesktopOutputContent&) = delete;

    // A new output view (a floating reference) that follows the screen's orientation while it lives.
    GtkWidget* makeWidget();

  private:
    MainLoop& loop_;
    PangoTextMeasurer text_;
    std::unique_ptr<ImageSource> images_;
    FolderResources resources_;
    Scene scene_;
    ViewEnvironment env_;
    MacOutputView view_;
    bool videoFrameDrawn_ = false;
    // Read weakly by the widgets it made.
    Lifetime lifetime_;
};

}  // namespace tarvello

// The resources built into the program (style sheet, pairing logos, the application icon) and how the
// desktop finds them: under one resource path, the icon also in the icon theme.
#pragma once

#include <gtk/gtk.h>

#include <string>
#include <string_view>

namespace tarvello {

// Registers the resources (once per process), adds the icon to the display's icon theme and the style sheet
// to the display, and makes `iconName` every window's icon. The style sheet is taken off the display again
// when this goes.
class DesktopResources {
  public:
    DesktopResources(GdkDisplay* display, std::string_view iconName);
    ~DesktopResources();
    DesktopResources(const DesktopResources&) = delete;
    DesktopResources& operator=(const DesktopResources&) = delete;

  private:
    GdkDisplay* display_;
    GtkCssProvider* style_;
};

// The resource path of a named image, e.g. "activationLogo".
std::string imageResource(std::string_view name);

}  // namespace tarvello

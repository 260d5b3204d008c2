// The desktop's light or dark colour scheme as GTK 4.8 knows it: the preference for a dark variant of the
// theme, or a theme that is itself dark by name. Followed while the program runs.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <string_view>

#include "base/Signal.h"
#include "linux/gtk/GObjectHandles.h"
#include "platform/ControlWindowContent.h"

namespace tarvello {

// Dark when the dark variant is preferred, or when the theme's name ends in "-dark" or ":dark" (any case).
ColorScheme colorSchemeOf(bool prefersDarkVariant, std::string_view themeName);

class GtkColorSchemeWatcher {
  public:
    explicit GtkColorSchemeWatcher(GtkSettings* settings);

    ColorScheme current() const;
    // Runs `handler` after each change of the scheme.
    [[nodiscard]] Subscription onChange(std::function<void()> handler) const {
        return changed_.subscribe(std::move(handler));
    }

  private:
    static void settingChanged(GObject*, GParamSpec*, gpointer self);

    GObjectRef<GtkSettings> settings_;
    ColorScheme last_;
    Signal<> changed_;
    SignalConnection preference_;
    SignalConnection theme_;
};

}  // namespace tarvello

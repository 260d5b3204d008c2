/*
 * Reduces two GTK settings, the preference for a dark variant and the theme's name, to light or
 * dark. A change of either setting leads to the same handler, which reads both again and emits
 * only if the result differs from the last one.
 */
#include "linux/gtk/GtkColorScheme.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace tarvello {

ColorScheme colorSchemeOf(bool prefersDarkVariant, std::string_view themeName) {
    if (prefersDarkVariant)
        return ColorScheme::dark;
    std::string lower(themeName);
    // tolower is undefined for negative char values, hence the unsigned char. "Adwaita-Dark"
    // becomes "adwaita-dark" and counts as dark; a name with "dark" elsewhere does not.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const bool darkTheme = lower.ends_with("-dark") || lower.ends_with(":dark");
    return darkTheme ? ColorScheme::dark : ColorScheme::light;
}

GtkColorSchemeWatcher::GtkColorSchemeWatcher(GtkSettings* settings)
    : settings_(GObjectRef<GtkSettings>::share(settings)), last_(ColorScheme::light) {
    last_ = current();
    preference_ = connectSignal(settings, "notify::gtk-application-prefer-dark-theme", &settingChanged, this);
    theme_ = connectSignal(settings, "notify::gtk-theme-name", &settingChanged, this);
}

ColorScheme GtkColorSchemeWatcher::current() const {
    gboolean prefersDark = FALSE;
    gchar* theme = nullptr;
    // g_object_get hands out a copy of the name, which must be freed; it may also be null, which
    // is read as an empty name.
    g_object_get(settings_.get(), "gtk-application-prefer-dark-theme", &prefersDark, "gtk-theme-name", &theme,
                 nullptr);
    const ColorScheme scheme = colorSchemeOf(prefersDark, theme ? theme : "");
    g_free(theme);
    return scheme;
}

void GtkColorSchemeWatcher::settingChanged(GObject*, GParamSpec*, gpointer self) {
    auto* watcher = static_cast<GtkColorSchemeWatcher*>(self);
    const ColorScheme now = watcher->current();
    if (now == watcher->last_)
        return;
    // Stored before emitting, so a handler that changes the settings again is compared with the
    // new scheme.
    watcher->last_ = now;
    watcher->changed_.emit();
}

}  // namespace tarvello

/*
 * Makes the built-in resources available to one display: registers them, then points the icon
 * theme and a style provider at their paths. Registration has to come first, since the style sheet
 * is loaded from it. The destructor undoes only the style provider.
 */
#include "linux/gtk/GtkResources.h"

// Generated from resources/tarvello.gresource.xml.
void tarvello_resources_register_resource();

namespace tarvello {

namespace {

constexpr std::string_view resourceBase = "/app/tarvello/screen";

bool registered() {
    const std::string styleSheet = std::string(resourceBase) + "/style.css";
    return g_resources_get_info(styleSheet.c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr, nullptr, nullptr);
}

}  // namespace

DesktopResources::DesktopResources(GdkDisplay* display, std::string_view iconName)
    : display_(display), style_(gtk_css_provider_new()) {
    if (!registered())
        tarvello_resources_register_resource();

    GtkIconTheme* theme = gtk_icon_theme_get_for_display(display_);
    const std::string icons = std::string(resourceBase) + "/icons";
    // An icon the theme already has, such as an installed one, is kept, and the built-in path is
    // not added.
    if (!gtk_icon_theme_has_icon(theme, std::string(iconName).c_str()))
        gtk_icon_theme_add_resource_path(theme, icons.c_str());

    gtk_css_provider_load_from_resource(style_, (std::string(resourceBase) + "/style.css").c_str());
    gtk_style_context_add_provider_for_display(display_, GTK_STYLE_PROVIDER(style_),
                                               GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    gtk_window_set_default_icon_name(std::string(iconName).c_str());
}

DesktopResources::~DesktopResources() {
    gtk_style_context_remove_provider_for_display(display_, GTK_STYLE_PROVIDER(style_));
    g_object_unref(style_);
}

// "activationLogo" gives "/app/tarvello/screen/images/activationLogo.svg".
std::string imageResource(std::string_view name) {
    return std::string(resourceBase) + "/images/" + std::string(name) + ".svg";
}

}  // namespace tarvello

/*
 * Registers four commands as actions of the application and builds the menu bar whose items and
 * shortcuts refer to them by name. The constructor sets up all that stays fixed; show fills the
 * two sections whose labels vary and sets which commands are enabled. An activated action, from a
 * menu or a shortcut, reaches its std::function in actions_ through one shared callback. Until the
 * first show, the About and output sections are empty and the update and output commands are
 * disabled. The destructor takes the menu bar, shortcuts and actions off the application again.
 */
#include "linux/gtk/GtkAppMenus.h"

namespace tarvello {

namespace {

constexpr const char* aboutAction = "about";
constexpr const char* checkForUpdatesAction = "check-for-updates";
constexpr const char* quitAction = "quit";
constexpr const char* toggleOutputAction = "toggle-output";

// An action is added to the application under its bare name, but menu items and shortcuts address
// it with the group prefix: "quit" is added, "app.quit" is referred to.
std::string detailed(const char* action) {
    return std::string("app.") + action;
}

}  // namespace

GtkAppMenus::GtkAppMenus(GtkApplication* application, const AppMenuTexts& texts, AppMenuActions actions)
    : application_(application),
      actions_(std::move(actions)),
      menuBar_(GObjectRef<GMenu>::adopt(g_menu_new())),
      aboutSection_(GObjectRef<GMenu>::adopt(g_menu_new())),
      outputSection_(GObjectRef<GMenu>::adopt(g_menu_new())) {
    addAction(aboutAction, &AppMenuActions::about);
    checkForUpdates_ = addAction(checkForUpdatesAction, &AppMenuActions::checkForUpdates);
    addAction(quitAction, &AppMenuActions::quit);
    toggleOutput_ = addAction(toggleOutputAction, &AppMenuActions::toggleOutput);
    g_simple_action_set_enabled(checkForUpdates_, FALSE);
    g_simple_action_set_enabled(toggleOutput_, FALSE);

    GMenu* applicationMenu = g_menu_new();
    // The section is still empty here. The menu holds the same model that show changes later, so
    // the new label appears without rebuilding the menu.
    g_menu_append_section(applicationMenu, nullptr, G_MENU_MODEL(aboutSection_.get()));
    GMenu* updates = g_menu_new();
    g_menu_append(updates, texts.checkForUpdates.c_str(), detailed(checkForUpdatesAction).c_str());
    g_menu_append_section(applicationMenu, nullptr, G_MENU_MODEL(updates));
    // The parent menu took its own reference when the section was appended; this gives up the one
    // from g_menu_new. The other local menus are handled alike.
    g_object_unref(updates);
    GMenu* quitting = g_menu_new();
    g_menu_append(quitting, texts.quit.c_str(), detailed(quitAction).c_str());
    g_menu_append_section(applicationMenu, nullptr, G_MENU_MODEL(quitting));
    g_object_unref(quitting);
    g_menu_append_submenu(menuBar_.get(), texts.applicationMenu.c_str(), G_MENU_MODEL(applicationMenu));
    g_object_unref(applicationMenu);

    GMenu* outputMenu = g_menu_new();
    g_menu_append_section(outputMenu, nullptr, G_MENU_MODEL(outputSection_.get()));
    g_menu_append_submenu(menuBar_.get(), texts.outputMenu.c_str(), G_MENU_MODEL(outputMenu));
    g_object_unref(outputMenu);
    gtk_application_set_menubar(application_, G_MENU_MODEL(menuBar_.get()));

    // GTK reads the shortcuts up to the closing null; an array with nothing but the null, as in
    // the destructor, removes them.
    const char* toggleShortcuts[] = {toggleOutputShortcut, nullptr};
    gtk_application_set_accels_for_action(application_, detailed(toggleOutputAction).c_str(),
                                          toggleShortcuts);
    const char* quitShortcuts[] = {quitShortcut, nullptr};
    gtk_application_set_accels_for_action(application_, detailed(quitAction).c_str(), quitShortcuts);
}

GtkAppMenus::~GtkAppMenus() {
    // From here on no activation can reach actions_, while the actions themselves are still
    // registered.
    connections_.clear();
    // The menus are emptied first: a window keeps showing the menu bar it was given, and GTK's menu items
    // release a shortcut of theirs twice when their command's shortcut is taken away while they show it.
    g_menu_remove_all(menuBar_.get());
    gtk_application_set_menubar(application_, nullptr);
    const char* none[] = {nullptr};
    for (const char* name : {aboutAction, checkForUpdatesAction, quitAction, toggleOutputAction}) {
        gtk_application_set_accels_for_action(application_, detailed(name).c_str(), none);
        g_action_map_remove_action(G_ACTION_MAP(application_), name);
    }
}

// The member pointer picks one field of actions_, and that field's address becomes the signal's
// data. actions_ must therefore stay where it is while the connections last. The returned pointer
// is borrowed and valid as long as the action stays registered.
GSimpleAction* GtkAppMenus::addAction(const char* name, std::function<void()> AppMenuActions::*action) {
    GSimpleAction* simple = g_simple_action_new(name, nullptr);
    g_action_map_add_action(G_ACTION_MAP(application_), G_ACTION(simple));
    connections_.push_back(connectSignal(simple, "activate", &activated, &(actions_.*action)));
    g_object_unref(simple);  // the application keeps it
    return simple;
}

void GtkAppMenus::activated(GSimpleAction*, GVariant*, gpointer command) {
    auto& run = *static_cast<std::function<void()>*>(command);
    // A command given without a function does nothing when activated.
    if (run)
        run();
}

// An item in a GMenu cannot be relabelled in place, so it is removed and appended anew. The
// section holds at most one item; on the first call there is none to remove.
void GtkAppMenus::replaceItem(GMenu* section, const std::string& label, const char* action) {
    if (g_menu_model_get_n_items(G_MENU_MODEL(section)) > 0)
        g_menu_remove(section, 0);
    g_menu_append(section, label.c_str(), detailed(action).c_str());
}

void GtkAppMenus::show(const ControlWindowMenus& menus) {
    // Only a changed title replaces its item; on the first call shown_ is empty and both are
    // filled in. The enabled states are set on each call.
    if (!shown_ || shown_->aboutTitle != menus.aboutTitle)
        replaceItem(aboutSection_.get(), menus.aboutTitle, aboutAction);
    if (!shown_ || shown_->outputItemTitle != menus.outputItemTitle)
        replaceItem(outputSection_.get(), menus.outputItemTitle, toggleOutputAction);
    g_simple_action_set_enabled(toggleOutput_, menus.outputItemEnabled);
    g_simple_action_set_enabled(checkForUpdates_, menus.checkForUpdatesEnabled);
    shown_ = menus;
}

void showAboutPanel(GtkWindow* parent, const std::string& programName, const std::string& iconName,
                    const std::optional<std::string>& version) {
    // GTK keeps one About window per parent and shows it again on the next call.
    if (version) {
        // The properties are name and value pairs up to the closing null, so without a version the
        // whole pair is left out.
        gtk_show_about_dialog(parent, "program-name", programName.c_str(), "logo-icon-name", iconName.c_str(),
                              "version", version->c_str(), "modal", TRUE, "hide-on-close", TRUE, nullptr);
    } else {
        gtk_show_about_dialog(parent, "program-name", programName.c_str(), "logo-icon-name", iconName.c_str(),
                              "modal", TRUE, "hide-on-close", TRUE, nullptr);
    }
}

}  // namespace tarvello

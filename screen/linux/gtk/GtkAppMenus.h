// The application's menus and their commands: the application menu (About, Check for Updates…, Quit with
// Ctrl+Q) and the "Output" menu with Show Output / Hide Output on Ctrl+Shift+O. The commands are actions of
// the application, so their shortcuts work in each of its windows; their labels and enabled states follow
// the values given.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "linux/gtk/GObjectHandles.h"
#include "platform/ControlWindowContent.h"

namespace tarvello {

struct AppMenuTexts {
    std::string applicationMenu;
    std::string checkForUpdates;
    std::string quit;
    std::string outputMenu;
};

struct AppMenuActions {
    std::function<void()> about;
    std::function<void()> checkForUpdates;
    std::function<void()> quit;
    std::function<void()> toggleOutput;
};

class GtkAppMenus {
  public:
    static constexpr const char* toggleOutputShortcut = "<Control><Shift>o";
    static constexpr const char* quitShortcut = "<Control>q";

    GtkAppMenus(GtkApplication* application, const AppMenuTexts& texts, AppMenuActions actions);
    // Takes the commands off the application.
    ~GtkAppMenus();
    GtkAppMenus(const GtkAppMenus&) = delete;
    GtkAppMenus& operator=(const GtkAppMenus&) = delete;

    void show(const ControlWindowMenus& menus);

  private:
    GSimpleAction* addAction(const char* name, std::function<void()> AppMenuActions::*action);
    static void activated(GSimpleAction*, GVariant*, gpointer data);
    static void replaceItem(GMenu* section, const std::string& label, const char* action);

    GtkApplication* application_;
    AppMenuActions actions_;
    GObjectRef<GMenu> menuBar_;
    GObjectRef<GMenu> aboutSection_;
    GObjectRef<GMenu> outputSection_;
    GSimpleAction* checkForUpdates_;
    GSimpleAction* toggleOutput_;
    std::vector<SignalConnection> connections_;
    std::optional<ControlWindowMenus> shown_;
};

// The platform's About window over `parent` with the program's name, its icon and, when given, its version
// line.
void showAboutPanel(GtkWindow* parent, const std::string& programName, const std::string& iconName,
                    const std::optional<std::string>& version);

}  // namespace tarvello

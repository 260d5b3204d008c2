/*
 * Picks a settings command for the running session from a fixed table and starts it on request.
 * The default constructor resolves the desktop names and the search path into command_ once;
 * launch() only uses that result, so a program installed later goes unnoticed by an existing
 * object.
 */
#include "linux/DisplaySettingsLauncher.h"

#include <glib.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "base/Log.h"

namespace tarvello {

namespace {

struct KnownSettings {
    std::string_view desktop;  // as XDG_CURRENT_DESKTOP names it, compared without case
    std::vector<std::string> command;
};

// For each desktop, its programs in order of preference (newest first).
const std::vector<KnownSettings>& knownSettings() {
    static const std::vector<KnownSettings> known = {
        {"GNOME", {"gnome-control-center", "display"}},
        {"Unity", {"gnome-control-center", "display"}},
        {"Budgie", {"budgie-control-center", "display"}},
        {"KDE", {"kcmshell6", "kcm_kscreen"}},
        {"KDE", {"kcmshell5", "kcm_kscreen"}},
        {"KDE", {"systemsettings", "kcm_kscreen"}},
        {"XFCE", {"xfce4-display-settings"}},
        {"X-Cinnamon", {"cinnamon-settings", "display"}},
        {"MATE", {"mate-display-properties"}},
        {"LXQt", {"lxqt-config-monitor"}},
    };
    return known;
}

bool sameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // std::tolower is undefined for negative values, which a plain char may hold.
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

}  // namespace

std::optional<std::vector<std::string>> displaySettingsCommand(
    std::string_view currentDesktops, const std::function<bool(const std::string&)>& isInstalled) {
    while (!currentDesktops.empty()) {
        const auto colon = currentDesktops.find(':');
        const auto desktop = currentDesktops.substr(0, colon);
        // At npos, colon + 1 would wrap to 0 and give the same text again, so the last name has to
        // empty the view for the loop to end.
        currentDesktops =
            colon == std::string_view::npos ? std::string_view() : currentDesktops.substr(colon + 1);
        // The session's order outranks the table's: for "ubuntu:GNOME", "ubuntu" matches no row,
        // then "GNOME" gives gnome-control-center if installed. Rows sharing a desktop are
        // fallbacks, so KDE without kcmshell6 goes on to kcmshell5.
        for (const auto& known : knownSettings()) {
            if (sameName(known.desktop, desktop) && isInstalled(known.command.front()))
                return known.command;
        }
    }
    return std::nullopt;
}

DisplaySettingsLauncher::DisplaySettingsLauncher() {
    const char* desktops = std::getenv("XDG_CURRENT_DESKTOP");
    command_ = displaySettingsCommand(desktops ? desktops : "", [](const std::string& program) {
        gchar* path = g_find_program_in_path(program.c_str());
        const bool found = path != nullptr;
        g_free(path);
        return found;
    });
}

bool DisplaySettingsLauncher::launch() const {
    if (!command_)
        return false;
    // The pointers borrow from command_, which outlives the call; the array must end in a null
    // pointer.
    std::vector<gchar*> argv;
    for (const auto& argument : *command_)
        argv.push_back(const_cast<gchar*>(argument.c_str()));
    argv.push_back(nullptr);
    GError* error = nullptr;
    const bool started =
        g_spawn_async(nullptr, argv.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr, &error);
    if (!started) {
        consoleLine("Display settings could not be opened: " + quoted(error ? error->message : ""));
        g_clear_error(&error);
    }
    return started;
}

}  // namespace tarvello

// Which display settings program the mirroring warning's button starts, for the desktop that runs.
#include <gtest/gtest.h>

#include <set>

#include "linux/DisplaySettingsLauncher.h"

namespace tarvello {
namespace {

using Command = std::optional<std::vector<std::string>>;

// The installed programs come from each row's set, through a predicate, so the expected command
// does not depend on what the machine running the test has installed.
TEST(DisplaySettingsLauncher, CommandFollowsTheDesktopAndWhatIsInstalled) {
    struct Case {
        const char* desktops;
        std::set<std::string> installed;
        Command command;
    };
    // Desktop names are colon-separated and tried without regard to case: "Unknown:GNOME" passes
    // over the unknown name and still yields the GNOME command. With both KDE programs present
    // kcmshell5 wins, and systemsettings is the fallback. An empty list, or a lone ":", names no
    // desktop and gives nullopt even though a program is installed.
    const std::vector<Case> cases = {
        {"GNOME", {"gnome-control-center"}, std::vector<std::string>{"gnome-control-center", "display"}},
        {"ubuntu:GNOME",
         {"gnome-control-center"},
         std::vector<std::string>{"gnome-control-center", "display"}},
        {"gnome", {"gnome-control-center"}, std::vector<std::string>{"gnome-control-center", "display"}},
        {"GNOME", {}, std::nullopt},
        {"KDE", {"kcmshell5", "systemsettings"}, std::vector<std::string>{"kcmshell5", "kcm_kscreen"}},
        {"KDE", {"systemsettings"}, std::vector<std::string>{"systemsettings", "kcm_kscreen"}},
        {"XFCE", {"xfce4-display-settings"}, std::vector<std::string>{"xfce4-display-settings"}},
        // A program of another desktop is not started.
        {"XFCE", {"gnome-control-center"}, std::nullopt},
        {"Unknown:GNOME",
         {"gnome-control-center"},
         std::vector<std::string>{"gnome-control-center", "display"}},
        {"", {"gnome-control-center"}, std::nullopt},
        {":", {"gnome-control-center"}, std::nullopt},
    };
    for (const auto& c : cases) {
        auto installed = [&](const std::string& program) { return c.installed.contains(program); };
        // The desktop string is printed on failure because all rows share this one line.
        EXPECT_EQ(displaySettingsCommand(c.desktops, installed), c.command) << '"' << c.desktops << '"';
    }
}

TEST(DisplaySettingsLauncher, WithoutACommandItIsUnavailableAndStartsNothing) {
    const DisplaySettingsLauncher none(std::nullopt);
    EXPECT_FALSE(none.isAvailable());
    EXPECT_FALSE(none.launch());
    // Availability only means that a command was given. Whether the program exists shows when
    // launch tries to start it, so this launcher is available and yet its launch returns false.
    const DisplaySettingsLauncher missing(std::vector<std::string>{"/nonexistent/tarvello-display-settings"});
    EXPECT_TRUE(missing.isAvailable());
    EXPECT_FALSE(missing.launch()) << "a program that cannot start is reported";
}

}  // namespace
}  // namespace tarvello

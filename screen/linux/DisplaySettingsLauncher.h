// Opens the desktop's own display settings, when the running desktop is one whose settings program is known
// and that program is installed. The program is started with a fixed argument list, never through a shell.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvello {

// The command for the desktops named in `currentDesktops` (XDG_CURRENT_DESKTOP: names separated by ':'),
// trying them in order; `isInstalled` tells whether a program is on the search path. Nothing when none of
// them is known or has its program installed.
std::optional<std::vector<std::string>> displaySettingsCommand(
    std::string_view currentDesktops, const std::function<bool(const std::string&)>& isInstalled);

class DisplaySettingsLauncher {
  public:
    // Looks up the command of this session's desktop once.
    DisplaySettingsLauncher();
    explicit DisplaySettingsLauncher(std::optional<std::vector<std::string>> command)
        : command_(std::move(command)) {}

    bool isAvailable() const { return command_.has_value(); }
    // Starts the program, detached; false when it could not be started (or none is known).
    bool launch() const;

  private:
    std::optional<std::vector<std::string>> command_;
};

}  // namespace tarvello

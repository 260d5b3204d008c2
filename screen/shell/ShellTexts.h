// The texts and names that the desktop shell shows or looks up, held in one place. They are the product's
// own wording (including where it speaks of "this Mac"), used exactly as written here.
#pragma once

#include <array>
#include <string_view>

namespace tarvello::shell_texts {

// Windows.
inline constexpr std::string_view applicationTitle = "Tarvello Screen";
inline constexpr std::string_view controlWindowId = "control";
inline constexpr int controlWindowWidth = 1280;
inline constexpr int controlWindowHeight = 800;
inline constexpr int controlWindowMinimumWidth = 1000;
inline constexpr int controlWindowMinimumHeight = 650;
inline constexpr std::string_view outputWindowTitleSuffix = " Output";
inline constexpr int outputWindowWidth = 960;
inline constexpr int outputWindowHeight = 540;

// Menus.
inline constexpr std::string_view aboutItemPrefix = "About ";
inline constexpr std::string_view checkForUpdatesItem = "Check for Updates…";
inline constexpr std::string_view outputMenu = "Output";
inline constexpr std::string_view showOutput = "Show Output";
inline constexpr std::string_view hideOutput = "Hide Output";

// Quit confirmation.
inline constexpr std::string_view quitQuestion = "Stop presentation and quit?";
inline constexpr std::string_view quitButton = "Quit";
inline constexpr std::string_view cancelButton = "Cancel";
inline constexpr std::array<std::string_view, 2> quitButtons = {quitButton, cancelButton};

// Header of the control window.
inline constexpr std::string_view outputDisplayPickerLabel = "Output display";
inline constexpr std::string_view chooseDisplayRow = "Choose a display";
inline constexpr std::string_view disconnectedDisplayRow = "Selected display (disconnected)";
inline constexpr std::string_view mirroringWarning = "Mirroring is on — the audience can see these controls";
inline constexpr std::string_view mirroringWarningSymbol = "exclamationmark.triangle";
inline constexpr std::string_view openDisplaySettingsButton = "Open Displays Settings";
inline constexpr std::string_view displaySettingsAddress =
    "x-apple.systempreferences:com.apple.Displays-Settings.extension";

// Status line of the output.
inline constexpr std::string_view statusDisconnected =
    "Output display disconnected — playback paused. Reconnect and choose Show Output.";
inline constexpr std::string_view statusChooseDisplay = "Choose an output display";
inline constexpr std::string_view statusSeparator = " · ";
inline constexpr std::string_view statusShowing = "Showing";
inline constexpr std::string_view statusHidden = "Hidden";
inline constexpr std::string_view statusSleepPreventionFailed =
    " · Showing — automatic sleep prevention failed. Keep this Mac awake.";

// The reason given with the keep-awake request.
inline constexpr std::string_view sleepAssertionReason = "Playlist presentation";

// In place of the control page while it is loaded again.
inline constexpr std::string_view controlPageStopped = "The control page stopped; reloading…";

// Pairing screen.
inline constexpr std::string_view pairingLogoDark = "activationLogo";
inline constexpr std::string_view pairingLogoLight = "activationLogoDarkText";
inline constexpr std::string_view pairingTitle = "Activate this Mac";
inline constexpr std::string_view pairingLinkPrefix = "Open ";
inline constexpr std::string_view pairingLinkHostFallback = "activation";
inline constexpr std::string_view pairingHint = "Enter this code to connect your Mac to your account.";
inline constexpr std::string_view pairingWaiting = "Getting activation code…";

// Information table key of the prerelease name.
inline constexpr std::string_view prereleaseKey = "TarvelloPrerelease";
inline constexpr std::string_view shortVersionKey = "CFBundleShortVersionString";
inline constexpr std::string_view buildNumberKey = "CFBundleVersion";

// The About panel's version line begins so.
inline constexpr std::string_view aboutVersionPrefix = "Version ";

}  // namespace tarvello::shell_texts

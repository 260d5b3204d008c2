// What the control window, its menus and its dialogs show, as plain values: the shell computes them from
// its controllers and the application state, the desktop's windows only draw them and report the
// operator's actions back.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tarvello {

struct DisplayPickerRow {
    std::string title;
    std::string tag;  // given to `selectDisplay` when chosen; empty: no display
    bool enabled = true;
    bool operator==(const DisplayPickerRow&) const = default;
};

enum class ControlWindowPage { pairing, control };

struct ControlWindowModel {
    bool headerEnabled = false;
    std::vector<DisplayPickerRow> pickerRows;
    std::string pickerValue;  // the tag of the chosen row
    std::string outputButtonTitle;
    bool outputButtonEnabled = false;
    std::string statusText;
    bool showsMirroringWarning = false;
    ControlWindowPage page = ControlWindowPage::pairing;
    // Shown in place of the control page while not empty.
    std::string controlPagePlaceholder;
    bool operator==(const ControlWindowModel&) const = default;
};

struct ControlWindowMenus {
    std::string aboutTitle;
    std::string outputItemTitle;
    bool outputItemEnabled = false;
    bool checkForUpdatesEnabled = false;
    bool operator==(const ControlWindowMenus&) const = default;
};

// The control window's fixed texts and sizes.
struct ControlWindowFrame {
    std::string title;
    std::string iconName;
    int width = 0;
    int height = 0;
    int minimumContentWidth = 0;
    int minimumContentHeight = 0;
    std::string pickerLabel;
    std::string mirroringWarning;
    std::string openDisplaySettings;
};

// A modal question with its buttons, the default one first.
struct ConfirmationContent {
    std::string message;
    std::vector<std::string> buttons;
};

enum class ColorScheme { light, dark };

struct PairingCodeView {
    std::string code;  // exactly as received
    std::string linkTitle;
    std::string linkAddress;
    std::string hint;
    bool operator==(const PairingCodeView&) const = default;
};

struct PairingViewModel {
    std::string logoImage;
    std::string title;
    std::optional<PairingCodeView> code;
    // The label of the indeterminate progress indicator; shown when there is no code.
    std::optional<std::string> waitingLabel;
    bool operator==(const PairingViewModel&) const = default;
};

}  // namespace tarvello

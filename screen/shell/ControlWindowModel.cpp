/*
 * Turns the live state of the controllers into plain values for the control window to draw. Each
 * call builds a new model and keeps nothing, so the caller must ask again after a change. The
 * window's button and its menu command share one title helper, which keeps their wording the same,
 * but their enabled rules differ.
 */
#include "shell/ControlWindowModel.h"

#include <algorithm>

#include "shell/ShellTexts.h"

namespace tarvello {

namespace {

// The first row has an empty id and stands for no choice. With "B" chosen and displays "A" and "C"
// connected, the rows carry the ids "", "B", "A" and "C", and only "B" cannot be picked.
std::vector<DisplayPickerRow> pickerRows(const MacOutputController& output) {
    std::vector<DisplayPickerRow> rows;
    rows.push_back({std::string(shell_texts::chooseDisplayRow), "", true});
    const auto& chosen = output.selection->selectedID;
    const auto& displays = output.displays.get();
    const bool chosenListed =
        chosen && std::any_of(displays.begin(), displays.end(),
                              [&](const auto& display) { return display.id == *chosen; });
    // Keeps a missing choice visible (and the picker's value valid) without letting it be chosen again.
    if (chosen && !chosenListed)
        rows.push_back({std::string(shell_texts::disconnectedDisplayRow), *chosen, false});
    for (const auto& display : displays)
        rows.push_back({display.name, display.id, true});
    return rows;
}

std::string outputCommandTitle(const MacOutputController& output) {
    return std::string(output.selection->isShowing ? shell_texts::hideOutput : shell_texts::showOutput);
}

}  // namespace

// Both conditions are needed: a screen marked activated that still has a pairing code counts as
// not activated, and so gets the pairing page.
bool countsAsActivated(const AppState& state) {
    return state.activated.get() && !state.screen->activationCode.has_value();
}

ControlWindowModel controlWindowModel(const MacOutputController& output, const AppState& state,
                                      bool controlPageStopped) {
    const bool activated = countsAsActivated(state);
    const auto chosen = output.selectedDisplay();
    ControlWindowModel model;
    model.headerEnabled = activated;
    model.pickerRows = pickerRows(output);
    // The empty string matches the id of the first row, so the picker has a valid value even when
    // nothing is chosen.
    model.pickerValue = output.selection->selectedID.value_or("");
    model.outputButtonTitle = outputCommandTitle(output);
    // The state can be one loop turn ahead of the controller, since ControlWindowActivation
    // reports changes later; asking both keeps the button off until they agree.
    model.outputButtonEnabled = activated && output.activated() && chosen.has_value();
    model.statusText = output.statusText();
    // The test for a display comes first because it guards the access to mirrored; without a
    // selected display there is no warning.
    model.showsMirroringWarning = chosen && chosen->mirrored;
    model.page = activated ? ControlWindowPage::control : ControlWindowPage::pairing;
    // The placeholder belongs to the control page, so it stays unset while the pairing page is up.
    if (activated && controlPageStopped)
        model.controlPagePlaceholder = std::string(shell_texts::controlPageStopped);
    return model;
}

ControlWindowMenus controlWindowMenus(const MacOutputController& output, const MacUpdateController& updates) {
    ControlWindowMenus menus;
    menus.aboutTitle = std::string(shell_texts::aboutItemPrefix) + std::string(shell_texts::applicationTitle);
    menus.outputItemTitle = outputCommandTitle(output);
    // Application state is not passed in here, so the command relies on the controller's own
    // activated flag and a selected display.
    menus.outputItemEnabled = output.activated() && output.selectedDisplay().has_value();
    menus.checkForUpdatesEnabled = updates.canCheckForUpdates.get();
    return menus;
}

ControlWindowFrame controlWindowFrame(std::string iconName) {
    namespace texts = shell_texts;
    ControlWindowFrame frame;
    frame.title = std::string(texts::applicationTitle);
    frame.iconName = std::move(iconName);
    frame.width = texts::controlWindowWidth;
    frame.height = texts::controlWindowHeight;
    frame.minimumContentWidth = texts::controlWindowMinimumWidth;
    frame.minimumContentHeight = texts::controlWindowMinimumHeight;
    frame.pickerLabel = std::string(texts::outputDisplayPickerLabel);
    frame.mirroringWarning = std::string(texts::mirroringWarning);
    frame.openDisplaySettings = std::string(texts::openDisplaySettingsButton);
    return frame;
}

}  // namespace tarvello

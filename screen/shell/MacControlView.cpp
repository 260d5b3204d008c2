/*
 * Works out what the control window and the menus show from the output, update and application
 * state at the moment of the call. The view holds only references, so content reflects later
 * changes without a new view, but the caller has to call it again to see them. Activation decides
 * the page and is one condition for the output button.
 */
#include "shell/MacControlView.h"

#include <algorithm>

#include "engine/AppState.h"
#include "shell/ShellTexts.h"

namespace tarvello {

namespace {

// Display ids are compared to see whether the choice is still connected. With "A" chosen and "A"
// and "B" connected, no extra row is added and the ids are "", "A" and "B"; once "A" is unplugged,
// its unselectable row comes before "B".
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

// ControlWindowActivation reports this same answer to the output controller, so a change to the
// rule affects the controller as well as the window.
bool MacControlView::isActivated(const AppState& state) {
    return state.activated.get() && !state.screen->activationCode.has_value();
}

ControlWindowModel MacControlView::content(bool controlPageStopped) const {
    const bool activated = isActivated(state_);
    const auto chosen = output_.selectedDisplay();
    ControlWindowModel model;
    model.headerEnabled = activated;
    model.pickerRows = pickerRows(output_);
    // With no choice the value falls back to the empty id of the first row, so it still names a
    // row that exists.
    model.pickerValue = output_.selection->selectedID.value_or("");
    model.outputButtonTitle = outputCommandTitle(output_);
    // All three must hold: the state's current answer, the flag the controller has been given,
    // which can lag by a loop turn, and a display that the controller resolves from the choice.
    model.outputButtonEnabled = activated && output_.activated() && chosen.has_value();
    model.statusText = output_.statusText();
    // Does not depend on activation, so the warning can also appear above the pairing page.
    model.showsMirroringWarning = chosen && chosen->mirrored;
    model.page = activated ? ControlWindowPage::control : ControlWindowPage::pairing;
    if (activated && controlPageStopped)
        model.controlPagePlaceholder = std::string(shell_texts::controlPageStopped);
    return model;
}

ControlWindowMenus controlWindowMenus(const MacOutputController& output, const MacUpdateController& updates) {
    ControlWindowMenus menus;
    menus.aboutTitle = std::string(shell_texts::aboutItemPrefix) + std::string(shell_texts::applicationTitle);
    menus.outputItemTitle = outputCommandTitle(output);
    // Unlike the window's button, this does not look at the application state, only at the
    // controller's flag and selected display.
    menus.outputItemEnabled = output.activated() && output.selectedDisplay().has_value();
    menus.checkForUpdatesEnabled = updates.canCheckForUpdates.get();
    return menus;
}

// Static because nothing here depends on the controller or the state, so the frame can be had
// before a view exists.
ControlWindowFrame MacControlView::frame(std::string iconName) {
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

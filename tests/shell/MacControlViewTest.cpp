/*
 * Checks the control window on top of a ShellHarness, which launches an output controller with
 * given displays and a stored choice. Table tests set up controller and app state, then read the
 * models from MacControlView and controlWindowMenus, which draw on the two sources differently.
 * The last two tests add ControlWindowActivation, which carries the screen's activation from the
 * app state to the controller: once when constructed, later on a turn of the loop. Without that
 * object the tests must tell the controller themselves.
 */
#include "ShellHarness.h"
#include "engine/AppState.h"
#include "shell/ControlWindowActivation.h"
#include "shell/MacControlView.h"
#include "sim/SimUpdater.h"

namespace tarvello::testing {
namespace {

// connected and stored are the input, rows and value the expected picker. An unset stored id and
// an empty one are separate inputs that must give the same picker.
struct PickerCase {
    const char* name;
    std::vector<std::string> connected;
    std::optional<std::string> stored;
    std::vector<DisplayPickerRow> rows;
    std::string value;
};

TEST(MacControlView, PickerListsTheDisplaysAndKeepsAMissingChoiceDisabled) {
    const DisplayPickerRow choose{"Choose a display", "", true};
    const DisplayPickerRow rowA{"Display A", "A", true};
    const DisplayPickerRow rowB{"Display B", "B", true};
    // The "Choose a display" row carries the empty id, which is also the picker's value when
    // nothing is chosen. A stored display that is not connected, X here, gets its own disabled
    // row, so the value X still matches a row and the choice is not lost.
    const std::vector<PickerCase> cases = {
        {"nothing chosen", {"A", "B"}, std::nullopt, {choose, rowA, rowB}, ""},
        {"connected display chosen", {"A", "B"}, "B", {choose, rowA, rowB}, "B"},
        {"missing display chosen",
         {"A", "B"},
         "X",
         {choose, {"Selected display (disconnected)", "X", false}, rowA, rowB},
         "X"},
        {"no displays at all", {}, std::nullopt, {choose}, ""},
        // A hand-edited store: an empty id is no choice, not a missing display tagged like "Choose a
        // display".
        {"empty stored id", {"A", "B"}, "", {choose, rowA, rowB}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ShellHarness s;
        s.launch(displaysNamed(c.connected), c.stored);
        const auto model = MacControlView(*s.output, *s.state).content(false);
        EXPECT_EQ(model.pickerRows, c.rows);
        EXPECT_EQ(model.pickerValue, c.value);
    }
}

// The first three flags set up the state; header, button and menuItem are what must come out of
// it.
struct EnablingCase {
    const char* name;
    std::vector<std::string> connected;
    bool pairingCode;     // the screen has a pairing code again
    bool controllerTold;  // the controller was told the screen counts as activated
    bool hideAfterwards;
    bool header, button, menuItem;
    std::string title;
    ControlWindowPage page;
};

TEST(MacControlView, EnablesTheHeaderButtonAndMenuItemByActivationAndChosenDisplay) {
    const auto pairing = ControlWindowPage::pairing;
    const auto control = ControlWindowPage::control;
    // The header needs a screen without a pairing code. The menu item needs a controller that was
    // told of the activation and a chosen display that is connected. The button needs both sets of
    // conditions: with the pairing code back it is off while the menu item is still on.
    const std::vector<EnablingCase> cases = {
        {"pairing, controller not told",
         {"A", "B"},
         true,
         false,
         false,
         false,
         false,
         false,
         "Show Output",
         pairing},
        {"activated, controller not yet told",
         {"A", "B"},
         false,
         false,
         false,
         true,
         false,
         false,
         "Show Output",
         control},
        {"activated and showing", {"A", "B"}, false, true, false, true, true, true, "Hide Output", control},
        {"activated and hidden", {"A", "B"}, false, true, true, true, true, true, "Show Output", control},
        {"chosen display missing", {"A"}, false, true, false, true, false, false, "Show Output", control},
        // The menu item follows the controller alone; the header also needs the screen to count as activated.
        {"pairing code back, controller not told yet",
         {"A", "B"},
         true,
         true,
         false,
         false,
         false,
         true,
         "Hide Output",
         pairing},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ShellHarness s;
        s.launch(displaysNamed(c.connected), "B");
        // Telling the controller already shows the output when the chosen display is connected, so
        // hiding has to come after it.
        if (c.controllerTold)
            s.output->setActivated(true);
        if (c.hideAfterwards)
            s.output->hideOutput();
        // Nothing passes this change on to the controller here, so the screen and the controller
        // can be made to disagree, as the last row needs.
        if (c.pairingCode)
            s.state->screen.mutate([](Screen& screen) { screen.activationCode = "CODE42"; });
        // Needed only because the menus are built from an update controller as well. The updater
        // is declared first so that it outlives the controller that refers to it.
        SimUpdater updater(s.loop);
        MacUpdateController updates(Info{}, updater);

        const auto model = MacControlView(*s.output, *s.state).content(false);
        const auto menus = controlWindowMenus(*s.output, updates);
        EXPECT_EQ(model.headerEnabled, c.header);
        EXPECT_EQ(model.outputButtonEnabled, c.button);
        EXPECT_EQ(menus.outputItemEnabled, c.menuItem);
        EXPECT_EQ(model.outputButtonTitle, c.title);
        EXPECT_EQ(menus.outputItemTitle, c.title);
        EXPECT_EQ(model.page, c.page);
        EXPECT_EQ(model.statusText, s.output->statusText());
        EXPECT_EQ(menus.aboutTitle, "About Tarvello Screen");
        // A control page that stopped gives way to the placeholder, where the control page shows.
        EXPECT_EQ(model.controlPagePlaceholder, "");
        // Passing true reports a stopped control page. On the pairing page the text stays empty
        // even then.
        EXPECT_EQ(MacControlView(*s.output, *s.state).content(true).controlPagePlaceholder,
                  c.page == control ? "The control page stopped; reloading…" : "");
    }
}

// warning is the expected result. showOutput varies separately because the warning must not depend
// on whether the output is showing.
struct MirroringCase {
    const char* name;
    std::vector<MacOutputDisplay> connected;
    std::optional<std::string> stored;
    bool showOutput;
    bool warning;
};

TEST(MacControlView, WarnsOfMirroringOnlyForAChosenConnectedMirroredDisplay) {
    // The third argument of display marks it as mirrored. Only the chosen display's own flag
    // matters: a mirrored A gives no warning while B is chosen, whether B is connected or not.
    const std::vector<MirroringCase> cases = {
        {"chosen mirrored, hidden", {display("A", 0), display("B", 1, true)}, "B", false, true},
        {"chosen mirrored, showing", {display("A", 0), display("B", 1, true)}, "B", true, true},
        {"chosen not mirrored", {display("A", 0, true), display("B", 1)}, "B", true, false},
        {"mirrored display not chosen", {display("A", 0), display("B", 1, true)}, std::nullopt, false, false},
        {"chosen display missing", {display("A", 0, true)}, "B", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ShellHarness s;
        s.launch(c.connected, c.stored);
        if (c.showOutput) {
            s.output->setActivated(true);
            // Guards the row's premise: if the output did not show, the row would silently repeat
            // the hidden case.
            ASSERT_TRUE(s.output->selection->isShowing);
        }
        EXPECT_EQ(MacControlView(*s.output, *s.state).content(false).showsMirroringWarning, c.warning);
    }
    EXPECT_EQ(MacControlView::frame("icon").mirroringWarning,
              "Mirroring is on — the audience can see these controls");
}

TEST(ControlWindowActivation, ReportsTheFirstValueAtOnceThenOnlyChanges) {
    ShellHarness s;
    s.launch(displaysNamed({"A", "B"}), "B");
    // Has to follow launch, because the first report is made in the constructor and shows the
    // output on the stored display B.
    ControlWindowActivation activation(*s.state, *s.output, s.loop);
    // Reported on construction, before any turn of the loop: the output shows on the stored display.
    EXPECT_TRUE(s.output->activated());
    EXPECT_TRUE(s.windowVisible());

    // Hides are counted because visibility alone cannot reveal a repeated report: hiding a hidden
    // window looks the same.
    const auto hides = [&] { return s.windows.last()->hides; };
    const int hidesBefore = hides();
    s.state->screen.mutate([](Screen& screen) { screen.activationCode = "CODE42"; });
    EXPECT_TRUE(s.output->activated()) << "changes are looked at on the next turn";
    s.settle();
    EXPECT_FALSE(s.output->activated());
    EXPECT_FALSE(s.windowVisible());
    EXPECT_EQ(hides(), hidesBefore + 1);

    // Changes that leave the answer as it was report nothing (a repeated "not activated" would hide again).
    s.state->screen.mutate([](Screen& screen) { screen.name = "Lobby"; });
    // The pairing code is still set, so the screen counts as not activated whichever way this flag
    // goes, and flipping it back and forth must not cause another hide.
    s.state->activated = false;
    s.state->activated = true;
    s.settle();
    EXPECT_EQ(hides(), hidesBefore + 1);

    // Enrollment clears the code and confirms activation in separate changes: one report.
    s.state->screen.mutate([](Screen& screen) { screen.activationCode.reset(); });
    s.state->activated = true;
    s.settle();
    EXPECT_TRUE(s.output->activated());
    // Playback is free again once the output is back, which ties the report to the app state as
    // well as to the window.
    EXPECT_FALSE(s.state->playbackBlockedByOutput());
}

TEST(ControlWindowActivation, StartsUnactivatedForAScreenWaitingToPair) {
    ShellHarness s;
    s.launch(displaysNamed({"A", "B"}), "B");
    // The code is set before the object is constructed, so the first report is already "not
    // activated". In the test above the output had been shown first and then hidden.
    s.state->screen.mutate([](Screen& screen) { screen.activationCode = "CODE42"; });
    ControlWindowActivation activation(*s.state, *s.output, s.loop);
    s.settle();
    EXPECT_FALSE(s.output->activated());
    EXPECT_TRUE(s.state->playbackBlockedByOutput());
    // No window was created at all, which is stronger than one that was created and then hidden.
    EXPECT_TRUE(s.windows.windows().empty());
}

}  // namespace
}  // namespace tarvello::testing

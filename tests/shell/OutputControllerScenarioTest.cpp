/*
 * Runs the output controller through tables of user actions and system events, and checks after
 * each one what the application state, the output window, the keep-awake assertions and the stored
 * settings show. A scenario launches a fresh harness with some displays and a stored choice, then
 * for each step performs the action, normally lets the loop settle, and hands the harness to
 * check(). Two further tests look at where the window is placed and at what happens when the
 * controller is destroyed. The scenarios treat the gate that blocks playback and the user's pause
 * as separate things: clearing the gate does not by itself resume playback.
 */
#include <functional>

#include "ShellHarness.h"
#include "base/Log.h"
#include "shell/ShellTexts.h"

namespace tarvello::testing {
namespace {

using Action = std::function<void(ShellHarness&)>;

// What must hold after a step; unset fields are not checked.
struct Expect {
    // Blocked and plays are separate because an open gate does not imply playback. After a missing
    // display returns and Show Output is used, the gate is clear while the player stays paused.
    std::optional<bool> blocked = {};  // the application state's gate
    std::optional<bool> plays = {};    // the presentation's player plays
    std::optional<bool> userPaused = {};
    std::optional<bool> showing = {};           // the selection says so and the window is visible
    // The last placement remains readable after the window is hidden, so mode and display say
    // where the window was last put, not that it is on screen.
    std::optional<OutputWindowMode> mode = {};  // of the last placement
    std::optional<std::string> on = {};         // the display of the last placement
    std::optional<std::string> status = {};
    // Counts what the fake power service holds now, including an assertion whose answer is still
    // outstanding.
    std::optional<std::size_t> assertionsHeld = {};
    // The outer optional says whether to check at all, the inner one what the setting should be.
    // An outer value that holds an empty inner one therefore expects that no display is stored.
    std::optional<std::optional<std::string>> stored = {};  // "outputDisplayUUID"
    std::optional<std::string> logged = {};                 // a console line containing this
};

// Steps build on each other: the harness is kept for the whole scenario, so a step starts from
// whatever the earlier ones left behind.
struct Step {
    const char* what;
    Action act;
    Expect expect = {};
    // Set to false to see the state between an action and the controller's reaction. One scenario
    // uses it to catch the user pause cleared for a moment, before the next turn sets it again.
    bool settle = true;  // let the loop run (and time pass) before checking
};

// An empty stored value would launch with no remembered display. The stored display need not be
// among the connected ones, which is how the disconnected cases begin.
struct Launch {
    std::vector<std::string> displays;
    std::optional<std::string> stored;
};

struct Scenario {
    const char* name;
    Launch launch;
    std::vector<Step> steps;
};

// These two do nothing themselves; the settling that follows the step is what moves things on.
const Action launched = [](ShellHarness&) {};
const Action nextTurn = [](ShellHarness&) {};
const Action activate = [](ShellHarness& s) { s.output->setActivated(true); };
const Action deactivate = [](ShellHarness& s) { s.output->setActivated(false); };
const Action show = [](ShellHarness& s) { s.output->showOutput(); };
const Action hide = [](ShellHarness& s) { s.output->hideOutput(); };
const Action pressClose = [](ShellHarness& s) { s.windows.pressCloseButton(); };
// Leaving the media player clears the user pause, like a resume would.
const Action leaveMediaPlayer = [](ShellHarness& s) { s.state->goBack(); };

// The id is captured by value, here and in the builders below, because the action runs long after
// the builder's argument is gone.
Action choose(std::string id) {
    return [id](ShellHarness& s) { s.output->selectDisplay(id); };
}
// Replaces the whole set of displays, so unplugging B from A and B is written as connecting A
// alone.
Action connect(std::vector<std::string> ids) {
    return [ids](ShellHarness& s) { s.displays.setDisplays(displaysNamed(ids)); };
}
Action moveControlWindowTo(std::string id) {
    return [id](ShellHarness& s) { s.displays.setControlWindowDisplay(id); };
}
// Sets the result for later keep-awake requests: the scenarios use 1 for failure and 0 to let
// requests succeed again. A failure already reported keeps its warning until the output is hidden
// or a later request succeeds.
Action assertionsFail(std::int32_t status) {
    return [status](ShellHarness& s) { s.power.failureStatus = status; };
}
// The system takes its time: answers wait until `answerKeepAwake`.
Action keepAwakeAnswersWait(bool wait) {
    return [wait](ShellHarness& s) { s.power.holdAnswers = wait; };
}
// Delivers the answers held back so far. The late-answer scenario also calls it after a hide,
// where the answer must neither bring back a warning nor leave an assertion held.
const Action answerKeepAwake = [](ShellHarness& s) { s.power.answerHeldBack(); };
Action windowsFailToShow(bool fail) {
    return [fail](ShellHarness& s) { s.windows.setShowFails(fail); };
}
template <class... Actions>
Action both(Actions... actions) {
    // The comma fold runs the actions from left to right, so a fault set up by the first is in
    // place before the last one shows the output. The actions are copied into the closure because
    // the parameters do not outlive the call.
    return [=](ShellHarness& s) { (actions(s), ...); };
}

// Taken from the program's own text constant, so a change of that wording passes here. The status
// texts below are spelled out and would fail on such a change.
const std::string disconnected(shell_texts::statusDisconnected);
const std::string hiddenB = "Display B · Hidden";
const std::string showingB = "Display B · Showing";
const std::string sleepFailedB =
    "Display B · Showing — automatic sleep prevention failed. Keep this Mac awake.";
constexpr auto fullScreen = OutputWindowMode::fullScreen;
constexpr auto windowed = OutputWindowMode::windowed;

// Compares only the fields that a step sets. Failures are reported with a label, and the traces
// opened by the caller add the scenario and the step.
void check(ShellHarness& s, const Expect& e, const ConsoleCapture& console) {
    if (e.blocked) {
        EXPECT_EQ(s.state->playbackBlockedByOutput(), *e.blocked) << "gate";
    }
    if (e.plays) {
        EXPECT_EQ(s.presentationPlays(), *e.plays) << "plays";
    }
    if (e.userPaused) {
        EXPECT_EQ(s.state->userPaused.get(), *e.userPaused) << "userPaused";
    }
    if (e.showing) {
        // The controller's own record and the real visibility of the window are compared with the
        // same value, so the two cannot drift apart unnoticed.
        EXPECT_EQ(s.output->selection->isShowing, *e.showing) << "isShowing";
        EXPECT_EQ(s.windowVisible(), *e.showing) << "window visible";
    }
    if (e.mode || e.on) {
        const auto* placement = s.lastPlacement();
        // A fatal assertion leaves this function only, which prevents the null access below but
        // lets the scenario go on to its next step. The remaining fields of this step are then not
        // checked.
        ASSERT_NE(placement, nullptr);
        if (e.mode) {
            EXPECT_EQ(placement->mode, *e.mode) << "mode";
        }
        if (e.on) {
            EXPECT_EQ(placement->displayId, *e.on) << "display";
        }
    }
    if (e.status) {
        EXPECT_EQ(s.output->statusText(), *e.status);
    }
    if (e.assertionsHeld) {
        EXPECT_EQ(s.power.held.size(), *e.assertionsHeld) << "assertions held";
    }
    if (e.stored) {
        EXPECT_EQ(s.settings.value(MacOutputController::outputDisplayKey), *e.stored) << "stored";
    }
    // The capture covers the whole scenario, so a line logged in an earlier step also satisfies
    // this.
    if (e.logged) {
        EXPECT_TRUE(console.contains(*e.logged)) << "logged: " << *e.logged;
    }
}

TEST(OutputControllerScenario, FollowsLaunchActivationDisplaysAndCommands) {
    // The rules behind the table: the first activation with the stored display present shows the
    // output and resumes. Losing the display or the activation pauses, hides and blocks; a display
    // that returns waits for Show Output, and a regained activation clears the gate without
    // showing. Hiding after a successful show leaves playback running. A failed keep-awake request
    // adds a warning but does not stop the output, whereas a window that fails to become visible
    // keeps the gate blocked.
    const std::vector<Scenario> scenarios = {
        {"stored display connected: paused until the first activation, then full screen and resumed",
         {{"A", "B"}, "B"},
         {
             {"launched",
              launched,
              {.blocked = true, .plays = false, .showing = false, .status = hiddenB, .assertionsHeld = 0}},
             {"activated",
              activate,
              {.blocked = false,
               .plays = true,
               .showing = true,
               .mode = fullScreen,
               .on = "B",
               .status = showingB,
               .assertionsHeld = 1}},
         }},
        {"stored display missing: stays paused; reconnecting waits for Show Output, which does not resume",
         {{"A"}, "B"},
         {
             {"launched",
              launched,
              {.blocked = true, .plays = false, .showing = false, .status = disconnected}},
             {"activated",
              activate,
              {.blocked = true,
               .plays = false,
               .showing = false,
               .status = disconnected,
               .assertionsHeld = 0}},
             {"B plugged in",
              connect({"A", "B"}),
              {.blocked = true, .plays = false, .showing = false, .status = disconnected}},
             {"Show Output",
              show,
              {.blocked = false, .plays = false, .showing = true, .mode = fullScreen, .status = showingB}},
         }},
        {"the output follows the control window and the chosen display",
         {{"A", "B", "C"}, "B"},
         {
             {"activated", activate, {.showing = true, .mode = fullScreen, .on = "B"}},
             {"control window moved onto B", moveControlWindowTo("B"), {.mode = windowed, .on = "B"}},
             {"C chosen while showing",
              choose("C"),
              {.blocked = false,
               .showing = true,
               .mode = fullScreen,
               .on = "C",
               .status = "Display C · Showing",
               .stored = "C"}},
         }},
        {"unplugging the chosen display while showing pauses, hides and blocks",
         {{"A", "B"}, "B"},
         {
             {"activated", activate, {.plays = true, .showing = true}},
             {"B unplugged",
              connect({"A"}),
              {.blocked = true,
               .plays = false,
               .showing = false,
               .status = disconnected,
               .assertionsHeld = 0}},
             {"B plugged back",
              connect({"A", "B"}),
              {.blocked = true, .showing = false, .status = disconnected}},
             {"Show Output", show, {.blocked = false, .plays = false, .showing = true, .status = showingB}},
         }},
        {"hiding after a show keeps the gate clear and playback going",
         {{"A", "B"}, "B"},
         {
             {"activated", activate, {.showing = true, .assertionsHeld = 1}},
             {"Hide Output",
              hide,
              {.blocked = false, .plays = true, .showing = false, .status = hiddenB, .assertionsHeld = 0}},
             {"Show Output", show, {.blocked = false, .plays = true, .showing = true, .assertionsHeld = 1}},
             {"the output window's close button",
              pressClose,
              {.blocked = false, .plays = true, .showing = false, .assertionsHeld = 0}},
             {"leaving the media player stays unpaused", leaveMediaPlayer, {.userPaused = false}},
         }},
        {"clearing the user pause while blocked is undone on the next turn",
         {{"A"}, "B"},
         {
             {"activated", activate, {.blocked = true, .userPaused = true}},
             {"leaving the media player clears the pause", leaveMediaPlayer, {.userPaused = false}, false},
             {"next turn", nextTurn, {.blocked = true, .userPaused = true}},
         }},
        {"choosing no display hides, forgets the choice and blocks",
         {{"A", "B"}, "B"},
         {
             {"activated", activate, {.plays = true, .showing = true, .stored = "B"}},
             {"Choose a display",
              choose(""),
              {.blocked = true,
               .plays = false,
               .showing = false,
               .status = "Choose an output display",
               .assertionsHeld = 0,
               .stored = std::optional<std::string>()}},
         }},
        {"activation lost hides and blocks; regained clears the gate without showing",
         {{"A", "B"}, "B"},
         {
             {"activated", activate, {.plays = true, .showing = true}},
             {"activation lost",
              deactivate,
              {.blocked = true, .plays = false, .showing = false, .assertionsHeld = 0}},
             {"activation regained", activate, {.blocked = false, .plays = false, .showing = false}},
         }},
        {"keep-awake failure: shown anyway with a warning, cleared by hiding, retried by the next show",
         {{"A", "B"}, "B"},
         {
             {"activated while assertions fail",
              both(assertionsFail(1), activate),
              {.blocked = false,
               .plays = true,
               .showing = true,
               .status = sleepFailedB,
               .assertionsHeld = 0}},
             {"Hide Output", hide, {.status = hiddenB}},
             {"Show Output, still failing", show, {.showing = true, .status = sleepFailedB}},
             {"Show Output again once assertions work",
              both(assertionsFail(0), show),
              {.showing = true, .status = showingB, .assertionsHeld = 1}},
         }},
        {"keep-awake answered late: no warning before the answer, nothing kept by a hide before it",
         {{"A", "B"}, "B"},
         {
             {"activated while the system takes its time",
              both(keepAwakeAnswersWait(true), assertionsFail(1), activate),
              {.showing = true, .status = showingB, .assertionsHeld = 1}},
             {"the failure arrives", answerKeepAwake, {.status = sleepFailedB, .assertionsHeld = 0}},
             {"Show Output again while the failure stands",
              both(assertionsFail(0), show),
              {.status = sleepFailedB, .assertionsHeld = 1}},
             {"Hide Output before the answer", hide, {.status = hiddenB, .assertionsHeld = 0}},
             {"the late answer changes nothing", answerKeepAwake, {.status = hiddenB, .assertionsHeld = 0}},
             {"Show Output, answered at once",
              both(keepAwakeAnswersWait(false), show),
              {.showing = true, .status = showingB, .assertionsHeld = 1}},
         }},
        {"a window that does not become visible leaves the gate blocked",
         {{"A", "B"}, "B"},
         {
             {"activated while windows fail to show",
              both(windowsFailToShow(true), activate),
              {.blocked = true,
               .plays = false,
               .showing = false,
               .status = hiddenB,
               .assertionsHeld = 0,
               .logged = "Output window is not visible on display \"Display B\""}},
             {"Show Output once windows show",
              both(windowsFailToShow(false), show),
              {.blocked = false, .plays = false, .showing = true, .assertionsHeld = 1}},
         }},
    };
    for (const auto& scenario : scenarios) {
        SCOPED_TRACE(scenario.name);
        // Created before the harness, so that lines logged during launch and during teardown are
        // captured too.
        ConsoleCapture console;
        ShellHarness s;
        s.launch(displaysNamed(scenario.launch.displays), scenario.launch.stored);
        for (const auto& step : scenario.steps) {
            SCOPED_TRACE(step.what);
            // The action runs, then the loop settles, then the checks follow. Without settling,
            // reactions due on a later turn would not have happened yet.
            step.act(s);
            if (step.settle)
                s.settle();
            check(s, step.expect, console);
        }
    }
}

// The chosen display is B in each of these cases; the display that holds the control window, the
// mirroring and the number of displays vary.
struct PlacementCase {
    const char* name;
    std::vector<MacOutputDisplay> displays;
    std::optional<std::string> controlDisplay;
    OutputWindowMode mode;
    DisplayRect frame;
};

TEST(OutputControllerScenario, PlacesTheWindowFullScreenOnlyOnASeparateUnmirroredDisplay) {
    // The second display starts at x 1920, right of the first. The inset frames can be worked
    // back: 2000 is 1920 plus 80, and 1760 is 1920 less 80 on both sides. Likewise y 112 and
    // height 888 come from a work area that starts at 32 and is 1048 high. Full screen covers the
    // whole display instead, including those top 32.
    const DisplayRect wholeB{1920, 0, 1920, 1080};
    const DisplayRect insetB{2000, 112, 1760, 888};  // the work area less 80 on every side
    const DisplayRect insetA{80, 112, 1760, 888};
    const std::vector<PlacementCase> cases = {
        {"two displays, control on the other",
         {display("A", 0), display("B", 1)},
         "A",
         OutputWindowMode::fullScreen,
         wholeB},
        {"one display", {display("B", 1)}, "A", OutputWindowMode::windowed, insetB},
        {"control window on the chosen display",
         {display("A", 0), display("B", 1)},
         "B",
         OutputWindowMode::windowed,
         insetB},
        {"chosen display mirrored",
         {display("A", 0), display("B", 1, true)},
         "A",
         OutputWindowMode::windowed,
         insetB},
        {"control window's display unknown",
         {display("A", 0), display("B", 1)},
         std::nullopt,
         OutputWindowMode::windowed,
         insetB},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ShellHarness s;
        s.launch(c.displays, "B", c.controlDisplay);
        // Activation is what shows the window, and showing it produces the placement compared
        // below.
        s.output->setActivated(true);
        ASSERT_NE(s.lastPlacement(), nullptr);
        // Mode, display and frame are compared as one value, so a right mode with a wrong frame
        // still fails.
        EXPECT_EQ(*s.lastPlacement(), (OutputWindowPlacement{c.mode, "B", c.frame}));
    }
    // A single display chosen while the control window is on it.
    ShellHarness s;
    s.launch({display("A", 0)}, "A");
    s.output->setActivated(true);
    ASSERT_NE(s.lastPlacement(), nullptr);
    EXPECT_EQ(*s.lastPlacement(), (OutputWindowPlacement{OutputWindowMode::windowed, "A", insetA}));
}

// Hiding and showing again must reuse the window, while the keep-awake assertion is requested anew
// for each show.
TEST(OutputControllerScenario, MakesOneTitledWindowAndReleasesTheAssertionWhenItGoesAway) {
    ShellHarness s;
    s.launch(displaysNamed({"A", "B"}), "B");
    s.output->setActivated(true);
    s.output->hideOutput();
    s.output->showOutput();
    // No settling here on purpose: the change must still be undelivered when the controller is
    // destroyed below.
    s.state->goBack();  // a user-pause change is on its way to the controller
    // Fatal, because the following lines read the last window and would make no sense without it.
    ASSERT_EQ(s.windows.windows().size(), 1u);
    EXPECT_EQ(s.windows.last()->description.title, "Tarvello Screen Output");
    EXPECT_EQ(s.windows.last()->description.width, 960);
    EXPECT_EQ(s.windows.last()->description.height, 540);
    // Two entries for two shows, the one from activation and the explicit one. Only one assertion
    // is held afterwards, since the hide in between released the first.
    EXPECT_EQ(s.power.reasons, (std::vector<std::string>{"Playlist presentation", "Playlist presentation"}));
    ASSERT_EQ(s.power.held.size(), 1u);

    // Destroys the controller while the state, the fake services and the loop live on. Settling
    // afterwards gives the undelivered pause change its chance to run, which must not reach the
    // destroyed controller.
    s.output.reset();
    s.settle();
    EXPECT_TRUE(s.power.held.empty());
    EXPECT_TRUE(s.windows.last()->closed);
}

}  // namespace
}  // namespace tarvello::testing

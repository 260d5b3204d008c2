// The control window's widgets on a real GTK: they draw the values they are given and report the operator's
// actions, and never report a redraw as a choice.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "GtkSession.h"
#include "linux/gtk/GtkAppMenus.h"
#include "linux/gtk/GtkColorScheme.h"
#include "linux/gtk/GtkConfirmationDialog.h"
#include "linux/gtk/GtkControlWindow.h"
#include "linux/gtk/GtkDisplayPicker.h"
#include "linux/gtk/GtkPairingView.h"
#include "linux/gtk/GtkResources.h"

namespace tarvello::testing {
namespace {

using GtkControlWindowTest = GtkSessionTest;

// What a click on the button ends in (activating a GTK button clicks it only after a delay).
void click(GtkWidget* button) {
    // A failed ASSERT leaves only this helper: the test is marked as failed and goes on, so
    // callers that use the button further check it themselves.
    ASSERT_NE(button, nullptr);
    g_signal_emit_by_name(button, "clicked");
}

// The labels of a menu model's menus and items, depth first.
std::vector<std::string> menuLabels(GMenuModel* model) {
    std::vector<std::string> labels;
    // A null model skips the loop and gives an empty list, so a missing menu shows up as a failed
    // comparison.
    for (int i = 0; model && i < g_menu_model_get_n_items(model); ++i) {
        gchar* label = nullptr;
        // Hands out a copy of the label, to be freed here. An item without a label, as a plain
        // section is, adds no entry of its own but is still searched below.
        if (g_menu_model_get_item_attribute(model, i, G_MENU_ATTRIBUTE_LABEL, "s", &label)) {
            labels.push_back(label);
            g_free(label);
        }
        for (const char* link : {G_MENU_LINK_SECTION, G_MENU_LINK_SUBMENU}) {
            // Returns a new reference, released once the inner labels are copied. The submenu
            // "Output" thus gives "Output" followed by "Hide Output".
            if (GMenuModel* inner = g_menu_model_get_item_link(model, i, link)) {
                const auto innerLabels = menuLabels(inner);
                labels.insert(labels.end(), innerLabels.begin(), innerLabels.end());
                g_object_unref(inner);
            }
        }
    }
    return labels;
}

// The menu bar below `root` (itself included); null when there is none.
GtkWidget* findMenuBar(GtkWidget* root) {
    if (GTK_IS_POPOVER_MENU_BAR(root))
        return root;
    for (GtkWidget* child = gtk_widget_get_first_child(root); child;
         child = gtk_widget_get_next_sibling(child)) {
        if (GtkWidget* found = findMenuBar(child))
            return found;
    }
    return nullptr;
}

// The menu bar's labels once the output shows.
const std::vector<std::string> shownMenuLabels{
    "Tarvello Screen", "About Tarvello Screen", "Check for Updates…", "Quit", "Output", "Hide Output"};

// The texts shared by the windows under test. Tests find buttons by these labels, so a changed
// text here must be changed in their searches too.
ControlWindowFrame frame() {
    ControlWindowFrame frame;
    frame.title = "Tarvello Screen";
    frame.iconName = "app.tarvello.screen";
    frame.width = 1280;
    frame.height = 800;
    frame.minimumContentWidth = 1000;
    frame.minimumContentHeight = 650;
    frame.pickerLabel = "Output display";
    frame.mirroringWarning = "Mirroring is on";
    frame.openDisplaySettings = "Open Displays Settings";
    return frame;
}

TEST_F(GtkControlWindowTest, ConfirmationAnswersOnceWithTheButtonOrNothingWhenDismissed) {
    GtkControlWindow parent(application(), frame(), {});
    // The answer is the button's place in this list: 0 for "Quit", 1 for "Cancel".
    const ConfirmationContent question{"Stop presentation and quit?", {"Quit", "Cancel"}};
    struct Case {
        const char* action;  // a button's label, or empty for the window's close request
        std::optional<std::size_t> answer;
    };
    for (const Case& c : {Case{"Quit", 0}, Case{"Cancel", 1}, Case{"", std::nullopt}}) {
        SCOPED_TRACE(c.action);
        std::vector<std::optional<std::size_t>> answers;
        // The dialog opens itself on construction: the test never presents it and just waits until
        // it is mapped.
        GtkConfirmationDialog dialog(parent.window(), question,
                                     [&](std::optional<std::size_t> button) { answers.push_back(button); });
        GtkWindow* window = dialog.window();
        ASSERT_TRUE(runUntil([&] { return gtk_widget_get_mapped(GTK_WIDGET(window)); }));
        EXPECT_TRUE(gtk_window_get_modal(window));
        EXPECT_EQ(gtk_window_get_transient_for(window), parent.window());
        if (*c.action)
            click(findButton(GTK_WIDGET(window), c.action));
        else
            gtk_window_close(window);
        // No turn of the loop lies between the action and this check, so the answer must be given
        // during the click or the close request itself.
        EXPECT_EQ(answers, std::vector<std::optional<std::size_t>>{c.answer});
        // The window is hidden, not destroyed: the click below still looks for a button inside it,
        // so it has to last as long as the dialog object.
        EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(window)));
        // A second click after the answer changes nothing.
        click(findButton(GTK_WIDGET(window), "Quit"));
        EXPECT_EQ(answers.size(), 1u);
    }
}

// Setting the selection from the test stands in for the operator, since the drop-down notifies
// either way. The picker has to tell these changes from the ones its own show() makes.
TEST_F(GtkControlWindowTest, PickerReportsOnlyTheOperatorsChoiceOfAnEnabledRow) {
    std::vector<std::string> chosen;
    GtkDisplayPicker picker([&](const std::string& tag) { chosen.push_back(tag); });
    auto* dropDown = GTK_DROP_DOWN(picker.widget());
    const std::vector<DisplayPickerRow> rows = {{"Choose a display", "", true},
                                                {"Selected display (disconnected)", "GONE", false},
                                                {"screen", "SCREEN", true}};
    picker.show(rows, "GONE");
    // A disabled row can still be shown as the current value: "GONE" is the row at index 1, though
    // the operator cannot choose it.
    EXPECT_EQ(gtk_drop_down_get_selected(dropDown), 1u);
    EXPECT_EQ(g_list_model_get_n_items(gtk_drop_down_get_model(dropDown)), 3u);

    gtk_drop_down_set_selected(dropDown, 2);
    gtk_drop_down_set_selected(dropDown, 1);  // disabled: not a choice
    gtk_drop_down_set_selected(dropDown, 0);
    // Rows 2, 1 and 0 were selected in turn. Row 1 is disabled and leaves no entry; row 0 has an
    // empty tag, which is reported like any other choice.
    EXPECT_EQ(chosen, (std::vector<std::string>{"SCREEN", ""}));

    // Redrawing with other rows and values is never reported.
    picker.show({rows[0], rows[2]}, "SCREEN");
    // Without the disconnected row "SCREEN" moves from index 2 to index 1: the selection follows
    // the tag, not the old position.
    EXPECT_EQ(gtk_drop_down_get_selected(dropDown), 1u);
    picker.show(rows, "");
    EXPECT_EQ(gtk_drop_down_get_selected(dropDown), 0u);
    // Still the two choices made above: neither redraw added one, although both changed the rows
    // and the value.
    EXPECT_EQ(chosen.size(), 2u);
}

TEST_F(GtkControlWindowTest, WindowDrawsTheModelAndItsCloseButtonAsksToQuit) {
    int quitRequests = 0;
    int toggles = 0;
    int settingsOpened = 0;
    // The callbacks count their calls, so each click below can be matched to exactly one action.
    ControlWindowActions actions;
    actions.requestQuit = [&] { ++quitRequests; };
    actions.toggleOutput = [&] { ++toggles; };
    actions.openDisplaySettings = [&] { ++settingsOpened; };
    GtkControlWindow control(application(), frame(), actions);
    GtkWidget* root = GTK_WIDGET(control.window());

    ControlWindowModel model;
    model.headerEnabled = true;
    model.pickerRows = {{"Choose a display", "", true}, {"screen", "S", true}};
    model.pickerValue = "S";
    model.outputButtonTitle = "Hide Output";
    model.outputButtonEnabled = true;
    model.statusText = "screen · Showing";
    model.showsMirroringWarning = true;
    model.page = ControlWindowPage::control;
    control.show(model);
    showAndDraw(control.window());
    EXPECT_STREQ(gtk_window_get_title(control.window()), "Tarvello Screen");

    GtkWidget* output = findButton(root, "Hide Output");
    ASSERT_NE(output, nullptr);
    EXPECT_TRUE(gtk_widget_is_sensitive(output));
    // This pointer is used again after the next show(), so the window must keep the button and
    // hide it rather than build a new one.
    GtkWidget* settings = findButton(root, "Open Displays Settings");
    ASSERT_NE(settings, nullptr);
    // Drawable means visible and mapped, which needs the window to be on screen; hence
    // showAndDraw() before this check.
    EXPECT_TRUE(gtk_widget_is_drawable(settings)) << "the mirroring warning shows";
    click(output);
    click(settings);
    EXPECT_EQ(toggles, 1);
    EXPECT_EQ(settingsOpened, 1);

    // Before activation: the header is disabled and the warning gone.
    model.headerEnabled = false;
    model.outputButtonTitle = "Show Output";
    model.outputButtonEnabled = false;
    model.showsMirroringWarning = false;
    model.page = ControlWindowPage::pairing;
    control.show(model);
    // Searched for again by its new title, which also proves that the title was redrawn.
    output = findButton(root, "Show Output");
    ASSERT_NE(output, nullptr);
    EXPECT_FALSE(gtk_widget_is_sensitive(output));
    EXPECT_FALSE(gtk_widget_is_drawable(settings));

    gtk_window_close(control.window());
    // Gives a window that was wrongly being destroyed time to go before the checks.
    loop.runFor(0.1);
    // Closing asks to quit once and does nothing else: the handler has to stop GTK's default,
    // which would destroy the window.
    EXPECT_EQ(quitRequests, 1);
    EXPECT_TRUE(gtk_widget_get_visible(root)) << "the window stays until the program ends";

    // Without a known display settings program the warning has no button.
    GtkControlWindow plain(application(), frame(), {});
    // The frame still carries the button's label; it is the empty openDisplaySettings action that
    // leaves the button out.
    EXPECT_EQ(findButton(GTK_WIDGET(plain.window()), "Open Displays Settings"), nullptr);
}

TEST_F(GtkControlWindowTest, PlaceholderCoversTheControlPageWhileItIsDown) {
    GtkControlWindow control(application(), frame(), {});
    GtkWidget* root = GTK_WIDGET(control.window());
    GtkWidget* page = gtk_label_new("the page");
    // Expanding makes the page fill its place, so that its centre is also the middle of the area
    // the placeholder has to cover.
    gtk_widget_set_hexpand(page, TRUE);
    gtk_widget_set_vexpand(page, TRUE);
    control.setControlPage(page);
    ControlWindowModel model;
    model.page = ControlWindowPage::control;
    model.controlPagePlaceholder = "The control page stopped; reloading…";
    control.show(model);
    showAndDraw(control.window());

    // What takes a click in the middle of the page's place: the placeholder while it shows, then the page.
    const auto atPageCentre = [&] {
        graphene_point_t centre;
        // The centre is first taken in the page's own coordinates, then turned into the window's,
        // because the pick below starts from the window.
        graphene_point_init(&centre, static_cast<float>(gtk_widget_get_width(page)) / 2,
                            static_cast<float>(gtk_widget_get_height(page)) / 2);
        EXPECT_TRUE(gtk_widget_compute_point(page, root, &centre, &centre));
        // Returns the topmost widget that would receive the pointer there, so a placeholder that
        // lets clicks through would not be found.
        return gtk_widget_pick(root, centre.x, centre.y, GTK_PICK_DEFAULT);
    };
    GtkWidget* covering = atPageCentre();
    ASSERT_TRUE(GTK_IS_LABEL(covering));
    EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(covering)), "The control page stopped; reloading…");
    // The page has to keep its size as well: the centre is worked out from its width and height
    // while it is covered.
    EXPECT_TRUE(gtk_widget_get_mapped(page)) << "the page stays in place underneath";

    // An empty placeholder text means that the page is up and nothing covers it.
    model.controlPagePlaceholder.clear();
    control.show(model);
    // The change reaches the layout only when the loop runs.
    loop.runFor(0.1);
    EXPECT_EQ(atPageCentre(), page);
}

// The labels, buttons and spinner of the pairing view that are shown now, by role.
struct PairingShown {
    // In the order of the widget tree, which the tests compare exactly. The text of a link button
    // is listed too, as the button draws it with a label of its own.
    std::vector<std::string> labels;
    std::vector<std::string> linkAddresses;
    bool spinning = false;
    bool logoLoaded = false;
};

void collect(GtkWidget* widget, PairingShown& shown) {
    // Skips a hidden widget with everything below it. It reads the widget's own flag, not whether
    // it is mapped, so it also works for a view that was never put in a window.
    if (!gtk_widget_get_visible(widget))
        return;
    if (GTK_IS_LABEL(widget))
        shown.labels.push_back(gtk_label_get_text(GTK_LABEL(widget)));
    if (GTK_IS_LINK_BUTTON(widget))
        shown.linkAddresses.push_back(gtk_link_button_get_uri(GTK_LINK_BUTTON(widget)));
    if (GTK_IS_SPINNER(widget))
        shown.spinning = gtk_spinner_get_spinning(GTK_SPINNER(widget));
    // A picture without a paintable has nothing to draw, which is how a logo that was not found
    // shows up.
    if (GTK_IS_PICTURE(widget))
        shown.logoLoaded = gtk_picture_get_paintable(GTK_PICTURE(widget)) != nullptr;
    for (GtkWidget* child = gtk_widget_get_first_child(widget); child;
         child = gtk_widget_get_next_sibling(child))
        collect(child, shown);
}

TEST_F(GtkControlWindowTest, PairingViewShowsTheCodeOrTheSpinnerWithItsLogo) {
    // Made before the view and kept for the whole test: the logos are found by name among the
    // program's resources.
    DesktopResources resources(gdk_display_get_default(), "app.tarvello.screen");
    GtkPairingView view;
    for (const char* logo : {"activationLogo", "activationLogoDarkText"}) {
        SCOPED_TRACE(logo);
        // No code and a waiting text: the view has to show the spinner and no link.
        view.show({logo, "Activate this Mac", std::nullopt, "Getting activation code…"});
        PairingShown waiting;
        collect(view.widget(), waiting);
        EXPECT_EQ(waiting.labels,
                  (std::vector<std::string>{"Activate this Mac", "Getting activation code…"}));
        EXPECT_TRUE(waiting.spinning);
        EXPECT_TRUE(waiting.linkAddresses.empty());
        EXPECT_TRUE(waiting.logoLoaded) << "the logo is among the program's resources";
    }

    // Mixed case, a space and a dash: the code must appear exactly as given, with no tidying.
    const PairingCodeView code{"x7 Q-09", "Open example.test", "https://example.test/a", "Enter this code."};
    // The same view was waiting a moment ago, so this also checks that the old text goes and the
    // spinner stops.
    view.show({"activationLogo", "Activate this Mac", code, std::nullopt});
    PairingShown withCode;
    collect(view.widget(), withCode);
    EXPECT_EQ(withCode.labels, (std::vector<std::string>{"Activate this Mac", "x7 Q-09", "Open example.test",
                                                         "Enter this code."}));
    EXPECT_EQ(withCode.linkAddresses, std::vector<std::string>{"https://example.test/a"});
    EXPECT_FALSE(withCode.spinning);
}

GtkSpinner* spinnerIn(GtkWidget* widget) {
    // Unlike collect(), this does not look at visibility: the spinner must be found while its page
    // is hidden.
    if (GTK_IS_SPINNER(widget))
        return GTK_SPINNER(widget);
    for (GtkWidget* child = gtk_widget_get_first_child(widget); child;
         child = gtk_widget_get_next_sibling(child)) {
        if (GtkSpinner* found = spinnerIn(child))
            return found;
    }
    return nullptr;
}

// A turning spinner ticks its window's frame clock, seen or not: it turns only while the pairing page shows.
TEST_F(GtkControlWindowTest, PairingSpinnerTurnsOnlyWhileThePairingPageShows) {
    GtkControlWindow control(application(), frame(), {});
    control.showPairing({"activationLogo", "Activate this Mac", std::nullopt, "Getting activation code…"});
    // Looked up once and used to the end, so changing pages must keep the same spinner and not
    // build another.
    GtkSpinner* spinner = spinnerIn(GTK_WIDGET(control.window()));
    ASSERT_NE(spinner, nullptr);
    ControlWindowModel model;
    // Goes away from the pairing page and back, so the spinner must stop and also start again.
    for (const auto page :
         {ControlWindowPage::pairing, ControlWindowPage::control, ControlWindowPage::pairing}) {
        model.page = page;
        control.show(model);
        EXPECT_EQ(gtk_spinner_get_spinning(spinner), page == ControlWindowPage::pairing);
    }
    // The loop ended on the pairing page, so the control page is brought back before the new
    // pairing model arrives.
    model.page = ControlWindowPage::control;
    control.show(model);
    control.showPairing({"activationLogo", "Activate this Mac", std::nullopt, "Getting activation code…"});
    EXPECT_FALSE(gtk_spinner_get_spinning(spinner)) << "a new pairing model behind the control page";
}

TEST_F(GtkControlWindowTest, MenuCommandsFollowTheirLabelsAndEnabledStates) {
    int toggles = 0;
    AppMenuActions actions;
    actions.toggleOutput = [&] { ++toggles; };
    GtkAppMenus menus(application(), {"Tarvello Screen", "Check for Updates…", "Quit", "Output"}, actions);
    // The commands are actions of the application. They are activated here by their bare names,
    // while the shortcuts below name them with the "app." prefix.
    auto* group = G_ACTION_GROUP(application());

    menus.show({"About Tarvello Screen", "Show Output", false, false});
    // Activated directly, as a shortcut would do it, so the disabled state has to hold in the
    // action and not just in the menu's looks.
    g_action_group_activate_action(group, "toggle-output", nullptr);
    EXPECT_EQ(toggles, 0) << "a disabled command does nothing";
    EXPECT_FALSE(g_action_group_get_action_enabled(group, "check-for-updates"));

    menus.show({"About Tarvello Screen", "Hide Output", true, true});
    g_action_group_activate_action(group, "toggle-output", nullptr);
    EXPECT_EQ(toggles, 1);
    EXPECT_TRUE(g_action_group_get_action_enabled(group, "check-for-updates"));

    gchar** toggleKeys = gtk_application_get_accels_for_action(application(), "app.toggle-output");
    gchar** quitKeys = gtk_application_get_accels_for_action(application(), "app.quit");
    // The lists end with null, so an empty one has null at index 0; this guards the comparisons
    // below.
    ASSERT_TRUE(toggleKeys[0] && quitKeys[0]);
    // GTK writes the modifiers in its own order, Shift before Control, whatever order they were
    // set in.
    EXPECT_STREQ(toggleKeys[0], "<Shift><Control>o");
    EXPECT_STREQ(quitKeys[0], "<Control>q");
    g_strfreev(toggleKeys);
    g_strfreev(quitKeys);

    EXPECT_EQ(menuLabels(gtk_application_get_menubar(application())), shownMenuLabels);
}

TEST_F(GtkControlWindowTest, MenusTakeTheirItemsOutOfTheWindowsMenuBarWhenTheyGo) {
    GtkControlWindow control(application(), frame(), {});
    // What the window's own menu bar shows: it keeps the menus it was given when it was drawn.
    auto windowMenuLabels = [&] {
        // Looked up anew at each call, so it holds no pointer to a bar that has since been
        // replaced; no bar counts as no labels.
        GtkWidget* bar = findMenuBar(GTK_WIDGET(control.window()));
        return bar ? menuLabels(gtk_popover_menu_bar_get_menu_model(GTK_POPOVER_MENU_BAR(bar)))
                   : std::vector<std::string>{};
    };
    {
        // The inner block ends the menus while the window lives on, which is the order under test.
        GtkAppMenus menus(application(), {"Tarvello Screen", "Check for Updates…", "Quit", "Output"}, {});
        menus.show({"About Tarvello Screen", "Hide Output", true, false});
        // The window has to be drawn with the menus in place, otherwise its bar would have no
        // items to lose.
        showAndDraw(control.window());
        ASSERT_EQ(windowMenuLabels(), shownMenuLabels);
    }
    // No item is left to show a shortcut of a command that is gone (GTK's menu items release a shortcut of
    // theirs twice when theirs is taken away while they show it).
    EXPECT_EQ(windowMenuLabels(), std::vector<std::string>{});
}

// A plain TEST, since colorSchemeOf() works from its two arguments and needs no GTK session.
TEST(GtkColorScheme, DarkByPreferenceOrByTheThemesName) {
    struct Case {
        bool prefersDark;
        const char* theme;
        ColorScheme scheme;
    };
    // The name counts as dark when "dark" stands as its last part, after "-" or ":" and in either
    // case. "Darkly" merely begins with it and stays light.
    for (const Case& c :
         {Case{false, "Adwaita", ColorScheme::light}, Case{true, "Adwaita", ColorScheme::dark},
          Case{false, "Adwaita-dark", ColorScheme::dark}, Case{false, "Yaru:DARK", ColorScheme::dark},
          Case{false, "Darkly", ColorScheme::light}, Case{false, "", ColorScheme::light}}) {
        EXPECT_EQ(colorSchemeOf(c.prefersDark, c.theme), c.scheme) << c.theme << " " << c.prefersDark;
    }
}

}  // namespace
}  // namespace tarvello::testing

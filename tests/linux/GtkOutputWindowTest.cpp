// The output window, the monitors and keeping the display awake, on a real GTK in a private Xvfb session
// (one 1920x1080 monitor, no window manager, no screen saver program, no session manager).
#include <gtest/gtest.h>

#include <gdk/x11/gdkx.h>

#include <chrono>
#include <map>
#include <thread>

#include "FakeInhibitors.h"
#include "GtkSession.h"
#include "linux/MonitorIdentity.h"
#include "linux/OutputViewWidget.h"
#include "linux/gtk/GdkDisplays.h"
#include "linux/gtk/GtkOutputWindows.h"
#include "linux/gtk/InhibitPowerAssertions.h"

namespace tarvello::testing {
namespace {

using GtkOutputWindowTest = GtkSessionTest;

TEST_F(GtkOutputWindowTest, TheXvfbMonitorIsOneUnmirroredDisplayThatShowsTheControlWindow) {
    GdkDisplays displays(gdk_display_get_default(), loop);
    const auto connected = displays.connectedDisplays();
    ASSERT_EQ(connected.size(), 1u);
    EXPECT_EQ(connected[0].id, monitorUuid("", "screen", "screen"));
    EXPECT_EQ(connected[0].name, "screen");
    EXPECT_EQ(connected[0].frame, (DisplayRect{0, 0, XvfbSession::screenWidth, XvfbSession::screenHeight}));
    EXPECT_FALSE(connected[0].mirrored);
    EXPECT_EQ(displays.monitorWithId(connected[0].id) != nullptr, true);
    EXPECT_EQ(displays.monitorWithId("unknown"), nullptr);

    int changes = 0;
    Subscription watch = displays.onControlWindowDisplayChanged([&] { ++changes; });
    GtkWindow* control = GTK_WINDOW(gtk_window_new());
    displays.watchControlWindow(control);
    EXPECT_EQ(displays.controlWindowDisplayId(), std::nullopt) << "not on a monitor before it is shown";
    showAndDraw(control);
    EXPECT_EQ(displays.controlWindowDisplayId(), connected[0].id);
    EXPECT_GE(changes, 1);
    gtk_window_destroy(control);
    EXPECT_EQ(displays.controlWindowDisplayId(), std::nullopt);
}

TEST_F(GtkOutputWindowTest, OutputIsPlacedWindowedOrFullScreenOnBlackAndItsCloseOnlyAsks) {
    GdkDisplays displays(gdk_display_get_default(), loop);
    // The output view with nothing on its stage.
    GtkOutputWindows windows(application(), displays, loop, [] {
        return makeOutputViewWidget(gtk_label_new(""), ScreenOrientation::normal);
    });
    int closeRequests = 0;
    auto output = windows.make({"Tarvello Screen Output", 960, 540}, [&] { ++closeRequests; });
    const std::string id = displays.connectedDisplays().at(0).id;

    struct Case {
        OutputWindowMode mode;
        DisplayRect frame;
    };
    for (const Case& c : {Case{OutputWindowMode::windowed, {80, 80, 1760, 920}},
                          Case{OutputWindowMode::fullScreen, {0, 0, 1920, 1080}},
                          Case{OutputWindowMode::windowed, {80, 80, 1760, 920}}}) {
        SCOPED_TRACE(c.mode == OutputWindowMode::fullScreen ? "full screen" : "windowed");
        ASSERT_TRUE(output->present({c.mode, id, c.frame}));
        std::optional<Window> window;
        ASSERT_TRUE(runUntil([&] {
            window = session().findWindow("Tarvello Screen Output");
            auto area = window ? session().areaOf(*window) : std::nullopt;
            return area && area->x == c.frame.x && area->y == c.frame.y && area->width == c.frame.width &&
                   area->height == c.frame.height;
        })) << "placed at the frame";
        loop.runFor(0.3);
        for (int y = c.frame.y + 5; y < c.frame.y + c.frame.height; y += 151) {
            for (int x = c.frame.x + 5; x < c.frame.x + c.frame.width; x += 173)
                ASSERT_LT(session().pixelAt(x, y).brightness(), 8) << x << "," << y;
        }
    }

    // Its close button hides nothing by itself and never destroys it: the shell is asked, on a later turn.
    GtkWindow* shown = nullptr;
    for (GList* each = gtk_application_get_windows(application()); each; each = each->next) {
        if (g_strcmp0(gtk_window_get_title(GTK_WINDOW(each->data)), "Tarvello Screen Output") == 0)
            shown = GTK_WINDOW(each->data);
    }
    ASSERT_NE(shown, nullptr);
    gtk_window_close(shown);
    EXPECT_TRUE(runUntil([&] { return closeRequests == 1; }));
    EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(shown)));

    output->hide();
    EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(shown)));
    output.reset();
    loop.runFor(0.1);
    EXPECT_FALSE(session().findWindow("Tarvello Screen Output") &&
                 session().isViewable(*session().findWindow("Tarvello Screen Output")));
}

// The answers of one set of assertions, as they come.
struct KeepAwakeAnswers {
    std::map<std::uint32_t, std::int32_t> byId;
    PowerAssertions::Answer answerFor(const std::uint32_t& id) {
        return [this, &id](std::int32_t status) { byId[id] = status; };
    }
};

TEST_F(GtkOutputWindowTest, KeepingAwakeFailsHonestlyWithoutXAndWithoutAnyInhibitor) {
    InhibitPowerAssertions power(loop, g_application_get_dbus_connection(G_APPLICATION(application())),
                                 nullptr, "app.tarvello.screen.tests");
    KeepAwakeAnswers answers;
    std::uint32_t id = 0;
    id = power.create("Playlist presentation", answers.answerFor(id));
    EXPECT_NE(id, 0u);
    EXPECT_TRUE(answers.byId.empty()) << "answered from inside the call";
    ASSERT_TRUE(runUntil([&] { return answers.byId.count(id) > 0; }));
    EXPECT_NE(answers.byId[id], 0);
    power.release(id);
    power.release(12345);  // unknown ids are ignored
}

TEST_F(GtkOutputWindowTest, KeepingAwakeFallsBackToTheScreenSaverAndGivesBackWhatItGets) {
    FakeInhibitors saver(session().environment().at("DBUS_SESSION_BUS_ADDRESS"),
                         FakeInhibitors::Kind::grantingScreenSaver);
    ASSERT_TRUE(saver.owned());
    const std::string inhibit = "Inhibit app.tarvello.screen.tests Playlist presentation";
    // The service answers on a thread of its own: the loop is run in slices while it is watched.
    auto runUntilServed = [&](std::size_t calls) {
        return waitFor(
            [&] {
                loop.runFor(0.02);
                return saver.calls().size() == calls;
            },
            5);
    };
    {
        InhibitPowerAssertions power(loop, g_application_get_dbus_connection(G_APPLICATION(application())),
                                     nullptr, "app.tarvello.screen.tests");
        KeepAwakeAnswers answers;
        std::uint32_t first = 0;
        std::uint32_t second = 0;
        first = power.create("Playlist presentation", answers.answerFor(first));
        second = power.create("Playlist presentation", answers.answerFor(second));
        EXPECT_NE(first, second);
        ASSERT_TRUE(runUntil([&] { return answers.byId.size() == 2; }));
        EXPECT_EQ(answers.byId[first], 0);
        EXPECT_EQ(answers.byId[second], 0);
        power.release(first);
        power.release(first);  // once only

        // Released while the screen saver is still being asked: what it grants later goes back at once.
        saver.holdAnswers();
        std::uint32_t third = 0;
        third = power.create("Playlist presentation", answers.answerFor(third));
        ASSERT_TRUE(runUntilServed(4));
        power.release(third);
        saver.answerHeldBack();
        EXPECT_TRUE(runUntilServed(5));
        loop.runFor(0.2);
        EXPECT_EQ(answers.byId.count(third), 0u) << "a released assertion was answered";
        // The second is ended with the object.
    }
    EXPECT_TRUE(runUntilServed(6));
    const std::vector<std::string> expected = {inhibit, inhibit,        "UnInhibit 42",
                                               inhibit, "UnInhibit 42", "UnInhibit 42"};
    EXPECT_EQ(saver.calls(), expected);
}

// The X server's own screen saver, read from another client: set to start after one idle second, it stays
// off while an assertion holds (DPMS too, where the server has it) and starts again once released.
TEST_F(GtkOutputWindowTest, KeepingAwakeHoldsTheXServersScreenSaverAndDpmsAndGivesThemBack) {
    Display* xdisplay = gdk_x11_display_get_xdisplay(gdk_display_get_default());
    const std::optional<bool> dpmsBefore = session().dpmsEnabled();
    auto idleLongEnough = [&] {
        session().setScreenSaverTimeout(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    };
    {
        InhibitPowerAssertions power(loop, nullptr, xdisplay, "app.tarvello.screen.tests");
        KeepAwakeAnswers answers;
        std::uint32_t id = 0;
        id = power.create("Playlist presentation", answers.answerFor(id));
        ASSERT_TRUE(runUntil([&] { return answers.byId.count(id) > 0; }));
        EXPECT_EQ(answers.byId[id], 0) << "the X level counts as held";
        idleLongEnough();
        EXPECT_FALSE(session().screenSaverActive()) << "the screen saver started while held";
        if (dpmsBefore) {
            EXPECT_EQ(session().dpmsEnabled(), false);
        }

        power.release(id);
        XSync(xdisplay, False);
        idleLongEnough();
        EXPECT_TRUE(session().screenSaverActive()) << "the screen saver stays suspended after the release";
        EXPECT_EQ(session().dpmsEnabled(), dpmsBefore);

        // One held when the object goes is given back with it.
        id = power.create("Playlist presentation", answers.answerFor(id));
    }
    XSync(xdisplay, False);
    idleLongEnough();
    EXPECT_TRUE(session().screenSaverActive()) << "still suspended after the object went";
    EXPECT_EQ(session().dpmsEnabled(), dpmsBefore);
    session().setScreenSaverTimeout(-1);
}

}  // namespace
}  // namespace tarvello::testing

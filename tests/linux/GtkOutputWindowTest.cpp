// The output window, the monitors and keeping the display awake, on a real GTK in a private Xvfb session
// (one 1920x1080 monitor, no window manager, no screen saver, no session manager).
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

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

TEST_F(GtkOutputWindowTest, KeepingAwakeFailsHonestlyWithoutAnyInhibitor) {
    InhibitPowerAssertions power(application(), "app.tarvello.screen.tests");
    const auto created = power.create("Playlist presentation");
    EXPECT_NE(created.status, 0);
    EXPECT_EQ(created.id, 0u);
    power.release(created.id);
    power.release(12345);  // unknown ids are ignored
}

// A screen saver on the session bus that grants every request, served on a thread of its own (the program
// calls it synchronously).
class FakeScreenSaver {
  public:
    explicit FakeScreenSaver(const std::string& busAddress) {
        thread_ = std::thread([this, busAddress] { serve(busAddress); });
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [&] { return started_; });
    }
    ~FakeScreenSaver() {
        g_main_loop_quit(loop_);
        thread_.join();
    }
    bool owned() const { return owned_; }
    std::vector<std::string> calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }

  private:
    void serve(const std::string& address) {
        GMainContext* context = g_main_context_new();
        g_main_context_push_thread_default(context);
        loop_ = g_main_loop_new(context, FALSE);
        GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
            address.c_str(),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
        GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(
            "<node><interface name='org.freedesktop.ScreenSaver'>"
            "<method name='Inhibit'><arg type='s' direction='in'/><arg type='s' direction='in'/>"
            "<arg type='u' direction='out'/></method>"
            "<method name='UnInhibit'><arg type='u' direction='in'/></method></interface></node>",
            nullptr);
        static const GDBusInterfaceVTable vtable = {&FakeScreenSaver::methodCalled, nullptr, nullptr, {}};
        const guint object =
            bus ? g_dbus_connection_register_object(bus, "/org/freedesktop/ScreenSaver", node->interfaces[0],
                                                    &vtable, this, nullptr, nullptr)
                : 0;
        GVariant* reply =
            bus ? g_dbus_connection_call_sync(
                      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                      "RequestName", g_variant_new("(su)", "org.freedesktop.ScreenSaver", 4u),
                      G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr)
                : nullptr;
        if (reply) {
            guint32 result = 0;
            g_variant_get(reply, "(u)", &result);
            owned_ = result == 1;  // the primary owner
            g_variant_unref(reply);
        }
        {
            std::lock_guard lock(mutex_);
            started_ = true;
        }
        ready_.notify_all();
        g_main_loop_run(loop_);
        if (object)
            g_dbus_connection_unregister_object(bus, object);
        g_dbus_node_info_unref(node);
        if (bus) {
            g_dbus_connection_close_sync(bus, nullptr, nullptr);
            g_object_unref(bus);
        }
        g_main_loop_unref(loop_);
        g_main_context_pop_thread_default(context);
        g_main_context_unref(context);
    }

    static void methodCalled(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                             GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self) {
        auto* saver = static_cast<FakeScreenSaver*>(self);
        std::lock_guard lock(saver->mutex_);
        if (g_strcmp0(method, "Inhibit") == 0) {
            const gchar* application = nullptr;
            const gchar* reason = nullptr;
            g_variant_get(parameters, "(&s&s)", &application, &reason);
            saver->calls_.push_back(std::string("Inhibit ") + application + " " + reason);
            g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", 42u));
        } else {
            guint32 cookie = 0;
            g_variant_get(parameters, "(u)", &cookie);
            saver->calls_.push_back("UnInhibit " + std::to_string(cookie));
            g_dbus_method_invocation_return_value(invocation, nullptr);
        }
    }

    std::thread thread_;
    GMainLoop* loop_ = nullptr;
    mutable std::mutex mutex_;
    std::condition_variable ready_;
    bool started_ = false;
    std::atomic<bool> owned_ = false;
    std::vector<std::string> calls_;
};

TEST_F(GtkOutputWindowTest, KeepingAwakeFallsBackToTheScreenSaverAndEndsWhatItHolds) {
    FakeScreenSaver saver(session().environment().at("DBUS_SESSION_BUS_ADDRESS"));
    ASSERT_TRUE(saver.owned());
    {
        InhibitPowerAssertions power(application(), "app.tarvello.screen.tests");
        const auto first = power.create("Playlist presentation");
        const auto second = power.create("Playlist presentation");
        EXPECT_EQ(first.status, 0);
        EXPECT_NE(first.id, 0u);
        EXPECT_NE(first.id, second.id);
        power.release(first.id);
        power.release(first.id);  // once only
        // The second is ended with the object.
    }
    const std::vector<std::string> expected = {"Inhibit app.tarvello.screen.tests Playlist presentation",
                                               "Inhibit app.tarvello.screen.tests Playlist presentation",
                                               "UnInhibit 42", "UnInhibit 42"};
    EXPECT_EQ(saver.calls(), expected);
}

}  // namespace
}  // namespace tarvello::testing

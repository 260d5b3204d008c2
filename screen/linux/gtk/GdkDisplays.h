// The displays port on GDK's monitors: ids, names and mirroring as MonitorIdentity makes them, work areas
// where the window system tells them (X11), and the monitor that shows the control window.
#pragma once

#include <gtk/gtk.h>

#include <memory>
#include <vector>

#include "base/MainLoop.h"
#include "base/Signal.h"
#include "linux/MonitorIdentity.h"
#include "linux/gtk/GObjectHandles.h"
#include "platform/Displays.h"

namespace tarvello {

class GdkDisplays final : public Displays {
  public:
    // Changes are announced on a later turn of `loop`, once per burst (a reconfiguration changes several
    // monitors at once). The display and the loop must outlive this object.
    GdkDisplays(GdkDisplay* display, MainLoop& loop);
    ~GdkDisplays() override;
    GdkDisplays(const GdkDisplays&) = delete;
    GdkDisplays& operator=(const GdkDisplays&) = delete;

    std::vector<ConnectedDisplay> connectedDisplays() const override;
    Subscription onDisplaysChanged(std::function<void()> handler) override;
    std::optional<std::string> controlWindowDisplayId() const override;
    Subscription onControlWindowDisplayChanged(std::function<void()> handler) override;

    // The window whose monitor `controlWindowDisplayId` answers; its mapping and moves between monitors
    // are announced. The window may go first.
    void watchControlWindow(GtkWindow* window);
    // The connected monitor with this id; null when there is none.
    GdkMonitor* monitorWithId(const std::string& id) const;

    // What GDK and the window system report of a monitor.
    static MonitorFacts factsOf(GdkMonitor* monitor);

  private:
    struct Announcer;
    static void monitorsChanged(GListModel*, guint, guint, guint, gpointer self);
    static void monitorChanged(GObject*, GParamSpec*, gpointer self);
    static void controlWindowRealized(GtkWidget* widget, gpointer self);
    static void controlWindowMapped(GtkWidget*, gpointer self);
    static void controlSurfaceMonitorChanged(GdkSurface*, GdkMonitor*, gpointer self);
    void followMonitors();
    void followControlSurface();
    std::vector<MonitorFacts> currentFacts() const;

    GdkDisplay* display_;
    std::shared_ptr<Announcer> displaysChanged_;
    std::shared_ptr<Announcer> controlWindowChanged_;
    SignalConnection listConnection_;
    std::vector<SignalConnection> monitorConnections_;
    WeakPointer<GtkWindow> controlWindow_;
    std::vector<SignalConnection> controlConnections_;
};

}  // namespace tarvello

/*
 * Reads the monitors of one GDK display into MonitorFacts, from which the display entries and ids
 * are made, and tells subscribers when something may have changed. GDK's signals from the monitor
 * list, from each monitor and from the watched window's surface do not reach subscribers directly:
 * they mark one of two announcers, which emits later from the main loop. The queries read GDK
 * afresh on each call, so a handler sees the state at the time of the announcement.
 * controlWindowDisplayId has an answer only after watchControlWindow was given a window and that
 * window is mapped.
 */
#include "linux/gtk/GdkDisplays.h"

#include <gdk/x11/gdkx.h>

#include "base/Guard.h"
#include "linux/gtk/X11Windows.h"

namespace tarvello {

// Turns any number of changes within one turn into one announcement on a later turn.
struct GdkDisplays::Announcer : std::enable_shared_from_this<Announcer> {
    explicit Announcer(MainLoop& loop) : loop(loop) {}

    void changed() {
        // The first change posts a task and later ones return here until it has run: three changes
        // in one turn give one post and one emit.
        if (pending)
            return;
        pending = true;
        // The task gets a weak reference, which is why the announcers are made with make_shared:
        // weak_from_this is empty for an object no shared_ptr owns.
        loop.post(guarded(weak_from_this(), [](Announcer& self) {
            // Cleared before emitting, so a change caused by a handler posts a new announcement
            // instead of being swallowed.
            self.pending = false;
            self.signal.emit();
        }));
    }

    MainLoop& loop;
    bool pending = false;
    Signal<> signal;
};

namespace {

std::string text(const char* value) {
    // GDK gives null for a manufacturer, model or connector it does not know, and a std::string
    // must not be built from null.
    return value ? value : "";
}

DisplayRect rectOf(const GdkRectangle& rectangle) {
    return {rectangle.x, rectangle.y, rectangle.width, rectangle.height};
}

}  // namespace

GdkDisplays::GdkDisplays(GdkDisplay* display, MainLoop& loop)
    : display_(display),
      displaysChanged_(std::make_shared<Announcer>(loop)),
      controlWindowChanged_(std::make_shared<Announcer>(loop)) {
    listConnection_ =
        connectSignal(gdk_display_get_monitors(display_), "items-changed", &monitorsChanged, this);
    // Monitors already in the list cause no "items-changed", so they are followed here.
    followMonitors();
}

GdkDisplays::~GdkDisplays() = default;

MonitorFacts GdkDisplays::factsOf(GdkMonitor* monitor) {
    MonitorFacts facts;
    facts.manufacturer = text(gdk_monitor_get_manufacturer(monitor));
    facts.model = text(gdk_monitor_get_model(monitor));
    facts.connector = text(gdk_monitor_get_connector(monitor));
    GdkRectangle geometry{};
    gdk_monitor_get_geometry(monitor, &geometry);
    facts.frame = rectOf(geometry);
    facts.workArea = facts.frame;
    if (GDK_IS_X11_MONITOR(monitor)) {
        GdkRectangle workArea{};
        gdk_x11_monitor_get_workarea(monitor, &workArea);
        // An empty area is not taken over: a reported 0 x 0 leaves the whole frame as the work
        // area, as on window systems other than X11.
        if (workArea.width > 0 && workArea.height > 0)
            facts.workArea = rectOf(workArea);
    }
    return facts;
}

std::vector<MonitorFacts> GdkDisplays::currentFacts() const {
    const auto severalOutputs = x11::connectorsDrivingSeveralOutputs(display_);
    GListModel* monitors = gdk_display_get_monitors(display_);
    std::vector<MonitorFacts> facts;
    const guint count = g_list_model_get_n_items(monitors);
    for (guint i = 0; i < count; ++i) {
        // g_list_model_get_item returns a new reference; adopting it releases it at the end of
        // each pass.
        auto monitor = GObjectRef<GdkMonitor>::adopt(GDK_MONITOR(g_list_model_get_item(monitors, i)));
        facts.push_back(factsOf(monitor.get()));
        facts.back().drivesSeveralOutputs = severalOutputs.contains(facts.back().connector);
    }
    return facts;
}

std::vector<ConnectedDisplay> GdkDisplays::connectedDisplays() const {
    return connectedDisplaysOf(currentFacts());
}

GdkMonitor* GdkDisplays::monitorWithId(const std::string& id) const {
    GListModel* monitors = gdk_display_get_monitors(display_);
    const guint count = g_list_model_get_n_items(monitors);
    for (guint i = 0; i < count; ++i) {
        auto monitor = GObjectRef<GdkMonitor>::adopt(GDK_MONITOR(g_list_model_get_item(monitors, i)));
        const auto facts = factsOf(monitor.get());
        // The id is computed from the same three facts as in controlWindowDisplayId, so an id from
        // there finds its monitor here. If two monitors share an id, the first in the list wins.
        if (monitorUuid(facts.manufacturer, facts.model, facts.connector) == id)
            return monitor.get();  // the display's list keeps it alive
    }
    return nullptr;
}

Subscription GdkDisplays::onDisplaysChanged(std::function<void()> handler) {
    return displaysChanged_->signal.subscribe(std::move(handler));
}

Subscription GdkDisplays::onControlWindowDisplayChanged(std::function<void()> handler) {
    return controlWindowChanged_->signal.subscribe(std::move(handler));
}

std::optional<std::string> GdkDisplays::controlWindowDisplayId() const {
    if (!controlWindow_ || !gtk_widget_get_mapped(GTK_WIDGET(controlWindow_.get())))
        return std::nullopt;
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(controlWindow_.get()));
    GdkMonitor* monitor = surface ? gdk_display_get_monitor_at_surface(display_, surface) : nullptr;
    if (!monitor)
        return std::nullopt;
    const auto facts = factsOf(monitor);
    // A manufacturer alone is not enough for an id; either a model or a connector must be known as
    // well.
    if (facts.model.empty() && facts.connector.empty())
        return std::nullopt;
    return monitorUuid(facts.manufacturer, facts.model, facts.connector);
}

void GdkDisplays::watchControlWindow(GtkWindow* window) {
    // Signals of the window watched before are cut first. A null window just ends the watching.
    controlConnections_.clear();
    controlWindow_.reset(window);
    if (!window)
        return;
    controlConnections_.push_back(connectSignal(window, "realize", &controlWindowRealized, this));
    controlConnections_.push_back(connectSignal(window, "map", &controlWindowMapped, this));
    // A window realized earlier will not send "realize" for its present surface, so that surface
    // is followed at once.
    if (gtk_widget_get_realized(GTK_WIDGET(window)))
        followControlSurface();
}

// A window has a surface only once it is realized, so this runs from "realize" or for a window
// already realized.
void GdkDisplays::followControlSurface() {
    if (!controlWindow_)
        return;
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(controlWindow_.get()));
    if (!surface)
        return;
    controlConnections_.push_back(
        connectSignal(surface, "enter-monitor", &controlSurfaceMonitorChanged, this));
    controlConnections_.push_back(
        connectSignal(surface, "leave-monitor", &controlSurfaceMonitorChanged, this));
}

void GdkDisplays::followMonitors() {
    // The connections are rebuilt as a whole: monitors that left are let go, and those that stayed
    // are not connected twice.
    monitorConnections_.clear();
    GListModel* monitors = gdk_display_get_monitors(display_);
    const guint count = g_list_model_get_n_items(monitors);
    for (guint i = 0; i < count; ++i) {
        auto monitor = GObjectRef<GdkMonitor>::adopt(GDK_MONITOR(g_list_model_get_item(monitors, i)));
        monitorConnections_.push_back(connectSignal(monitor.get(), "notify", &monitorChanged, this));
    }
}

void GdkDisplays::monitorsChanged(GListModel*, guint, guint, guint, gpointer self) {
    auto* displays = static_cast<GdkDisplays*>(self);
    displays->followMonitors();
    displays->displaysChanged_->changed();
}

void GdkDisplays::monitorChanged(GObject*, GParamSpec*, gpointer self) {
    static_cast<GdkDisplays*>(self)->displaysChanged_->changed();
}

void GdkDisplays::controlWindowRealized(GtkWidget*, gpointer self) {
    static_cast<GdkDisplays*>(self)->followControlSurface();
}

// Mapping counts as a change because controlWindowDisplayId answers nothing while the window is
// unmapped.
void GdkDisplays::controlWindowMapped(GtkWidget*, gpointer self) {
    static_cast<GdkDisplays*>(self)->controlWindowChanged_->changed();
}

// Moving between monitors can send both an enter and a leave; within one turn the announcer merges
// them.
void GdkDisplays::controlSurfaceMonitorChanged(GdkSurface*, GdkMonitor*, gpointer self) {
    static_cast<GdkDisplays*>(self)->controlWindowChanged_->changed();
}

}  // namespace tarvello

/*
 * Turns two kinds of operating-system notice into the signals behind onWake and onTimeZoneChange,
 * driven by the GLib main context. For waking, the constructor asks for the system bus without
 * waiting, busReady subscribes once it arrives, and prepareForSleep emits on resume. For the zone,
 * each relevant file event restarts a timer, and when it runs out the cached zones are refreshed
 * before subscribers are told. The callbacks get the object as a raw pointer, so the destructor
 * has to undo every registration.
 */
#include "linux/LinuxSystemEvents.h"

#include <gio/gio.h>
#include <unicode/timezone.h>

#include <cstdlib>
#include <ctime>

namespace tarvello {

namespace {
// Replacing /etc/localtime is a burst of file events (unlink, create, rename); they are taken as one change
// once the burst has settled.
constexpr unsigned zoneSettleMilliseconds = 200;
}  // namespace

std::vector<std::filesystem::path> LinuxSystemEvents::defaultZoneFiles() {
    std::vector<std::filesystem::path> files{"/etc/localtime"};
    // TZ wins over /etc/localtime. A zone name ("Europe/Berlin", ":Europe/Berlin") or a file path names a
    // zone file whose replacement (a time-zone data update) changes the local rules as well.
    if (const char* tz = std::getenv("TZ"); tz != nullptr && *tz != '\0') {
        std::string value = tz;
        if (value.front() == ':')
            value.erase(0, 1);
        // With TZ=":Europe/Berlin" the colon is dropped and the result is
        // /usr/share/zoneinfo/Europe/Berlin; an absolute path is taken as it stands.
        std::filesystem::path path(value);
        if (path.is_relative())
            path = std::filesystem::path("/usr/share/zoneinfo") / path;
        // A lone ":" leaves an empty name, which would otherwise put the whole zoneinfo directory
        // under watch. Values containing ".." are skipped, so a relative name stays below that
        // directory.
        if (!value.empty() && value.find("..") == std::string::npos)
            files.push_back(path);
    }
    return files;
}

LinuxSystemEvents::LinuxSystemEvents() : LinuxSystemEvents(defaultZoneFiles()) {}

LinuxSystemEvents::LinuxSystemEvents(std::vector<std::filesystem::path> zoneFiles) {
    cancellable_ = g_cancellable_new();
    // Asynchronous, so a slow or absent bus does not hold up construction; bus_ stays null until
    // busReady has run from the main loop.
    g_bus_get(G_BUS_TYPE_SYSTEM, cancellable_,
              reinterpret_cast<GAsyncReadyCallback>(&LinuxSystemEvents::busReady), this);
    for (const auto& path : zoneFiles) {
        GFile* file = g_file_new_for_path(path.c_str());
        GError* error = nullptr;
        // WATCH_MOVES makes a rename onto the file arrive as RENAMED or MOVED_IN, both of which
        // zoneFileChanged accepts. A file that cannot be watched is reported and skipped, and the
        // others are still tried.
        GFileMonitor* monitor = g_file_monitor_file(file, G_FILE_MONITOR_WATCH_MOVES, nullptr, &error);
        g_object_unref(file);
        if (monitor == nullptr) {
            g_message("time zone watch on %s unavailable: %s", path.c_str(), error ? error->message : "?");
            g_clear_error(&error);
            continue;
        }
        g_signal_connect(monitor, "changed", G_CALLBACK(&LinuxSystemEvents::zoneFileChanged), this);
        monitors_.push_back(monitor);
    }
}

LinuxSystemEvents::~LinuxSystemEvents() {
    // Makes a request for the bus that is still pending finish with the cancelled error, on which
    // busReady leaves the destroyed object alone.
    g_cancellable_cancel(cancellable_);
    g_object_unref(cancellable_);
    if (bus_ != nullptr) {
        if (sleepSubscription_ != 0)
            g_dbus_connection_signal_unsubscribe(bus_, sleepSubscription_);
        g_object_unref(bus_);
    }
    for (GFileMonitor* monitor : monitors_) {
        g_signal_handlers_disconnect_by_data(monitor, this);
        g_file_monitor_cancel(monitor);
        g_object_unref(monitor);
    }
    // A timer still running would call zoneSettled on the destroyed object.
    if (zoneSettleSource_ != 0)
        g_source_remove(zoneSettleSource_);
}

SystemEventRegistration LinuxSystemEvents::onWake(std::function<void()> handler) {
    return wake_.subscribe(std::move(handler));
}

SystemEventRegistration LinuxSystemEvents::onTimeZoneChange(std::function<void()> handler) {
    return timeZone_.subscribe(std::move(handler));
}

void LinuxSystemEvents::busReady(void*, void* result, void* self) {
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_finish(static_cast<GAsyncResult*>(result), &error);
    if (bus == nullptr) {
        // Cancelled means the object is gone: touch nothing of it.
        if (!g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
            g_message("system bus unavailable, wake from sleep is not observed: %s", error->message);
        }
        g_clear_error(&error);
        return;
    }
    auto* events = static_cast<LinuxSystemEvents*>(self);
    // g_bus_get_finish hands over a reference, which the destructor releases.
    events->bus_ = bus;
    events->sleepSubscription_ = g_dbus_connection_signal_subscribe(
        bus, "org.freedesktop.login1", "org.freedesktop.login1.Manager", "PrepareForSleep",
        "/org/freedesktop/login1", nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
        reinterpret_cast<GDBusSignalCallback>(&LinuxSystemEvents::prepareForSleep), events, nullptr);
}

void LinuxSystemEvents::prepareForSleep(GDBusConnection*, const char*, const char*, const char*, const char*,
                                        void* params, void* self) {
    auto* parameters = static_cast<GVariant*>(params);
    // g_variant_get needs a value that matches its format string, so a signal of any other shape
    // is ignored.
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(b)")))
        return;
    gboolean goingToSleep = FALSE;
    g_variant_get(parameters, "(b)", &goingToSleep);
    // PrepareForSleep(true) comes before suspending, PrepareForSleep(false) after resuming.
    if (!goingToSleep)
        static_cast<LinuxSystemEvents*>(self)->wake_.emit();
}

void LinuxSystemEvents::zoneFileChanged(GFileMonitor*, void*, void*, int event, void* self) {
    switch (static_cast<GFileMonitorEvent>(event)) {
        case G_FILE_MONITOR_EVENT_CHANGES_DONE_HINT:
        case G_FILE_MONITOR_EVENT_CREATED:
        case G_FILE_MONITOR_EVENT_DELETED:
        case G_FILE_MONITOR_EVENT_MOVED_IN:
        case G_FILE_MONITOR_EVENT_RENAMED:
        case G_FILE_MONITOR_EVENT_CHANGED:
            break;
        default:
            return;
    }
    auto* events = static_cast<LinuxSystemEvents*>(self);
    // Each event pushes the deadline back: events at 0, 50 and 120 ms lead to one change at about
    // 320 ms. The watched files share this one timer.
    if (events->zoneSettleSource_ != 0)
        g_source_remove(events->zoneSettleSource_);
    events->zoneSettleSource_ =
        g_timeout_add(zoneSettleMilliseconds, &LinuxSystemEvents::zoneSettled, events);
}

int LinuxSystemEvents::zoneSettled(void* self) {
    auto* events = static_cast<LinuxSystemEvents*>(self);
    // Returning G_SOURCE_REMOVE ends the source, so its id must be forgotten; otherwise the next
    // event or the destructor would try to remove a source that no longer exists.
    events->zoneSettleSource_ = 0;
    events->applyZoneChange();
    return G_SOURCE_REMOVE;
}

void LinuxSystemEvents::applyZoneChange() {
    // The C library and ICU each cache the local zone; both must read it again before anyone computes a
    // local time for the new zone.
    tzset();
    // adoptDefault takes ownership of the zone object that detectHostTimeZone creates, so nothing
    // is deleted here.
    icu::TimeZone::adoptDefault(icu::TimeZone::detectHostTimeZone());
    timeZone_.emit();
}

}  // namespace tarvello

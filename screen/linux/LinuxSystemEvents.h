// System events on Linux: logind's PrepareForSleep signal on the system bus tells of a wake, a file monitor
// on the local time zone file tells of a zone change.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "platform/SystemEvents.h"

typedef struct _GCancellable GCancellable;
typedef struct _GDBusConnection GDBusConnection;
typedef struct _GFileMonitor GFileMonitor;

namespace tarvello {

class LinuxSystemEvents final : public SystemEvents {
  public:
    // Must be built on the thread that runs the GLib main context; events are delivered there.
    // `zoneFiles` are the files whose change means a new local zone; by default /etc/localtime and the zone
    // file that TZ names, if any.
    LinuxSystemEvents();
    explicit LinuxSystemEvents(std::vector<std::filesystem::path> zoneFiles);
    ~LinuxSystemEvents() override;
    LinuxSystemEvents(const LinuxSystemEvents&) = delete;
    LinuxSystemEvents& operator=(const LinuxSystemEvents&) = delete;

    SystemEventRegistration onWake(std::function<void()> handler) override;
    SystemEventRegistration onTimeZoneChange(std::function<void()> handler) override;

    // The files watched for a zone change by default.
    static std::vector<std::filesystem::path> defaultZoneFiles();

  private:
    static void busReady(void* source, void* result, void* self);
    static void prepareForSleep(GDBusConnection*, const char*, const char*, const char*, const char*,
                                void* params, void* self);
    static void zoneFileChanged(GFileMonitor*, void*, void*, int event, void* self);
    static int zoneSettled(void* self);
    void applyZoneChange();

    Signal<> wake_;
    Signal<> timeZone_;
    GCancellable* cancellable_ = nullptr;
    GDBusConnection* bus_ = nullptr;
    unsigned sleepSubscription_ = 0;
    std::vector<GFileMonitor*> monitors_;
    unsigned zoneSettleSource_ = 0;
};

}  // namespace tarvello

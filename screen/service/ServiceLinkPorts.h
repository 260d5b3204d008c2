// What the service link (enrollment, heartbeat, sync) needs of the rest of the program. The references must
// outlive the link.
#pragma once

#include <cstdint>
#include <functional>

#include "base/Calendar.h"
#include "base/MainLoop.h"
#include "platform/Files.h"
#include "platform/Settings.h"
#include "service/API.h"
#include "service/MediaCache.h"
#include "service/NetworkMonitor.h"

namespace tarvello {

struct ServiceLinkPorts {
    MainLoop& loop;
    Files& files;
    Settings& settings;  // the managed configuration
    API& api;
    NetworkMonitor& monitor;
    MediaCache& mediaCache;
    // Uniform random numbers for the daily sync's delay; empty means a seeded standard engine.
    std::function<std::uint64_t()> random;
    // The calendar of the current time zone; empty means Calendar::current().
    std::function<Calendar()> calendar;
};

}  // namespace tarvello

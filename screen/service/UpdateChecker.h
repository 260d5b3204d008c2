// The status heartbeat: every 30 s a report of the screen's status, path, current item and play counts to
// "/sync/check"; a sync when the service's version is newer, an update is asked or a retry is pending; the
// remote start of a playlist; a hand-back to enrollment on HTTP 403. Also one sync when it starts and a daily
// sync between 03:00 and 04:00 local time. Main loop only.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "base/Date.h"
#include "base/Task.h"
#include "engine/AppStateRef.h"
#include "service/ServiceLinkPorts.h"
#include "service/ServiceRecords.h"

namespace tarvello {

class AppState;
class ActivationChecker;
class SyncManager;

class UpdateChecker {
  public:
    static constexpr double defaultCheckInterval = 30.0;
    static constexpr double dailySyncInterval = 86400.0;
    static constexpr double dailySyncOffset = 10800.0;  // 03:00 after the start of the day
    static constexpr std::uint64_t dailySyncMaxDelay = 3600;

    UpdateChecker(ServiceLinkPorts& ports, SyncManager& sync, double checkInterval = defaultCheckInterval);
    ~UpdateChecker();
    UpdateChecker(const UpdateChecker&) = delete;
    UpdateChecker& operator=(const UpdateChecker&) = delete;

    static UpdateChecker* shared() { return shared_; }
    static void setShared(UpdateChecker* checker) { shared_ = checker; }

    // Enrollment, started again on a 403 reply.
    void setActivationChecker(ActivationChecker* activation) { activation_ = activation; }

    // Starts the heartbeat (nothing while it runs): a sync at once, the first report one check interval
    // later, and a new daily sync timer.
    void start(AppState& state);
    // Stops the reports; the daily sync keeps its timer.
    void stop();
    bool isRunning() const { return checkTimer_.isActive(); }
    // The wall-clock time of the next daily sync, while one is armed.
    std::optional<Date> nextDailySync() const { return nextDailySync_; }

    // One status report with its consequences; never fails outward. While a report is under way a second
    // one is not sent (its plays stay counted for the next). Ends where it is once the state is gone.
    Task<void> check(AppStateRef state);

    // The next status reply starts a sync whatever the versions say.
    bool retrySyncNextCheck = false;

  private:
    void armDailySync(Date at);
    Task<void> runSync(AppStateRef state);
    Task<ApiResult<UpdateStatusResult>> sendReport(UpdateStatusParameters parameters);

    static inline UpdateChecker* shared_ = nullptr;

    ServiceLinkPorts& ports_;
    SyncManager& sync_;
    double checkInterval_;
    ActivationChecker* activation_ = nullptr;
    AppStateRef state_;
    Timer checkTimer_;
    Timer syncTimer_;
    std::optional<Date> nextDailySync_;
    bool reportInFlight_ = false;
    TaskScope tasks_;
};

// The first daily sync after `now`: the start of the next day plus 10800 + `randomDelay` seconds.
Date firstDailySync(Date now, const Calendar& calendar, std::uint64_t randomDelay);

// "Sync needed version: <flag> (<local> <remote>), needs update: <bool>, retry: <bool>"
std::string syncNeededLine(std::int64_t localVersion, const UpdateStatusResult& reply, bool retry);

}  // namespace tarvello

/*
 * Decides when the screen syncs: once at start, once a day at a partly random time, and whenever a
 * periodic status report shows a need. Each report sends the screen's state and play counts; the
 * reply can trigger a sync, start a playlist or, with a 403, send the screen back to activation.
 * The application state is held weakly and fetched again after each wait.
 */
#include "service/UpdateChecker.h"

#include <random>

#include "base/Log.h"
#include "base/ScopedFlag.h"
#include "engine/AppState.h"
#include "service/ActivationChecker.h"
#include "service/ScreenReport.h"
#include "service/SyncManager.h"

namespace tarvello {

Date firstDailySync(Date now, const Calendar& calendar, std::uint64_t randomDelay) {
    // Counts from the coming midnight, whatever the hour: 00:05 and 23:50 on the 10th both give
    // the start of the 11th. The calendar adds the day, so a day of 23 or 25 hours still ends at
    // midnight.
    Date nextDay = calendar.addingDays(calendar.startOfDay(now), 1);
    return nextDay.adding(UpdateChecker::dailySyncOffset + static_cast<double>(randomDelay));
}

std::string syncNeededLine(std::int64_t localVersion, const UpdateStatusResult& reply, bool retry) {
    return "Sync needed version: " + std::string(localVersion < reply.version ? "false" : "true") + " (" +
           std::to_string(localVersion) + " " + std::to_string(reply.version) +
           "), needs update: " + (reply.needsUpdate ? "true" : "false") +
           ", retry: " + (retry ? "true" : "false");
}

UpdateChecker::UpdateChecker(ServiceLinkPorts& ports, SyncManager& sync, double checkInterval)
    : ports_(ports), sync_(sync), checkInterval_(checkInterval), tasks_(ports.loop) {}

UpdateChecker::~UpdateChecker() = default;

void UpdateChecker::start(AppState& state) {
    if (checkTimer_.isActive())
        return;
    consoleLine(quoted("Update Checker Started"));
    // Set before anything is spawned or scheduled, since both timers read state_.
    state_ = state.weakRef();
    tasks_.spawn(runSync(state_));
    checkTimer_ = ports_.loop.scheduleTimer(
        checkInterval_, true, [this] { tasks_.spawn(check(state_)); }, 5.0);
    std::uint64_t random = ports_.random ? ports_.random() : std::random_device{}();
    Calendar calendar = ports_.calendar ? ports_.calendar() : Calendar::current();
    // The + 1 makes the maximum itself reachable: with a maximum of 10, the remainder runs from 0
    // to 10.
    armDailySync(firstDailySync(ports_.loop.now(), calendar, random % (dailySyncMaxDelay + 1)));
}

void UpdateChecker::armDailySync(Date at) {
    nextDailySync_ = at;
    syncTimer_ = ports_.loop.scheduleTimerAt(at, [this, at] {
        // Counts from the planned time, not from now, so a late timer does not shift the following
        // days.
        armDailySync(at.adding(dailySyncInterval));
        tasks_.spawn(runSync(state_));
    });
}

Task<void> UpdateChecker::runSync(AppStateRef state) {
    co_await sync_.sync(state);
}

// Ends the checks only. The daily timer stays armed until start() replaces it.
void UpdateChecker::stop() {
    if (!checkTimer_.isActive())
        return;
    checkTimer_.cancel();
    consoleLine(quoted("Update Checker Stopped"));
}

Task<ApiResult<UpdateStatusResult>> UpdateChecker::sendReport(UpdateStatusParameters parameters) {
    // Only the call itself counts as under way: reports go on while a sync it started runs.
    ScopedFlag inFlight(reportInFlight_);
    co_return co_await ports_.api.syncCheck(parameters);
}

Task<void> UpdateChecker::check(AppStateRef stateRef) {
    AppState* state = stateRef.get();
    if (!state || reportInFlight_)
        co_return;
    UpdateStatusParameters parameters;
    parameters.localIP = ports_.monitor.ipAddress.get();
    parameters.connectionType = ports_.monitor.connection.get();
    parameters.status = heartbeatStatus(*state);
    parameters.currentPath = currentPathWord(state->cards());
    parameters.currentId = heartbeatCurrentId(*state);
    // A snapshot taken before the call. If 3 plays are sent and 5 are counted when the reply
    // arrives, applyStatusReply still gets 3.
    parameters.playCountById = state->mediaPlayCountById.get();
    parameters.externalPlayCountById = state->externalMediaPlayCountById.get();

    ApiResult<UpdateStatusResult> reply = co_await sendReport(parameters);
    state = stateRef.get();
    if (!reply) {
        consoleLine(reply.error().description());
        if (state && reply.error().kind == ApiError::Kind::status && reply.error().status == 403) {
            state->setCards({Card::loading});
            // Comes before activation, because start() does nothing while the check timer is
            // active.
            stop();
            if (activation_)
                activation_->start(*state);
        }
        co_return;
    }
    if (!state)
        co_return;
    state->applyStatusReply(
        ReportedPlays{std::move(parameters.playCountById), std::move(parameters.externalPlayCountById)});
    std::int64_t localVersion = state->screen->version;
    // Local 4 against 5 syncs; 5 against 5 syncs only if one of the flags is set.
    if (localVersion < reply->version || reply->needsUpdate || retrySyncNextCheck) {
        consoleLine(quoted(syncNeededLine(localVersion, reply.value(), retrySyncNextCheck)));
        co_await sync_.sync(stateRef);
        state = stateRef.get();
    }
    // Runs after the sync, even a failed or skipped one, so the playlist starts from whatever
    // content is stored by then.
    if (state && reply->remotePlay)
        state->startPlaylist(*reply->remotePlay, true);
}

}  // namespace tarvello

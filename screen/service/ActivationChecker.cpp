/*
 * Polls the service until it reports the screen as activated, then hands over to the update
 * checker. Starting runs one check at once and repeats it on a timer; each check is a coroutine
 * that sends a fresh report of the device and waits for the reply. An accepted reply is applied to
 * the app state, and an activated one stops the timer and starts the updates. The app state is
 * held weakly, so a poll has to look it up again after waiting.
 */
#include "service/ActivationChecker.h"

#include "base/Log.h"
#include "base/ScopedFlag.h"
#include "engine/AppState.h"
#include "service/CacheMaintenance.h"
#include "service/ScreenReport.h"
#include "service/UpdateChecker.h"

namespace tarvello {

std::optional<std::string> managedConfigurationValue(const Settings& settings, std::string_view key) {
    nlohmann::json managed = settings.managedConfiguration();
    if (!managed.is_object())
        return std::nullopt;
    auto found = managed.find(std::string(key));
    // The type test is needed because get<std::string>() throws for other types; a number such as
    // 42 under the key counts as absent.
    if (found == managed.end() || !found->is_string())
        return std::nullopt;
    return found->get<std::string>();
}

ActivationChecker::ActivationChecker(ServiceLinkPorts& ports, UpdateChecker& updates, double pollInterval)
    : ports_(ports), updates_(updates), pollInterval_(pollInterval), polls_(ports.loop) {}

ActivationChecker::~ActivationChecker() = default;

void ActivationChecker::start(AppState& state) {
    // An active timer makes a second start do nothing, so there are no parallel timers and the
    // first state stays in use.
    if (timer_.isActive())
        return;
    state_ = state.weakRef();
    consoleLine(quoted("Activation Check Started"));
    polls_.spawn(check(state_));
    timer_ = ports_.loop.scheduleTimer(
        pollInterval_, true, [this] { polls_.spawn(check(state_)); }, 1.0);
}

void ActivationChecker::stop() {
    if (!timer_.isActive())
        return;
    // Ends only the timer. A poll already under way runs on, including the one that calls this
    // through applyResult.
    timer_.cancel();
    consoleLine(quoted("Activation Check Stopped"));
}

ActivationCheckParameters ActivationChecker::parameters(const AppState& state) {
    VolumeCapacity volume = ports_.mediaCache.measure();
    ActivationCheckParameters p;
    p.oldDeviceId = ports_.api.oldDeviceId();
    p.osVersion = ports_.api.osVersion();
    p.appVersion = ports_.api.appVersion();
    p.localIP = ports_.monitor.ipAddress.get();
    p.name = ports_.api.hostName();
    p.freeDiskSpace = std::to_string(volume.freeBytes);
    p.mediaDiskSpace = std::to_string(mediaCacheSize(ports_.files));
    p.totalDiskSpace = std::to_string(volume.totalBytes);
    p.currentPath = currentPathWord(state.cards());
    p.status = enrollmentStatus(state);
    p.connectionType = ports_.monitor.connection.get();
    p.hardwareModelIdentifier = ports_.api.hardwareModelIdentifier();
    // The four managed values are optional and stay unset when the configuration lacks them.
    p.activationKey = managedConfigurationValue(ports_.settings, "app.tarvello.activation-key");
    p.serialNumber = managedConfigurationValue(ports_.settings, "app.tarvello.serial");
    p.assetTag = managedConfigurationValue(ports_.settings, "app.tarvello.asset-tag");
    p.defaultName = managedConfigurationValue(ports_.settings, "app.tarvello.default-name");
    return p;
}

Task<void> ActivationChecker::check(AppStateRef stateRef) {
    AppState* state = stateRef.get();
    if (!state || pollInFlight_)
        co_return;
    // Held until the coroutine ends, so a timer tick during a slow request returns at the test
    // above instead of sending a second one.
    ScopedFlag inFlight(pollInFlight_);
    std::uint64_t poll = ++pollSequence_;
    consoleLine(quoted("Check Activation"));
    ActivationCheckParameters body = parameters(*state);
    ApiResult<ActivationCheckResult> reply = co_await ports_.api.activationCheck(body);
    // A failed poll changes no state; the next timer tick tries again.
    if (!reply) {
        consoleLine(reply.error().description());
        co_return;
    }
    // The state may have gone away during the wait, so the earlier pointer must not be reused.
    state = stateRef.get();
    // Replies apply in rising order only: once poll 4 has been applied, a late reply to poll 3 is
    // dropped.
    if (!state || poll <= lastAppliedPoll_)
        co_return;
    lastAppliedPoll_ = poll;
    applyResult(*state, reply.value());
}

void ActivationChecker::applyResult(AppState& state, const ActivationCheckResult& result) {
    // Applied before the activation test, so replies that leave the screen unactivated also reach
    // the state, and the updates start on a state that already has the result.
    state.applyEnrollmentReply(result);
    if (!result.activated)
        return;
    stop();
    updates_.start(state);
}

}  // namespace tarvello

// Enrollment: polls "/activation/check" at once and then every 30 s until the service says the screen is
// activated; each reply refreshes the screen's id, name and pairing code. An activated reply lifts the
// pairing (or loading) screen to home, stops the polling and starts the status heartbeat. Main loop only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/Task.h"
#include "engine/AppStateRef.h"
#include "service/ServiceLinkPorts.h"
#include "service/ServiceRecords.h"

namespace tarvello {

class AppState;
class UpdateChecker;

class ActivationChecker {
  public:
    static constexpr double defaultPollInterval = 30.0;

    ActivationChecker(ServiceLinkPorts& ports, UpdateChecker& updates,
                      double pollInterval = defaultPollInterval);
    ~ActivationChecker();
    ActivationChecker(const ActivationChecker&) = delete;
    ActivationChecker& operator=(const ActivationChecker&) = delete;

    static ActivationChecker* shared() { return shared_; }
    static void setShared(ActivationChecker* checker) { shared_ = checker; }

    // Polls at once and every poll interval (nothing while polling already).
    void start(AppState& state);
    void stop();
    bool isPolling() const { return timer_.isActive(); }

    // One poll. Polls never overlap: a tick while one is under way is skipped. A reply is applied only when
    // no later poll's reply was applied before it, and only while the state still exists.
    Task<void> check(AppStateRef state);
    void applyResult(AppState& state, const ActivationCheckResult& result);

    // The request body of this moment.
    ActivationCheckParameters parameters(const AppState& state);

  private:
    static inline ActivationChecker* shared_ = nullptr;

    ServiceLinkPorts& ports_;
    UpdateChecker& updates_;
    double pollInterval_;
    AppStateRef state_;
    Timer timer_;
    bool pollInFlight_ = false;
    std::uint64_t pollSequence_ = 0;
    std::uint64_t lastAppliedPoll_ = 0;
    TaskScope polls_;
};

// The managed configuration's string under `key`, or nothing.
std::optional<std::string> managedConfigurationValue(const Settings& settings, std::string_view key);

}  // namespace tarvello

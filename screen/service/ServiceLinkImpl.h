// The service link of the program: enrollment, the status heartbeat and the sync engine, wired to each other
// and to the service client, and the link the application state uses at start-up.
#pragma once

#include "engine/ServiceLink.h"
#include "service/ActivationChecker.h"
#include "service/ServiceLinkPorts.h"
#include "service/SyncManager.h"
#include "service/UpdateChecker.h"

namespace tarvello {

// How often the link asks the service while it waits; the defaults are what the service expects.
struct ServiceLinkIntervals {
    double enrollmentPoll = ActivationChecker::defaultPollInterval;
    double statusReport = UpdateChecker::defaultCheckInterval;
    double mediaStatusReport = SyncManager::defaultStatusUpdateInterval;
};

class ServiceLinkImpl final : public ServiceLink {
  public:
    // Installs the three as the shared instances and hooks the sync's retry flag into the client.
    explicit ServiceLinkImpl(ServiceLinkPorts ports, ServiceLinkIntervals intervals = {});
    ~ServiceLinkImpl() override;
    ServiceLinkImpl(const ServiceLinkImpl&) = delete;
    ServiceLinkImpl& operator=(const ServiceLinkImpl&) = delete;

    void startActivation(AppState& state) override { activation.start(state); }
    bool cleanLegacyCache() override;

    ServiceLinkPorts ports;
    SyncManager sync;
    UpdateChecker updates;
    ActivationChecker activation;
};

}  // namespace tarvello

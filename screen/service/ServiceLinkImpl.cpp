/*
 * Ties enrollment, heartbeat and sync to one another and to the service client, and undoes this on
 * destruction so that neither the client nor the shared pointers refer to dead members.
 */
#include "service/ServiceLinkImpl.h"

#include "service/CacheMaintenance.h"

namespace tarvello {

// The parameter hides the member of the same name, so `this->ports` is what the parts must be
// given.
ServiceLinkImpl::ServiceLinkImpl(ServiceLinkPorts ports, ServiceLinkIntervals intervals)
    : ports(ports),
      sync(this->ports, intervals.mediaStatusReport),
      updates(this->ports, sync, intervals.statusReport),
      activation(this->ports, updates, intervals.enrollmentPoll) {
    updates.setActivationChecker(&activation);
    sync.clearRetrySyncNextCheck = [this] { updates.retrySyncNextCheck = false; };
    this->ports.api.isSyncing = [this] { return sync.isSyncing.get(); };
    this->ports.api.markRetrySyncNextCheck = [this] { updates.retrySyncNextCheck = true; };
    SyncManager::setShared(&sync);
    UpdateChecker::setShared(&updates);
    ActivationChecker::setShared(&activation);
    if (!MediaCache::shared())
        MediaCache::setShared(&this->ports.mediaCache);
}

ServiceLinkImpl::~ServiceLinkImpl() {
    // The client outlives the link, and both hooks capture `this`.
    ports.api.isSyncing = nullptr;
    ports.api.markRetrySyncNextCheck = nullptr;
    if (SyncManager::shared() == &sync)
        SyncManager::setShared(nullptr);
    // Cleared only while it still points here, so another link installed since keeps its place.
    if (UpdateChecker::shared() == &updates)
        UpdateChecker::setShared(nullptr);
    if (ActivationChecker::shared() == &activation)
        ActivationChecker::setShared(nullptr);
    if (MediaCache::shared() == &ports.mediaCache)
        MediaCache::setShared(nullptr);
}

bool ServiceLinkImpl::cleanLegacyCache() {
    return tarvello::cleanLegacyCache(ports.files).ok();
}

}  // namespace tarvello

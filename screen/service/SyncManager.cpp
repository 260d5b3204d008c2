#include "service/SyncManager.h"

#include "base/Log.h"
#include "engine/AppState.h"
#include "service/CacheMaintenance.h"
#include "service/MediaRequirements.h"
#include "service/SyncApply.h"

namespace tarvello {

namespace {

template <class R>
R valueOrThrow(ApiResult<R> result) {
    if (!result)
        throw SyncError(SyncError::Kind::Service, result.error().description(), result.error().status);
    return std::move(result).value();
}

// Thrown when the state went away while the run waited: the run ends there.
struct StateGone {};

// The run's state after a wait.
AppState& liveState(const AppStateRef& state) {
    if (AppState* alive = state.get())
        return *alive;
    throw StateGone{};
}

}  // namespace

SyncError SyncError::of(Kind kind) {
    switch (kind) {
        case Kind::DownloadTempFileNotFound:
            return SyncError(kind, "DownloadTempFileNotFound");
        case Kind::NotEnoughStorage:
            return SyncError(kind, "NotEnoughStorage");
        case Kind::CacheDirectoryNotFound:
            return SyncError(kind, "CacheDirectoryNotFound");
        default:
            return SyncError(kind, "unknown");
    }
}

std::string_view toString(SyncManagerStatus status) {
    switch (status) {
        case SyncManagerStatus::Waiting:
            return "Waiting";
        case SyncManagerStatus::SyncingPlaylists:
            return "SyncingPlaylists";
        case SyncManagerStatus::DownloadingMedia:
            return "DownloadingMedia";
        case SyncManagerStatus::FinishingSync:
            return "FinishingSync";
    }
    return "Waiting";
}

SyncManager::SyncManager(ServiceLinkPorts& ports, double statusUpdateInterval)
    : ports_(ports), statusUpdateInterval_(statusUpdateInterval), reports_(ports.loop) {}

SyncManager::~SyncManager() = default;

Task<void> SyncManager::sync(AppState& state) {
    return sync(state.weakRef());
}

Task<void> SyncManager::sync(AppStateRef stateRef) {
    AppState* state = stateRef.get();
    if (!state)
        co_return;
    if (isSyncing.get()) {
        consoleLine(quoted("Already syncing... sync skipped"));
        co_return;
    }
    if (!state->activated.get()) {
        consoleLine(quoted("Not activated... sync skipped"));
        co_return;
    }
    consoleLine(quoted("Sync Started"));
    isSyncing = true;
    if (clearRetrySyncNextCheck)
        clearRetrySyncNextCheck();
    ports_.monitor.setStorageFull(false);
    ports_.monitor.setTarvelloError(false);
    status = SyncManagerStatus::SyncingPlaylists;
    totalDownloadSize = 0;
    downloadProgress = 0.0;
    mediaProgressById.clear();
    mediaStatus.clear();
    runState_ = stateRef;
    statusUpdateTimer =
        ports_.loop.scheduleTimer(statusUpdateInterval_, true, [this] { sendSyncStatusUpdate(); });

    std::optional<SyncError> failure;
    try {
        co_await runSteps(stateRef);
    } catch (const SyncError& error) {
        failure = error;
    } catch (const StateGone&) {
        endedWithoutState();
    } catch (const std::exception& error) {
        failure = SyncError(SyncError::Kind::Files, error.what());
    }
    if (failure && !stateRef)
        endedWithoutState();  // a reply that failed after the state went away is nobody's to report
    else if (failure)
        failed(*failure);
}

Task<void> SyncManager::runSteps(AppStateRef state) {
    SyncDataContent data = co_await fetchAccountStage(state);
    co_await stageSaved(state);
    SyncItemsContent items = co_await fetchPlaylistStage(state, data);
    status = SyncManagerStatus::DownloadingMedia;
    co_await stageSaved(state);
    CachingPlan plan = co_await fetchMediaStage(state, items);
    co_await cacheMedia(std::move(plan.neededIds), std::move(plan.records), std::move(items.itemsById),
                        std::move(items.itemIdsByMediaId));
    // The downloads took their time: the run ends here when the state went away meanwhile.
    (void)liveState(state);
    co_await finish(state);
}

Task<SyncDataContent> SyncManager::fetchAccountStage(AppStateRef state) {
    // Account images first, so that nothing of the reply is stored when one fails.
    SyncDataResult reply = valueOrThrow(co_await ports_.api.syncData());
    Result<std::vector<AccountImageDownload>> images =
        accountImageDownloads(ports_.files, reply.account, liveState(state).account.get());
    if (!images)
        throw SyncError::of(SyncError::Kind::CacheDirectoryNotFound);
    for (const AccountImageDownload& image : *images)
        co_await downloadFile(image.url, image.path, std::nullopt);
    SyncDataContent content = syncDataContent(reply);
    liveState(state).applySyncAccountStage(content);
    co_return content;
}

Task<SyncItemsContent> SyncManager::fetchPlaylistStage(AppStateRef state, const SyncDataContent& data) {
    SyncItemParameters parameters;
    parameters.ids = data.playlistOrder;
    SyncItemResults reply = valueOrThrow(co_await ports_.api.syncItems(parameters));
    SyncItemsContent items = syncItemsContent(reply, data.playlistOrder, data.playlistsById, data.events);
    liveState(state).applySyncPlaylistStage(items);
    co_return items;
}

Task<SyncManager::CachingPlan> SyncManager::fetchMediaStage(AppStateRef stateRef,
                                                            const SyncItemsContent& items) {
    SyncMediaParameters parameters;
    parameters.mediaIds = uniqueOrdered(items.mediaIds);
    parameters.externalIds = uniqueOrdered(items.externalIds);
    SyncMediaResults reply = valueOrThrow(co_await ports_.api.syncMedia(parameters));
    AppState& state = liveState(stateRef);
    std::map<std::string, Media> mediaById = items.mediaById;
    CachingPlan plan;
    plan.records = applySyncMedia(reply, mediaById);

    Result<MediaRequirements> requirements =
        evaluateMediaRequirements(ports_.files, std::move(mediaById), state.itemsById.get());
    if (!requirements)
        throw SyncError::of(SyncError::Kind::CacheDirectoryNotFound);
    reports_.spawn(sendFullMediaStatus(requirements->mediaStatusById, requirements->externalMediaStatusById,
                                       scheduledEventStatuses(state.events)));
    state.applySyncMediaStage(std::move(requirements->mediaById));
    // Files leave the cache only once the saved state no longer names them.
    co_await stageSaved(stateRef);
    if (Result<void> cleaned = cleanCache(liveState(stateRef)); !cleaned)
        throw SyncError(SyncError::Kind::Files, cleaned.error().message);
    plan.neededIds = inOrderOfFirstUse(std::move(requirements->neededIds), items.firstUse);
    co_return plan;
}

// A stored stage is on disk before the run makes its next call, so that a crash from then on keeps it and a
// later failure leaves it saved. A save that fails fails the run: the next launch would not find the stage.
Task<void> SyncManager::stageSaved(AppStateRef state) {
    const bool written = co_await liveState(state).saved();
    (void)liveState(state);
    if (!written)
        throw SyncError(SyncError::Kind::Files, "the saved state could not be written");
}

Task<void> SyncManager::finish(AppStateRef state) {
    consoleLine(quoted("Finished"));
    status = SyncManagerStatus::FinishingSync;
    statusUpdateTimer.cancel();
    sendSyncStatusUpdate();
    SyncFinishedParameters finished =
        syncFinishedParameters(measureDiskFigures(ports_.mediaCache, ports_.files));
    valueOrThrow(co_await ports_.api.syncFinished(finished));

    AppState& live = liveState(state);
    consoleLine(quoted("Finished Sync"));
    live.reconcilePlaybackAfterSync();
    isSyncing = false;
    if (clearRetrySyncNextCheck)
        clearRetrySyncNextCheck();
    status = SyncManagerStatus::Waiting;
}

void SyncManager::endedWithoutState() {
    isSyncing = false;
    statusUpdateTimer.cancel();
}

void SyncManager::failed(const SyncError& error) {
    if (error.kind == SyncError::Kind::NotEnoughStorage) {
        consoleLine(quoted("Sync Error: Not Enough Space"));
        isSyncing = false;
        if (clearRetrySyncNextCheck)
            clearRetrySyncNextCheck();
        ports_.monitor.setStorageFull(true);
        statusUpdateTimer.cancel();
        reports_.spawn(sendSyncFailed());
        return;
    }
    consoleLine(quoted(std::string("Sync Error: ") + error.what()));
    reports_.spawn(sendSyncFailed());
    isSyncing = false;
    ports_.monitor.setTarvelloError(true);
    statusUpdateTimer.cancel();
}

Task<void> SyncManager::sendSyncFailed() {
    SyncFinishedParameters parameters =
        syncFinishedParameters(measureDiskFigures(ports_.mediaCache, ports_.files));
    ApiResult<SyncFinishedResult> reply = co_await ports_.api.syncFailed(parameters);
    if (!reply)
        consoleLine(reply.error().description());
}

void SyncManager::reportMediaStatus(const std::string& mediaId, SyncState state) {
    AppState* appState = runState_.get();
    if (!appState)
        return;
    mediaStatus.record(mediaId, state, appState->mediaById.get());
}

void SyncManager::sendSyncStatusUpdate() {
    if (!isSyncing.get()) {
        statusUpdateTimer.cancel();
        return;
    }
    reports_.spawn(sendMediaStatusChanges());
}

Task<void> SyncManager::sendMediaStatusChanges() {
    MediaStatusQueue::Changes changes = mediaStatus.take();
    SyncMediaStatusParameters report =
        updateMediaStatusReport(std::move(changes), measureDiskFigures(ports_.mediaCache, ports_.files));
    // A failed update is dropped with its changes; the client's own call line shows the status.
    ApiResult<SyncMediaStatusResult> reply = co_await ports_.api.syncMediaStatus(report);
    (void)reply;
}

Task<void> SyncManager::sendFullMediaStatus(std::map<std::string, SyncState> mediaStatusById,
                                            std::map<std::string, SyncState> externalMediaStatusById,
                                            std::map<std::string, SyncState> eventStatusById) {
    SyncMediaStatusParameters report = fullMediaStatusReport(
        std::move(mediaStatusById), std::move(externalMediaStatusById), std::move(eventStatusById),
        measureDiskFigures(ports_.mediaCache, ports_.files));
    ApiResult<SyncMediaStatusResult> reply = co_await ports_.api.syncMediaStatus(report);
    if (!reply)
        consoleLine(quoted("Error " + reply.error().description()));
}

}  // namespace tarvello

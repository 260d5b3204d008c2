#include "service/SyncManager.h"

#include <algorithm>
#include <unordered_map>

#include "base/Log.h"
#include "service/CacheMaintenance.h"
#include "service/MediaRequirements.h"
#include "service/SyncApply.h"
#include "state/AppState.h"

namespace tarvello {

namespace {

template <class R>
R valueOrThrow(ApiResult<R> result) {
    if (!result)
        throw SyncError(SyncError::Kind::Service, result.error().description(), result.error().status);
    return std::move(result).value();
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

SyncManager::SyncManager(ServiceLinkPorts& ports) : ports_(ports), reports_(ports.loop) {}

SyncManager::~SyncManager() = default;

Task<void> SyncManager::sync(AppState& state) {
    if (isSyncing.get()) {
        consoleLine(quoted("Already syncing... sync skipped"));
        co_return;
    }
    if (!state.activated.get()) {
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
    runState_ = state.weakRef();
    statusUpdateTimer =
        ports_.loop.scheduleTimer(statusUpdateInterval, true, [this] { sendSyncStatusUpdate(); });

    std::optional<SyncError> failure;
    try {
        co_await runSteps(state);
    } catch (const SyncError& error) {
        failure = error;
    } catch (const std::exception& error) {
        failure = SyncError(SyncError::Kind::Files, error.what());
    }
    if (failure)
        failed(*failure);
}

Task<void> SyncManager::runSteps(AppState& state) {
    // The sync data; account images first, so that nothing of the reply is stored when one fails.
    SyncDataResult data = valueOrThrow(co_await ports_.api.syncData());
    Result<std::vector<AccountImageDownload>> images =
        accountImageDownloads(ports_.files, data.account, state.account.get());
    if (!images)
        throw SyncError::of(SyncError::Kind::CacheDirectoryNotFound);
    for (const AccountImageDownload& image : *images)
        co_await downloadFile(image.url, image.path, std::nullopt);
    SyncDataContent content = syncDataContent(data);
    state.account = content.account;
    Screen screen = state.screen.get();
    screen.name = content.screenName;
    state.screen = screen;
    screen.version = content.screenVersion;
    state.screen = screen;
    screen.orientation = content.screenOrientation;
    state.screen = screen;
    if (content.theme)
        state.theme = *content.theme;
    state.persist();

    // The items.
    SyncItemParameters itemParameters;
    itemParameters.ids = content.playlistOrder;
    SyncItemResults itemReply = valueOrThrow(co_await ports_.api.syncItems(itemParameters));
    SyncItemsContent items = syncItemsContent(itemReply, content.playlistOrder,
                                              std::move(content.playlistsById), std::move(content.events));
    state.playlistsById = items.playlistsById;
    state.itemsById = items.itemsById;
    state.events = items.events;
    state.scheduleEvents();
    state.persist();
    status = SyncManagerStatus::DownloadingMedia;

    // The media records.
    SyncMediaParameters mediaParameters;
    mediaParameters.mediaIds = uniqueOrdered(items.mediaIds);
    mediaParameters.externalIds = uniqueOrdered(items.externalIds);
    SyncMediaResults mediaReply = valueOrThrow(co_await ports_.api.syncMedia(mediaParameters));
    std::map<std::string, Media> mediaById = std::move(items.mediaById);
    std::map<std::string, SyncMediaResults::Media> records = applySyncMedia(mediaReply, mediaById);

    Result<MediaRequirements> requirements =
        evaluateMediaRequirements(ports_.files, std::move(mediaById), state.itemsById.get());
    if (!requirements)
        throw SyncError::of(SyncError::Kind::CacheDirectoryNotFound);
    reports_.spawn(sendFullMediaStatus(requirements->mediaStatusById, requirements->externalMediaStatusById,
                                       scheduledEventStatuses(state.events)));
    state.mediaById = std::move(requirements->mediaById);
    state.persist();
    if (Result<void> cleaned = cleanCache(state); !cleaned)
        throw SyncError(SyncError::Kind::Files, cleaned.error().message);

    // Downloads in order of first use; ids not used by any item go last, in the pass's order.
    std::unordered_map<std::string, std::size_t> firstUse;
    for (std::size_t i = 0; i < items.firstUse.size(); ++i)
        firstUse.emplace(items.firstUse[i], i);
    std::vector<std::string> needed = std::move(requirements->neededIds);
    std::stable_sort(needed.begin(), needed.end(), [&](const std::string& a, const std::string& b) {
        auto pa = firstUse.find(a);
        auto pb = firstUse.find(b);
        std::size_t ia = pa == firstUse.end() ? items.firstUse.size() : pa->second;
        std::size_t ib = pb == firstUse.end() ? items.firstUse.size() : pb->second;
        return ia < ib;
    });
    co_await cacheMedia(std::move(needed), std::move(records), std::move(items.itemsById),
                        std::move(items.itemIdsByMediaId));

    consoleLine(quoted("Finished"));
    status = SyncManagerStatus::FinishingSync;
    statusUpdateTimer.cancel();
    sendSyncStatusUpdate();
    SyncFinishedParameters finished =
        syncFinishedParameters(measureDiskFigures(ports_.mediaCache, ports_.files));
    valueOrThrow(co_await ports_.api.syncFinished(finished));

    consoleLine(quoted("Finished Sync"));
    state.reconcilePlaybackAfterSync();
    isSyncing = false;
    if (clearRetrySyncNextCheck)
        clearRetrySyncNextCheck();
    status = SyncManagerStatus::Waiting;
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

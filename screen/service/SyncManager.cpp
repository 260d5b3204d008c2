/*
 * Runs a sync as a chain of coroutine steps, one run at a time: account data, items, media
 * records, downloads and the closing call. The state is held by weak reference and looked up again
 * before it is used after a wait, since it can go away meanwhile. Each stage is stored and saved
 * before the run moves on. Steps hand errors back as values, and sync() decides whether the run
 * ends silently or is reported as failed. Meanwhile a timer sends status changes in tasks the run
 * does not wait for.
 */
#include "service/SyncManager.h"

#include "base/Log.h"
#include "engine/AppState.h"
#include "service/CacheMaintenance.h"
#include "service/MediaRequirements.h"
#include "service/SyncApply.h"

namespace tarvello {

namespace {

// Turns the client's result into the sync's own, so that steps have one error type to pass up. The
// client's status is kept beside the text.
template <class R>
SyncResult<R> fromReply(ApiResult<R> result) {
    if (!result)
        return SyncError{SyncError::Kind::Service, result.error().description(), result.error().status};
    return std::move(result).value();
}

SyncError stateGone() {
    return SyncError::of(SyncError::Kind::StateGone);
}

}  // namespace

// For kinds whose text is fixed. Service and file errors carry a text of their own and are built
// directly; through here they would read "unknown".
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

// Checks whether a run may start, resets the figures of the last one, and deals with the outcome
// of runSteps.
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
    // No co_await lies between the check above and this line, so a second call on the same loop
    // finds the flag set and is skipped.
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
    // Kept for reportMediaStatus, which is given no state of its own.
    runState_ = stateRef;
    statusUpdateTimer =
        ports_.loop.scheduleTimer(statusUpdateInterval_, true, [this] { sendSyncStatusUpdate(); });

    std::optional<SyncError> failure;
    try {
        SyncResult<void> outcome = co_await runSteps(stateRef);
        if (!outcome)
            failure = outcome.error();
    } catch (const std::exception& error) {
        // An exception from any step ends the run like a returned error; otherwise `isSyncing`
        // would stay true and block later runs.
        failure = SyncError{SyncError::Kind::Files, error.what()};
    }
    // finish() has already reset the flag and stopped the timer.
    if (!failure)
        co_return;
    // A reply that failed after the state went away is nobody's to report.
    if (failure->kind == SyncError::Kind::StateGone || !stateRef)
        endedWithoutState();
    else
        failed(*failure);
}

// The order is binding: items are asked for by the playlist order of the account stage, and media
// by the ids found in the items. The first error ends the chain, and stages stored before it stay.
SyncStep<void> SyncManager::runSteps(AppStateRef state) {
    SyncResult<SyncDataContent> data = co_await fetchAccountStage(state);
    if (!data)
        co_return data.error();
    SyncResult<void> saved = co_await stageSaved(state);
    if (!saved)
        co_return saved.error();
    SyncResult<SyncItemsContent> items = co_await fetchPlaylistStage(state, *data);
    if (!items)
        co_return items.error();
    status = SyncManagerStatus::DownloadingMedia;
    saved = co_await stageSaved(state);
    if (!saved)
        co_return saved.error();
    SyncResult<CachingPlan> plan = co_await fetchMediaStage(state, *items);
    if (!plan)
        co_return plan.error();
    // The maps are moved out, so `plan` and `items` must not be read after this call.
    SyncResult<void> cached =
        co_await cacheMedia(std::move(plan->neededIds), std::move(plan->records), std::move(items->itemsById),
                            std::move(items->itemIdsByMediaId));
    if (!cached)
        co_return cached.error();
    // The downloads took their time: the run ends here when the state went away meanwhile.
    if (!state.get())
        co_return stateGone();
    co_return co_await finish(state);
}

SyncStep<SyncDataContent> SyncManager::fetchAccountStage(AppStateRef state) {
    // Account images first, so that nothing of the reply is stored when one fails.
    SyncResult<SyncDataResult> reply = fromReply(co_await ports_.api.syncData());
    if (!reply)
        co_return reply.error();
    AppState* live = state.get();
    if (!live)
        co_return stateGone();
    Result<std::vector<AccountImageDownload>> images =
        accountImageDownloads(ports_.files, reply->account, live->account.get());
    // Whatever stopped a path from being made is reported as this one kind.
    if (!images)
        co_return SyncError::of(SyncError::Kind::CacheDirectoryNotFound);
    for (const AccountImageDownload& image : *images) {
        SyncResult<void> downloaded = co_await downloadFile(image.url, image.path, std::nullopt);
        if (!downloaded)
            co_return downloaded.error();
    }
    SyncDataContent content = syncDataContent(*reply);
    // The pointer from before the downloads may be stale, so it is looked up anew.
    live = state.get();
    if (!live)
        co_return stateGone();
    live->applySyncAccountStage(content);
    co_return content;
}

// `data` refers into the frame of runSteps, which waits for this step, so it stays valid across
// the co_await.
SyncStep<SyncItemsContent> SyncManager::fetchPlaylistStage(AppStateRef state, const SyncDataContent& data) {
    SyncItemParameters parameters;
    parameters.ids = data.playlistOrder;
    SyncResult<SyncItemResults> reply = fromReply(co_await ports_.api.syncItems(parameters));
    if (!reply)
        co_return reply.error();
    // Works on copies of the playlists and events, as `data` is const.
    SyncItemsContent items = syncItemsContent(*reply, data.playlistOrder, data.playlistsById, data.events);
    AppState* live = state.get();
    if (!live)
        co_return stateGone();
    live->applySyncPlaylistStage(items);
    co_return items;
}

// Asks for the media records, works out what the cache lacks, stores the result and returns what
// is to be downloaded.
SyncStep<SyncManager::CachingPlan> SyncManager::fetchMediaStage(AppStateRef stateRef,
                                                                const SyncItemsContent& items) {
    SyncMediaParameters parameters;
    // The lists repeat an id for each item using it: {m1, m2, m1} is asked for as {m1, m2}.
    parameters.mediaIds = uniqueOrdered(items.mediaIds);
    parameters.externalIds = uniqueOrdered(items.externalIds);
    SyncResult<SyncMediaResults> reply = fromReply(co_await ports_.api.syncMedia(parameters));
    if (!reply)
        co_return reply.error();
    AppState* state = stateRef.get();
    if (!state)
        co_return stateGone();
    // Starts with the streams, which are not asked for here, so that the media stage holds them
    // next to the records added below.
    std::map<std::string, Media> mediaById = items.mediaById;
    CachingPlan plan;
    plan.records = applySyncMedia(*reply, mediaById);

    Result<MediaRequirements> requirements =
        evaluateMediaRequirements(ports_.files, std::move(mediaById), state->itemsById.get());
    if (!requirements)
        co_return SyncError::of(SyncError::Kind::CacheDirectoryNotFound);
    // Spawned, not awaited, so a slow or failed report does not hold up the run. The maps are
    // copied into the task, and `requirements` remains usable below.
    reports_.spawn(sendFullMediaStatus(requirements->mediaStatusById, requirements->externalMediaStatusById,
                                       scheduledEventStatuses(state->events)));
    state->applySyncMediaStage(std::move(requirements->mediaById));
    // Files leave the cache only once the saved state no longer names them.
    SyncResult<void> saved = co_await stageSaved(stateRef);
    if (!saved)
        co_return saved.error();
    // Saving suspended this step, so the earlier pointer may no longer be valid.
    state = stateRef.get();
    if (!state)
        co_return stateGone();
    if (Result<void> cleaned = cleanCache(*state); !cleaned)
        co_return SyncError{SyncError::Kind::Files, cleaned.error().message};
    // Downloads follow the order of use, so media of the earliest playlists come first.
    plan.neededIds = inOrderOfFirstUse(std::move(requirements->neededIds), items.firstUse);
    co_return plan;
}

// A stored stage is on disk before the run makes its next call, so that a crash from then on keeps it and a
// later failure leaves it saved. A save that fails fails the run: the next launch would not find the stage.
SyncStep<void> SyncManager::stageSaved(AppStateRef state) {
    AppState* live = state.get();
    if (!live)
        co_return stateGone();
    const bool written = co_await live->saved();
    // Checked before `written`, so a state that went away ends the run silently instead of as a
    // failed save.
    if (!state.get())
        co_return stateGone();
    if (!written)
        co_return SyncError{SyncError::Kind::Files, "the saved state could not be written"};
    co_return SyncResult<void>();
}

// Closes the run. Until the service has accepted the closing call the run still counts as syncing,
// and an error here is handled by failed() like that of any other step.
SyncStep<void> SyncManager::finish(AppStateRef state) {
    consoleLine(quoted("Finished"));
    status = SyncManagerStatus::FinishingSync;
    statusUpdateTimer.cancel();
    // Sends the changes since the last tick. It must come while `isSyncing` is still true, as the
    // call does nothing otherwise.
    sendSyncStatusUpdate();
    SyncFinishedParameters finished =
        syncFinishedParameters(measureDiskFigures(ports_.mediaCache, ports_.files));
    SyncResult<SyncFinishedResult> reply = fromReply(co_await ports_.api.syncFinished(finished));
    if (!reply)
        co_return reply.error();

    AppState* live = state.get();
    if (!live)
        co_return stateGone();
    consoleLine(quoted("Finished Sync"));
    // Done before the flag falls, so playback is brought in line before another run can start.
    live->reconcilePlaybackAfterSync();
    isSyncing = false;
    if (clearRetrySyncNextCheck)
        clearRetrySyncNextCheck();
    status = SyncManagerStatus::Waiting;
    co_return SyncResult<void>();
}

// Only makes room for the next run: nothing is reported and no error is shown, as the state it
// would concern is gone.
void SyncManager::endedWithoutState() {
    isSyncing = false;
    statusUpdateTimer.cancel();
}

// Lack of storage is kept apart from other failures: it raises its own monitor flag and clears the
// retry mark. Other failures leave that mark as it is, so one set during the run survives them.
// Both kinds tell the service and stop the timer.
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
    consoleLine(quoted("Sync Error: " + error.description));
    reports_.spawn(sendSyncFailed());
    isSyncing = false;
    ports_.monitor.setTarvelloError(true);
    statusUpdateTimer.cancel();
}

// Sends the disk figures with the failure. If this call fails too, it is only logged and not tried
// again.
Task<void> SyncManager::sendSyncFailed() {
    SyncFinishedParameters parameters =
        syncFinishedParameters(measureDiskFigures(ports_.mediaCache, ports_.files));
    ApiResult<SyncFinishedResult> reply = co_await ports_.api.syncFailed(parameters);
    if (!reply)
        consoleLine(reply.error().description());
}

// A report that arrives after the state is gone is dropped, as there are no media to look the id
// up in.
void SyncManager::reportMediaStatus(const std::string& mediaId, SyncState state) {
    AppState* appState = runState_.get();
    if (!appState)
        return;
    mediaStatus.record(mediaId, state, appState->mediaById.get());
}

// Called by the timer and once by finish(). A tick that finds no run going stops the timer itself.
void SyncManager::sendSyncStatusUpdate() {
    if (!isSyncing.get()) {
        statusUpdateTimer.cancel();
        return;
    }
    reports_.spawn(sendMediaStatusChanges());
}

Task<void> SyncManager::sendMediaStatusChanges() {
    // Taken before the call, so that changes recorded while the reply is pending belong to the
    // next report.
    MediaStatusQueue::Changes changes = mediaStatus.take();
    SyncMediaStatusParameters report =
        updateMediaStatusReport(std::move(changes), measureDiskFigures(ports_.mediaCache, ports_.files));
    // A failed update is dropped with its changes; the client's own call line shows the status.
    ApiResult<SyncMediaStatusResult> reply = co_await ports_.api.syncMediaStatus(report);
    (void)reply;
}

// The maps are taken by value because the task is spawned and can outlast the step that started
// it; references would dangle.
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

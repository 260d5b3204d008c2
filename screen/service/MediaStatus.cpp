/*
 * Builds the parameters of the media-status and sync-finished reports and collects state changes
 * between update reports. Disk figures are measured once into a DiskFigures and then copied into
 * whichever report is being built. Changes go into the queue through record, leave it through
 * take, and end up in updateMediaStatusReport. A full report sets reset and carries event states;
 * an update report clears reset and carries only the changes.
 */
#include "service/MediaStatus.h"

#include <utility>

#include "service/CacheMaintenance.h"

namespace tarvello {

DiskFigures measureDiskFigures(MediaCache& cache, const Files& files) {
    // Free and total space come from this one measurement; the media folder is sized separately,
    // after it.
    VolumeCapacity volume = cache.measure();
    DiskFigures figures;
    figures.freeDiskSpace = std::to_string(volume.freeBytes);
    figures.mediaDiskSpace = std::to_string(mediaCacheSize(files));
    figures.totalDiskSpace = std::to_string(volume.totalBytes);
    return figures;
}

SyncFinishedParameters syncFinishedParameters(const DiskFigures& figures) {
    SyncFinishedParameters parameters;
    parameters.freeDiskSpace = figures.freeDiskSpace;
    parameters.mediaDiskSpace = figures.mediaDiskSpace;
    parameters.totalDiskSpace = figures.totalDiskSpace;
    return parameters;
}

std::map<std::string, SyncState> scheduledEventStatuses(const std::vector<ScheduledEvent>& events) {
    std::map<std::string, SyncState> statuses;
    // Events that share an id end up as one entry.
    for (const ScheduledEvent& event : events)
        statuses[event.id()] = SyncState::Cached;
    return statuses;
}

SyncMediaStatusParameters fullMediaStatusReport(std::map<std::string, SyncState> mediaStatusById,
                                                std::map<std::string, SyncState> externalMediaStatusById,
                                                std::map<std::string, SyncState> eventStatusById,
                                                const DiskFigures& figures) {
    SyncMediaStatusParameters report;
    report.reset = true;
    report.mediaStatusById = std::move(mediaStatusById);
    report.externalMediaStatusById = std::move(externalMediaStatusById);
    report.scheduledEventStatusById = std::move(eventStatusById);
    report.freeDiskSpace = figures.freeDiskSpace;
    report.mediaDiskSpace = figures.mediaDiskSpace;
    report.totalDiskSpace = figures.totalDiskSpace;
    return report;
}

void MediaStatusQueue::record(const std::string& id, SyncState state,
                              const std::map<std::string, Media>& mediaById) {
    // The queue has no lock, so each access here first checks the thread.
    thread_.check("the media status queue");
    auto found = mediaById.find(id);
    if (found == mediaById.end())
        return;
    // The source decides the map, so the record must be known when the change is recorded; it
    // isn't looked up again later.
    const CacheableMedia* record = found->second.cacheable();
    if (!record)
        return;
    if (record->mediaSource == MediaSource::externalMedia)
        pending_.externalMediaStatusById[id] = state;
    else
        pending_.mediaStatusById[id] = state;
}

MediaStatusQueue::Changes MediaStatusQueue::take() {
    thread_.check("the media status queue");
    // Exchanging with a fresh value guarantees an empty queue, which a plain move would not. After
    // Downloading and then Cached for one id, take returns just Cached, and a second take returns
    // nothing.
    return std::exchange(pending_, Changes{});
}

SyncMediaStatusParameters updateMediaStatusReport(MediaStatusQueue::Changes changes,
                                                  const DiskFigures& figures) {
    SyncMediaStatusParameters report;
    report.reset = false;
    report.mediaStatusById = std::move(changes.mediaStatusById);
    report.externalMediaStatusById = std::move(changes.externalMediaStatusById);
    report.freeDiskSpace = figures.freeDiskSpace;
    report.mediaDiskSpace = figures.mediaDiskSpace;
    report.totalDiskSpace = figures.totalDiskSpace;
    return report;
}

}  // namespace tarvello

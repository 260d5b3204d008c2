// The media-status reports of a sync ("/sync/mediaStatus"): the disk figures every report carries, the full
// report after the requirement pass, and the queue of state changes that the update reports send.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "base/ThreadCheck.h"
#include "model/Media.h"
#include "model/ScheduledEvent.h"
#include "platform/Files.h"
#include "service/MediaCache.h"
#include "service/ServiceRecords.h"

namespace tarvello {

// The three disk figures of the service's reports, as decimal text ("0" when a figure cannot be read).
struct DiskFigures {
    std::string freeDiskSpace;
    std::string mediaDiskSpace;
    std::string totalDiskSpace;
};

// Measures the volume afresh into `cache` and the media folder's size.
DiskFigures measureDiskFigures(MediaCache& cache, const Files& files);
SyncFinishedParameters syncFinishedParameters(const DiskFigures& figures);

// "cached" for every scheduled event, recurring and one-off alike.
std::map<std::string, SyncState> scheduledEventStatuses(const std::vector<ScheduledEvent>& events);

SyncMediaStatusParameters fullMediaStatusReport(std::map<std::string, SyncState> mediaStatusById,
                                                std::map<std::string, SyncState> externalMediaStatusById,
                                                std::map<std::string, SyncState> eventStatusById,
                                                const DiskFigures& figures);

// Pending state changes of media records not yet sent in an update report. Main loop only.
class MediaStatusQueue {
  public:
    struct Changes {
        std::map<std::string, SyncState> mediaStatusById;
        std::map<std::string, SyncState> externalMediaStatusById;
    };

    // Files the change under the map of the record's source in `mediaById`; a later state of the same id
    // replaces the earlier one. Ids that are unknown or name a stream are ignored.
    void record(const std::string& id, SyncState state, const std::map<std::string, Media>& mediaById);
    // The pending changes; the queue is empty afterwards.
    Changes take();
    void clear() { pending_ = {}; }
    const Changes& pending() const { return pending_; }

  private:
    Changes pending_;
    ThreadAffinity thread_;
};

SyncMediaStatusParameters updateMediaStatusReport(MediaStatusQueue::Changes changes,
                                                  const DiskFigures& figures);

}  // namespace tarvello

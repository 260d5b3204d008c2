// The screen's one sync engine. A run fetches the sync data, the items and the media records, stores them
// into the application state in three stages, each on disk before the run goes on, works out which media
// files are missing, cleans the cache, downloads what is missing and tells the service that the sync
// finished or failed. While it runs, media-status reports go out every 15 s. Main loop only.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/Published.h"
#include "base/Result.h"
#include "base/Task.h"
#include "engine/AppStateRef.h"
#include "model/Playlist.h"
#include "service/MediaStatus.h"
#include "service/ServiceLinkPorts.h"
#include "service/SyncApply.h"
#include "service/SyncRecords.h"

namespace tarvello {

class AppState;

enum class SyncManagerStatus { Waiting, SyncingPlaylists, DownloadingMedia, FinishingSync };

struct MediaProgress {
    double size = 0;        // bytes, fixed
    double downloaded = 0;  // bytes received so far
};

// Why a run (or one of its downloads) stopped. `description` is what the run prints after "Sync Error: ".
// `StateGone`: the state went away while the run waited; the run ends there and reports nothing.
struct SyncError {
    enum class Kind {
        DownloadTempFileNotFound,
        NotEnoughStorage,
        CacheDirectoryNotFound,
        Service,
        Files,
        StateGone
    };
    Kind kind = Kind::Files;
    std::string description;
    int httpStatus = 0;
    static SyncError of(Kind kind);  // the system's own cases, described by their name
};

// A step of a run: its value, or why the run stops there.
template <class T>
using SyncResult = Result<T, SyncError>;
template <class T>
using SyncStep = Task<SyncResult<T>>;

class SyncManager : public ObservableObject {
  public:
    static constexpr double defaultStatusUpdateInterval = 15.0;

    explicit SyncManager(ServiceLinkPorts& ports, double statusUpdateInterval = defaultStatusUpdateInterval);
    ~SyncManager() override;
    SyncManager(const SyncManager&) = delete;
    SyncManager& operator=(const SyncManager&) = delete;

    // The process's one instance, installed by its owner.
    static SyncManager* shared() { return shared_; }
    static void setShared(SyncManager* manager) { shared_ = manager; }

    Published<bool> isSyncing{this, false};
    Published<SyncManagerStatus> status{this, SyncManagerStatus::Waiting};
    Published<double> downloadProgress{this, 0.0};
    std::map<std::string, MediaProgress> mediaProgressById;
    double totalDownloadSize = 0;
    MediaStatusQueue mediaStatus;
    Timer statusUpdateTimer;

    // Clears the heartbeat's retry flag (start of a run, successful end, lack of space). Set by the owner.
    std::function<void()> clearRetrySyncNextCheck;

    // One run; never fails outward. A run already under way, or a screen that is not activated, makes it
    // print its skip message and return at once. The run holds the state weakly: when the state goes away
    // while the run waits, the run ends there and reports nothing.
    Task<void> sync(AppStateRef state);
    Task<void> sync(AppState& state);

    // GET of `url` with only the "Referer" header into the app's tmp folder, then renamed over `path`.
    // Fails with Service for the client's failures, DownloadTempFileNotFound when the file cannot be put in
    // place; no partial file is ever left at `path`. With `trackMediaId`, counts the progress of that
    // media record. A body past `declaredSize` (with a little to spare), or past the client's own limit
    // without one, fails the download.
    SyncStep<void> downloadFile(std::string url, std::filesystem::path path,
                                std::optional<std::string> trackMediaId,
                                std::optional<std::int64_t> declaredSize = std::nullopt);

    // The caching stage: every needed record onto the disk, all at once, after one space check for all.
    SyncStep<void> cacheMedia(std::vector<std::string> neededIds,
                              std::map<std::string, SyncMediaResults::Media> records,
                              std::map<std::string, PlaylistItem> itemsById,
                              std::map<std::string, std::vector<std::string>> itemIdsByMediaId);

    // Queues a state change of a media record for the next update report (ignored outside a run, and for ids
    // that the state's media do not hold as cacheable records).
    void reportMediaStatus(const std::string& mediaId, SyncState state);
    // The 15 s tick: an update report while a run is active, else stops the timer.
    void sendSyncStatusUpdate();

  private:
    // What the caching stage is handed: the missing media in order of first use and the reply's records.
    struct CachingPlan {
        std::vector<std::string> neededIds;
        std::map<std::string, SyncMediaResults::Media> records;
    };

    SyncStep<void> runSteps(AppStateRef state);
    // The three stages that store content, each once its reply is in.
    SyncStep<SyncDataContent> fetchAccountStage(AppStateRef state);
    SyncStep<SyncItemsContent> fetchPlaylistStage(AppStateRef state, const SyncDataContent& data);
    SyncStep<CachingPlan> fetchMediaStage(AppStateRef state, const SyncItemsContent& items);
    // Waits for the stage just stored to be on disk; fails when its save failed.
    SyncStep<void> stageSaved(AppStateRef state);
    SyncStep<void> finish(AppStateRef state);
    void failed(const SyncError& error);
    void endedWithoutState();
    Task<void> sendFullMediaStatus(std::map<std::string, SyncState> mediaStatusById,
                                   std::map<std::string, SyncState> externalMediaStatusById,
                                   std::map<std::string, SyncState> eventStatusById);
    Task<void> sendMediaStatusChanges();
    Task<void> sendSyncFailed();
    SyncStep<void> cacheMediaTask(SyncMediaResults::Media record, bool captionsWanted);
    SyncStep<void> cacheMediaFiles(SyncMediaResults::Media record, bool captionsWanted);
    SyncStep<void> downloadMediaFiles(SyncMediaResults::Media record, bool captionsWanted);
    void markCached(const std::string& mediaId, std::optional<bool> subtitleCached);
    std::filesystem::path temporaryDownloadPath();

    static inline SyncManager* shared_ = nullptr;

    ServiceLinkPorts& ports_;
    double statusUpdateInterval_;
    AppStateRef runState_;
    std::uint64_t downloadCounter_ = 0;
    TaskScope reports_;
};

std::string_view toString(SyncManagerStatus status);

}  // namespace tarvello

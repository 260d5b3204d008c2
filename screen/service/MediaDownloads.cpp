// The caching stage of a sync and the one file download of the program.
#include <random>
#include <system_error>

#include "base/Log.h"
#include "engine/AppState.h"
#include "model/MediaCacheFiles.h"
#include "service/MediaRequirements.h"
#include "service/SyncManager.h"

namespace tarvello {

namespace {

// The error_code overload keeps a file system error from throwing; a path that can't be examined
// then counts as missing.
bool fileExists(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::exists(path, error);
}

// A cache path of a record; names that are not plain file names fail like a missing folder would, without
// ever forming a path.
SyncResult<std::filesystem::path> cachePathOf(CachePath path) {
    // A missing folder keeps its own error kind, so callers can tell it apart; other path failures
    // become Files and carry their message along.
    if (!path) {
        if (path.error().kind == CacheFileError::Kind::directoryNotFound)
            return SyncError::of(SyncError::Kind::CacheDirectoryNotFound);
        return SyncError{SyncError::Kind::Files, path.error().message};
    }
    return std::move(path).value();
}

// Awaits one step, noting its failure if it is the first of its group to fail.
Task<void> noteFirstFailure(SyncStep<void> step, std::optional<SyncError>& firstFailure) {
    // The outcome is stored instead of returned, so one failing step doesn't stop its siblings.
    // "First" means first to finish with a failure, not first in the list. No lock guards the
    // shared optional, so the steps of a group must resume on one thread.
    SyncResult<void> outcome = co_await step;
    if (!outcome && !firstFailure)
        firstFailure = outcome.error();
}

// Runs the steps side by side, every one to its end; then fails with the failure that came first, if any.
SyncStep<void> allSteps(std::vector<SyncStep<void>> steps) {
    // Each task holds a reference to this local. It stays valid because this coroutine's frame is
    // kept until whenAll has finished with the tasks.
    std::optional<SyncError> firstFailure;
    std::vector<Task<void>> tasks;
    tasks.reserve(steps.size());
    for (SyncStep<void>& step : steps)
        tasks.push_back(noteFirstFailure(std::move(step), firstFailure));
    co_await whenAll(std::move(tasks));
    if (firstFailure)
        co_return *firstFailure;
    co_return SyncResult<void>();
}

// A size given by the service may be a little off; a host that sends far more is not sending that file.
std::int64_t downloadLimit(std::int64_t declaredSize) {
    // The allowance is one percent, but at least 65,536 bytes. A declared 1,000,000 bytes gives
    // max(10,000, 65,536), so the limit is 1,065,536; a declared 10,000,000 gives 100,000 extra,
    // so 10,100,000.
    return declaredSize + std::max<std::int64_t>(declaredSize / 100, 64 * 1024);
}

}  // namespace

std::filesystem::path SyncManager::temporaryDownloadPath() {
    // The tag is drawn once per process and the counter grows with each call, so downloads running
    // side by side get different names. With tag 77 and the counter at 4, the next name is
    // download-77-5.tmp.
    static const std::uint64_t processTag = std::random_device{}();
    return ports_.files.temporaryDirectory() /
           ("download-" + std::to_string(processTag) + "-" + std::to_string(++downloadCounter_) + ".tmp");
}

SyncStep<void> SyncManager::downloadFile(std::string url, std::filesystem::path path,
                                         std::optional<std::string> trackMediaId,
                                         std::optional<std::int64_t> declaredSize) {
    // The body lands in the app's own tmp folder, on the cache's volume, and is renamed over the destination
    // only when complete: a failed or cut-off transfer never leaves a partial file in the media folder.
    std::error_code error;
    std::filesystem::create_directories(ports_.files.temporaryDirectory(), error);
    std::filesystem::path temporary = temporaryDownloadPath();

    // Turns one file's fraction into a share of the whole sync's progress. Downloads without a
    // media id, such as thumbnails and captions, don't count towards it.
    auto progress = [this, trackMediaId](double fraction) {
        if (!trackMediaId)
            return;
        auto entry = mediaProgressById.find(*trackMediaId);
        if (entry == mediaProgressById.end())
            return;
        // Only the growth since the last call is added, because several downloads feed the same
        // sum. With a size of 200 in a total of 400, a fraction of 0.25 adds 50/400 = 0.125; a
        // following 0.5 means 100 received and adds another 0.125, not 0.25.
        double received = entry->second.size * fraction;
        if (totalDownloadSize > 0)
            downloadProgress =
                downloadProgress.get() + (received - entry->second.downloaded) / totalDownloadSize;
        entry->second.downloaded = received;
    };
    // Stays empty when the caller passes no declared size, as for thumbnails and captions.
    std::optional<std::int64_t> maxBytes;
    if (declaredSize)
        maxBytes = downloadLimit(*declaredSize);
    // Adapts the callback download to the awaiter: an optional failure becomes an ApiResult. The
    // value true only marks success and is not read afterwards.
    auto start = [this, url, temporary, maxBytes, progress](std::function<void(ApiResult<bool>)> done) {
        return ports_.api.download(url, temporary, maxBytes, progress,
                                   [done](std::optional<ApiError> failure) {
                                       if (failure)
                                           done(std::move(*failure));
                                       else
                                           done(true);
                                   });
    };
    ApiAwaiter<bool> transfer(std::move(start));
    ApiResult<bool> outcome = co_await transfer;
    if (!outcome) {
        std::filesystem::remove(temporary, error);
        co_return SyncError{SyncError::Kind::Service, outcome.error().description(), outcome.error().status};
    }
    // A transfer that reports success must also have left its file; otherwise the rename below
    // would have nothing to move.
    if (!fileExists(temporary))
        co_return SyncError::of(SyncError::Kind::DownloadTempFileNotFound);
    std::filesystem::rename(temporary, path, error);
    if (error) {
        // The address may carry a signature: the line names the media (or the file) instead.
        consoleLine(error.message());
        consoleLine(tarvello::quoted(trackMediaId ? *trackMediaId : path.filename().string()));
        std::filesystem::remove(temporary, error);
        co_return SyncError::of(SyncError::Kind::DownloadTempFileNotFound);
    }
    co_return SyncResult<void>();
}

SyncStep<void> SyncManager::cacheMedia(std::vector<std::string> neededIds,
                                       std::map<std::string, SyncMediaResults::Media> records,
                                       std::map<std::string, PlaylistItem> itemsById,
                                       std::map<std::string, std::vector<std::string>> itemIdsByMediaId) {
    // Plans the whole batch before any transfer starts: requirements and tasksFor grow together,
    // one entry per record that can be cached. Ids without a record are passed over, which is also
    // why records.at below finds every id.
    std::vector<MediaCache::FileRequirement> requirements;
    std::vector<std::string> tasksFor;
    for (const std::string& id : neededIds) {
        auto record = records.find(id);
        if (record == records.end())
            continue;
        const SyncMediaResults::Media& media = record->second;
        if (!hasSafeCacheFileNames(media.fileId, media.fileType, media.mediaType))
            continue;  // never fetched: the requirement pass reported it as not cached
        SyncResult<std::filesystem::path> path =
            cachePathOf(mediaFileURL(ports_.files, media.fileId, media.fileType));
        if (!path)
            co_return path.error();
        // A file already on disk is still listed, with its presence noted, so that the space check
        // can take it into account.
        requirements.push_back(MediaCache::FileRequirement{media.size, fileExists(*path)});
        tasksFor.push_back(id);
    }
    // Checks the batch as a whole against a fresh measurement, so a set of files that can't fit
    // fails before the first byte is fetched. With nothing to cache, the volume isn't measured.
    if (!requirements.empty()) {
        VolumeCapacity volume = ports_.mediaCache.measure();
        if (!MediaCache::hasSpace(requirements, volume.freeBytes, ports_.mediaCache.buffer()))
            co_return SyncError::of(SyncError::Kind::NotEnoughStorage);
    }
    std::vector<SyncStep<void>> tasks;
    tasks.reserve(tasksFor.size());
    for (const std::string& id : tasksFor) {
        // One use with captions on is enough: if two items show the same media and only one has
        // showSubtitles set, the captions are wanted. An unset showSubtitles, or an item id that
        // isn't in itemsById, counts as off.
        bool captions = false;
        auto uses = itemIdsByMediaId.find(id);
        if (uses != itemIdsByMediaId.end()) {
            for (const std::string& itemId : uses->second) {
                auto item = itemsById.find(itemId);
                captions =
                    captions || (item != itemsById.end() && item->second.showSubtitles.value_or(false));
            }
        }
        tasks.push_back(cacheMediaTask(records.at(id), captions));
    }
    // Every task runs to its end; the stage then fails with the first error, if any.
    co_return co_await allSteps(std::move(tasks));
}

SyncStep<void> SyncManager::cacheMediaTask(SyncMediaResults::Media record, bool captionsWanted) {
    // Reported before the disk is looked at, so a record whose files are already present also goes
    // through Downloading before Cached.
    reportMediaStatus(record.id, SyncState::Downloading);
    SyncResult<void> cached = co_await cacheMediaFiles(record, captionsWanted);
    if (!cached)
        co_return cached.error();
    reportMediaStatus(record.id, SyncState::Cached);
    co_return SyncResult<void>();
}

SyncStep<void> SyncManager::cacheMediaFiles(SyncMediaResults::Media record, bool captionsWanted) {
    SyncResult<std::filesystem::path> mediaFile =
        cachePathOf(mediaFileURL(ports_.files, record.fileId, record.fileType));
    if (!mediaFile)
        co_return mediaFile.error();
    bool mediaPresent = fileExists(*mediaFile);
    // Captions matter here only if an item wants them and the record has an address for them.
    // Without the second condition, a record with no captions to fetch could never count as
    // complete.
    bool captionsApply = captionsWanted && record.subtitleUrl.has_value();
    bool captionsPresent = false;
    if (captionsApply) {
        SyncResult<std::filesystem::path> captions =
            cachePathOf(captionsFileURL(ports_.files, record.fileId));
        if (!captions)
            co_return captions.error();
        captionsPresent = fileExists(*captions);
    }
    // Decides whether to download at all, from the media file and the applicable captions alone. A
    // missing thumbnail by itself doesn't lead to a download; it is fetched along with the others
    // in downloadMediaFiles.
    if (mediaPresent && (!captionsApply || captionsPresent)) {
        consoleLine(quoted(record.name + " already cached"));
        // The captions flag is true when captions apply, since this branch then requires their
        // file; otherwise no value is passed.
        markCached(record.id, captionsApply && captionsPresent ? std::optional<bool>(true) : std::nullopt);
        co_return SyncResult<void>();
    }
    SyncResult<void> downloaded = co_await downloadMediaFiles(record, captionsWanted);
    if (!downloaded)
        co_return downloaded.error();
    // Here the captions flag is read back from disk instead of from captionsWanted, so a captions
    // file left from earlier counts too. No value is passed if its path can't be formed.
    CachePath captionsFile = captionsFileURL(ports_.files, record.fileId);
    markCached(record.id, captionsFile ? std::optional<bool>(fileExists(*captionsFile)) : std::nullopt);
    consoleLine(quoted(record.name + " downloaded"));
    co_return SyncResult<void>();
}

SyncStep<void> SyncManager::downloadMediaFiles(SyncMediaResults::Media record, bool captionsWanted) {
    SyncResult<std::filesystem::path> mediaFile =
        cachePathOf(mediaFileURL(ports_.files, record.fileId, record.fileType));
    if (!mediaFile)
        co_return mediaFile.error();
    bool mediaPresent = fileExists(*mediaFile);
    double progressSize = 0;
    std::optional<std::int64_t> declaredSize;
    // With the media file present, only small side files can be left, and their sizes aren't
    // known; the cache figures are refreshed instead of checked against a size. A failed refresh
    // is reported as lack of storage.
    if (mediaPresent) {
        if (!ports_.mediaCache.refresh())
            co_return SyncError::of(SyncError::Kind::NotEnoughStorage);
    } else {
        // A size that doesn't parse as a positive byte count ends the same way as a full disk, so
        // no media download starts without a known size.
        std::optional<std::int64_t> size = parsePositiveByteCount(record.size);
        if (!size || !ports_.mediaCache.hasSpace(*size))
            co_return SyncError::of(SyncError::Kind::NotEnoughStorage);
        progressSize = static_cast<double>(*size);
        declaredSize = *size;
    }
    // Must be in place before the download runs, because the progress callback looks the entry up
    // by id and ignores unknown ones. Media already on disk adds 0, leaving the total unchanged.
    mediaProgressById[record.id] = MediaProgress{progressSize, 0};
    totalDownloadSize += progressSize;
    reportMediaStatus(record.id, SyncState::Downloading);

    std::vector<SyncStep<void>> downloads;
    if (!mediaPresent)
        downloads.push_back(downloadFile(record.mediaUrl, *mediaFile, record.id, declaredSize));
    if (hasCachedThumbnail(record.mediaType)) {
        SyncResult<std::filesystem::path> thumbnail =
            cachePathOf(thumbnailFileURL(ports_.files, record.fileId));
        if (!thumbnail)
            co_return thumbnail.error();
        if (!fileExists(*thumbnail))
            downloads.push_back(downloadFile(record.thumbnailUrl, *thumbnail, std::nullopt));
    }
    if (captionsWanted && record.subtitleUrl) {
        SyncResult<std::filesystem::path> captions =
            cachePathOf(captionsFileURL(ports_.files, record.fileId));
        if (!captions)
            co_return captions.error();
        if (!fileExists(*captions))
            downloads.push_back(downloadFile(*record.subtitleUrl, *captions, std::nullopt));
    }
    co_return co_await allSteps(std::move(downloads));
}

void SyncManager::markCached(const std::string& mediaId, std::optional<bool> subtitleCached) {
    // Without a current run state there is nothing to mark, and the call does nothing.
    if (AppState* state = runState_.get())
        state->markMediaCached(mediaId, subtitleCached);
}

}  // namespace tarvello

/*
 * Sorts the media records of a sync into those whose files are on disk and those still to fetch.
 * The pass first gathers the ids whose items want captions, then visits each record, looks up its
 * files and sets its flags and state together. The record map is taken by value, changed in place
 * and handed back in the result, so the caller gets flags, states and needed ids that agree.
 */
#include "service/MediaRequirements.h"

#include <filesystem>
#include <system_error>

#include "base/Log.h"
#include "model/MediaCacheFiles.h"

namespace tarvello {

namespace {

bool fileExists(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::exists(path, error);
}

}  // namespace

bool captionsWanted(const std::string& mediaId, const std::map<std::string, PlaylistItem>& itemsById) {
    for (const auto& [id, item] : itemsById) {
        // An item may refer to the media through either id; an unset one never equals mediaId.
        bool showsIt = item.mediaId == mediaId || item.externalMediaId == mediaId;
        if (showsIt && item.showSubtitles.value_or(false))
            return true;
    }
    return false;
}

Result<MediaRequirements> evaluateMediaRequirements(const Files& files,
                                                    std::map<std::string, Media> mediaById,
                                                    const std::map<std::string, PlaylistItem>& itemsById) {
    MediaRequirements result;
    // Media ids whose items want captions, found in one pass over the items instead of one per record.
    std::set<std::string> captionIds;
    for (const auto& [id, item] : itemsById) {
        if (!item.showSubtitles.value_or(false))
            continue;
        if (item.mediaId)
            captionIds.insert(*item.mediaId);
        if (item.externalMediaId)
            captionIds.insert(*item.externalMediaId);
    }

    for (auto& [id, media] : mediaById) {
        // Points into mediaById, so the map may only be moved into the result after the loop.
        CacheableMedia* record = media.cacheable();
        if (!record)
            continue;
        auto& statuses = record->mediaSource == MediaSource::externalMedia ? result.externalMediaStatusById
                                                                           : result.mediaStatusById;
        // Checked per cacheable record, so a map holding only streams succeeds even without a
        // media folder.
        if (!mediaDirectoryURL(files))
            return makeError(std::string(cacheDirectoryNotFound));
        CachePath mediaFile = mediaFileURL(files, record->fileId, record->fileType);
        CachePath captionsFile = captionsFileURL(files, record->fileId);
        if (!mediaFile || !captionsFile ||
            !hasSafeCacheFileNames(record->fileId, record->fileType, record->mediaType)) {
            // Names from the service that are not plain file names never become paths.
            consoleLine(quoted(record->name + " has an unsafe file name"));
            record->isCached = false;
            record->isSubtitleCached = false;
            statuses[id] = SyncState::Waiting;
            continue;
        }
        // Missing captions hold a record back only if it has subtitles and some item wants them.
        // With hasSubtitle set, no captions file and no such item, the record still counts as
        // cached, with isSubtitleCached false.
        bool captionsInOrder = true;
        if (record->hasSubtitle && !fileExists(*captionsFile))
            captionsInOrder = !captionIds.contains(id);
        bool mediaPresent = fileExists(*mediaFile);
        if (mediaPresent && captionsInOrder) {
            record->isCached = true;
            if (record->hasSubtitle)
                record->isSubtitleCached = fileExists(*captionsFile);
            statuses[id] = SyncState::Cached;
            continue;
        }
        if (!mediaPresent || !fileExists(*mediaFile))
            consoleLine(quoted(record->name + " needed"));
        else
            consoleLine(quoted(record->name + " subtitle needed"));
        // A record that lacks only its captions also loses isCached, although its media file is
        // there.
        record->isCached = false;
        record->isSubtitleCached = false;
        result.neededIds.push_back(id);
        statuses[id] = SyncState::Waiting;
    }
    result.mediaById = std::move(mediaById);
    return result;
}

}  // namespace tarvello

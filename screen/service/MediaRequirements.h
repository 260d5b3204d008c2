// The media-requirement pass of a sync: for every cacheable record, whether its files are on disk, the
// record's cached flags, the ids still to fetch and the state of each record for the full media-status
// report. Streams take no part.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "base/Result.h"
#include "model/Media.h"
#include "model/Playlist.h"
#include "platform/Files.h"
#include "service/ServiceRecords.h"

namespace tarvello {

struct MediaRequirements {
    // Ids whose media file, or whose wanted captions, are missing; each once.
    std::vector<std::string> neededIds;
    // The input with the cached flags of every cacheable record rewritten.
    std::map<std::string, Media> mediaById;
    // States by the record's source: "cached" or "waiting".
    std::map<std::string, SyncState> mediaStatusById;
    std::map<std::string, SyncState> externalMediaStatusById;
};

// Whether some item shows `mediaId` (as media or external media) with its captions on.
bool captionsWanted(const std::string& mediaId, const std::map<std::string, PlaylistItem>& itemsById);

// The pass over the media map of a sync. Fails with "CacheDirectoryNotFound" when the media folder cannot be
// had. A record whose file id or type is not a plain file name is never looked up on disk nor fetched: it
// counts as not cached ("waiting") and is left out of the needed ids.
Result<MediaRequirements> evaluateMediaRequirements(const Files& files,
                                                    std::map<std::string, Media> mediaById,
                                                    const std::map<std::string, PlaylistItem>& itemsById);

}  // namespace tarvello

// Turning the three replies of a sync into content: the sync data (account, screen, theme, playlists,
// events, and which account images to fetch), the items (playlists' item lists, children, streams, the media
// ids to ask for) and the media records. These functions build values; the sync run hands them to the
// application state in its three stages.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/Result.h"
#include "engine/ServiceCommands.h"
#include "model/Account.h"
#include "model/Media.h"
#include "model/Playlist.h"
#include "model/ScheduledEvent.h"
#include "model/Screen.h"
#include "model/Theme.h"
#include "platform/Files.h"
#include "service/SyncRecords.h"

namespace tarvello {

// An account image to fetch: its address and the cache file of its version.
struct AccountImageDownload {
    std::string url;
    std::filesystem::path path;
};

// The account images (logo, home background, playlist background, in this order) whose version changed
// against `stored` (none on a screen that never synced), whose address the reply gives and whose file is not
// yet in the cache. Fails with "CacheDirectoryNotFound" when a cache path cannot be made.
Result<std::vector<AccountImageDownload>> accountImageDownloads(const Files& files,
                                                                const SyncDataResult::Account& reply,
                                                                const std::optional<Account>& stored);

// What the sync data gives: the account stage, stored at once, and what waits for the items.
struct SyncDataContent : SyncAccountStage {
    std::map<std::string, Playlist> playlistsById;  // with empty item lists
    std::vector<ScheduledEvent> events;
    std::vector<std::string> playlistOrder;  // by start date, playlists without one first
};

SyncDataContent syncDataContent(const SyncDataResult& reply);

// What the items give: the playlist stage (only playlists with top-level items, only events of those) and
// what the media stage and the downloads need.
struct SyncItemsContent : SyncPlaylistStage {
    std::map<std::string, Media> mediaById;  // the streams of the items
    std::vector<std::string> mediaIds;       // in item order, with repeats
    std::vector<std::string> externalIds;    // in item order, with repeats
    std::vector<std::string> firstUse;       // media and external ids in order of first use, once each
    std::map<std::string, std::vector<std::string>> itemIdsByMediaId;
};

// Never fails; references that lead nowhere are tolerated. Prints one "[playback] sync item=" line per item.
SyncItemsContent syncItemsContent(const SyncItemResults& reply, const std::vector<std::string>& playlistOrder,
                                  std::map<std::string, Playlist> playlistsById,
                                  std::vector<ScheduledEvent> events);

// Adds one cacheable record per reply record to `mediaById` (replacing a stream of the same id) and gives the
// reply records by id, media first, then external media.
std::map<std::string, SyncMediaResults::Media> applySyncMedia(const SyncMediaResults& reply,
                                                              std::map<std::string, Media>& mediaById);

// `ids` in order of first use; ids not in `firstUse` go last, keeping their order.
std::vector<std::string> inOrderOfFirstUse(std::vector<std::string> ids,
                                           const std::vector<std::string>& firstUse);

// The strings without repeats, first occurrences in input order.
std::vector<std::string> uniqueOrdered(const std::vector<std::string>& values);

// The playlists with items and the events of those playlists.
void filterEvents(std::map<std::string, Playlist>& playlistsById, std::vector<ScheduledEvent>& events);

// An optional value as the item lines print it: "nil" or "Optional(...)".
std::string optionalTransitionText(const std::optional<PlaybackTransition>& transition);
std::string optionalDoubleText(const std::optional<double>& value);

}  // namespace tarvello

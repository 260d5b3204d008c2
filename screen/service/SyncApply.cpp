/*
 * Builds a sync's content in steps that feed one another. syncDataContent gives playlists with
 * empty item lists and their order; syncItemsContent takes both, fills the lists, links children
 * to parents and collects media ids; applySyncMedia then lays the media records over the streams
 * found among the items. accountImageDownloads stands beside this chain and compares the reply
 * with the stored account and the cache. The sorts are stable, so entries that compare equal keep
 * the order they came in.
 */
#include "service/SyncApply.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <set>
#include <system_error>
#include <unordered_map>
#include <unordered_set>

#include "base/Log.h"
#include "model/MediaCacheFiles.h"

namespace tarvello {

namespace {

// The error_code form does not throw. A path that cannot be examined counts as missing, so its
// image is fetched.
bool fileExists(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::exists(path, error);
}

// Where an id stands in an order (its first occurrence); ids not in it come after all others.
class PositionInOrder {
  public:
    // try_emplace keeps the first position of a repeated id. For {a, b, a}, a is 0, b is 1 and
    // `end_` is 3, which is above every real position.
    explicit PositionInOrder(const std::vector<std::string>& order) : end_(order.size()) {
        for (std::size_t i = 0; i < order.size(); ++i)
            position_.try_emplace(order[i], i);
    }
    std::size_t operator()(const std::string& id) const {
        auto found = position_.find(id);
        return found == position_.end() ? end_ : found->second;
    }

  private:
    std::unordered_map<std::string, std::size_t> position_;
    std::size_t end_;
};

// Copies one reply record into a playlist item. Child ids are not in the record; syncItemsContent
// adds them once all items are known.
PlaylistItem itemOf(const SyncItemResults::Items& reply) {
    PlaylistItem item;
    item.id = reply.id;
    item.playlistId = reply.playlistId;
    item.parentItemId = reply.parentItemId;
    item.mediaId = reply.mediaId;
    item.externalMediaId = reply.externalMediaId;
    item.streamId = reply.streamId;
    item.sort = reply.sort;
    item.nextAction = reply.nextAction;
    item.duration = reply.duration;
    item.transition = reply.transition;
    item.transitionDuration = reply.transitionDuration;
    item.name = reply.name;
    item.inPoint = reply.inPoint;
    item.outPoint = reply.outPoint;
    item.itemType = reply.itemType;
    item.mixTrack = reply.mixTrack;
    item.mixDriver = reply.mixDriver;
    item.shuffleAudio = reply.shuffleAudio;
    item.splitLayout = reply.splitLayout;
    item.splitFits = reply.splitFits;
    item.splitRegion = reply.splitRegion;
    // value_or replaces only a missing value, so a volume sent as 0 stays 0 and does not become
    // 100.
    item.volume = reply.volume.value_or(100);
    item.showSubtitles = reply.showSubtitles.value_or(false);
    item.showOverlay = reply.showOverlay.value_or(false);
    return item;
}

// Looks up without inserting. An id without an item counts as sort 0, so the comparators have a
// number for any id.
std::int64_t sortOf(const std::map<std::string, PlaylistItem>& itemsById, const std::string& id) {
    auto found = itemsById.find(id);
    return found == itemsById.end() ? 0 : found->second.sort;
}

}  // namespace

// With `ids` {x, c, a} and `firstUse` {a, b, c} the positions are 3, 2 and 0, which gives {a, c,
// x}. Unknown ids share one position, and only the stable sort keeps them in their order.
std::vector<std::string> inOrderOfFirstUse(std::vector<std::string> ids,
                                           const std::vector<std::string>& firstUse) {
    PositionInOrder positionOf(firstUse);
    std::stable_sort(ids.begin(), ids.end(), [&](const std::string& a, const std::string& b) {
        return positionOf(a) < positionOf(b);
    });
    return ids;
}

// insert reports true only for a value not seen before, so {b, a, b} gives {b, a}.
std::vector<std::string> uniqueOrdered(const std::vector<std::string>& values) {
    std::vector<std::string> unique;
    std::unordered_set<std::string> seen;
    for (const std::string& value : values) {
        if (seen.insert(value).second)
            unique.push_back(value);
    }
    return unique;
}

std::string optionalTransitionText(const std::optional<PlaybackTransition>& transition) {
    if (!transition)
        return "nil";
    return "Optional(screen.PlaybackTransition." + std::string(rawValue(*transition)) + ")";
}

// to_chars writes the shortest text that reads back as the same number: 2.0 comes out as "2" and
// gets ".0" added, while 0.5 and 1e+30 already hold a '.' or an 'e' and stay as they are. The
// finite check keeps ".0" off infinity and NaN.
std::string optionalDoubleText(const std::optional<double>& value) {
    if (!value)
        return "nil";
    char buffer[64];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, *value);
    std::string text(buffer, error == std::errc() ? end : buffer);
    if (std::isfinite(*value) && text.find_first_of(".e") == std::string::npos)
        text += ".0";
    return "Optional(" + text + ")";
}

Result<std::vector<AccountImageDownload>> accountImageDownloads(const Files& files,
                                                                const SyncDataResult::Account& reply,
                                                                const std::optional<Account>& stored) {
    // One row per image. `url` refers into the reply, so the table must not outlive it; `path` is
    // the function that names the cache file for a version.
    struct Kind {
        const std::optional<std::string>& url;
        std::int64_t version;
        bool wanted;
        CachePath (*path)(const Files&, std::int64_t);
    };
    // Without a stored account there is nothing to compare with, and any version above 0 is
    // wanted. With home background 4 stored and 5 in the reply the image is wanted; with 5 in both
    // it is not.
    const Kind kinds[] = {
        {reply.logoUrl, reply.logoVersion,
         stored ? stored->logoVersion < reply.logoVersion : reply.logoVersion > 0, &logoImageFileURL},
        {reply.homeBgUrl, reply.homeBgVersion,
         stored ? stored->homeBgVersion != reply.homeBgVersion : reply.homeBgVersion != 0,
         &homeBgImageFileURL},
        {reply.playlistBgUrl, reply.playlistBgVersion,
         stored ? stored->playlistBgVersion != reply.playlistBgVersion : reply.playlistBgVersion != 0,
         &playlistBgImageFileURL},
    };
    std::vector<AccountImageDownload> downloads;
    for (const Kind& kind : kinds) {
        // An image without an address is passed over before its path is made, so it cannot fail
        // the call.
        if (!kind.url)
            continue;
        // The path is made before `wanted` is looked at, so a path that cannot be made fails the
        // call even for an unchanged image.
        CachePath path = kind.path(files, kind.version);
        if (!path)
            return makeError(path.error().message);
        // The file name depends on the version, so an image fetched by an earlier run that failed
        // later on is found here and not fetched again.
        if (kind.wanted && !fileExists(*path))
            downloads.push_back(AccountImageDownload{*kind.url, *path});
    }
    return downloads;
}

SyncDataContent syncDataContent(const SyncDataResult& reply) {
    SyncDataContent content;
    for (const SyncDataResult::Playlist& playlist : reply.playlists) {
        Playlist value;
        // The item list stays empty until syncItemsContent fills it. If an id is repeated, the
        // last record wins.
        value.id = playlist.id;
        value.name = playlist.name;
        value.startDate = playlist.startDate;
        value.endDate = playlist.endDate;
        value.infoOverlayAlwaysOn = playlist.infoOverlayAlwaysOn.value_or(false);
        value.infoOverlayData = playlist.infoOverlayData;
        content.playlistsById[playlist.id] = std::move(value);
    }
    // The reply's account is the content's account with the image addresses beside it.
    content.account = static_cast<const Account&>(reply.account);
    content.screenName = reply.screen.name;
    content.screenVersion = reply.screen.version;
    content.screenOrientation = reply.screen.orientation;
    // The two tests are independent: an event with a weekday becomes a recurring one, an event
    // with a date a one-off, and one with neither is left out.
    for (const SyncDataResult::Event& event : reply.events) {
        if (event.day)
            content.events.emplace_back(RecurringEvent{event.id, *event.day, event.time, event.playlistId});
        if (event.date)
            content.events.emplace_back(OneOffEvent{event.id, *event.date, event.time, event.playlistId});
    }
    // Sorts pointers into the reply, which is const and outlives them, instead of copying whole
    // playlists.
    std::vector<const SyncDataResult::Playlist*> ordered;
    for (const auto& playlist : reply.playlists)
        ordered.push_back(&playlist);
    // With starts of 2 May for A, none for B and 1 May for C the order is B, C, A. Two playlists
    // without a start compare equal and keep the reply's order.
    std::stable_sort(ordered.begin(), ordered.end(), [](const auto* a, const auto* b) {
        // A missing start date counts as the earliest possible date.
        if (!a->startDate || !b->startDate)
            return !a->startDate && b->startDate;
        return *a->startDate < *b->startDate;
    });
    for (const auto* playlist : ordered)
        content.playlistOrder.push_back(playlist->id);
    if (reply.theme)
        content.theme = *reply.theme;
    return content;
}

// Playlists go first, because events are then tested against the ones that remain. An event for a
// playlist just dropped for lack of items goes with it.
void filterEvents(std::map<std::string, Playlist>& playlistsById, std::vector<ScheduledEvent>& events) {
    std::erase_if(playlistsById, [](const auto& entry) { return entry.second.itemIds.empty(); });
    std::erase_if(events,
                  [&](const ScheduledEvent& event) { return !playlistsById.contains(event.playlistId()); });
}

// Takes playlists and events by value, since it fills and filters them; the caller's stay as they
// were.
SyncItemsContent syncItemsContent(const SyncItemResults& reply, const std::vector<std::string>& playlistOrder,
                                  std::map<std::string, Playlist> playlistsById,
                                  std::vector<ScheduledEvent> events) {
    PositionInOrder positionOf(playlistOrder);
    std::vector<const SyncItemResults::Items*> sorted;
    sorted.reserve(reply.items.size());
    for (const auto& item : reply.items)
        sorted.push_back(&item);
    // Orders by playlist first and by `sort` within a playlist. An item with sort 9 in the first
    // playlist comes before one with sort 1 in the second, so media of earlier playlists are also
    // first in `firstUse`.
    std::stable_sort(sorted.begin(), sorted.end(), [&](const auto* a, const auto* b) {
        std::size_t pa = positionOf(a->playlistId);
        std::size_t pb = positionOf(b->playlistId);
        if (pa != pb)
            return pa < pb;
        return a->sort < b->sort;
    });

    SyncItemsContent content;
    std::map<std::string, std::vector<std::string>> childIdsByParent;
    // In this loop `reply` is a single item record and hides the parameter.
    for (const SyncItemResults::Items* reply : sorted) {
        PlaylistItem item = itemOf(*reply);
        consoleLine("[playback] sync item=" + item.id + " playlist=" + item.playlistId +
                    " transition=" + optionalTransitionText(item.transition) +
                    " duration=" + optionalDoubleText(item.transitionDuration));
        // Only top-level items enter a playlist's list; children are reached through their parent.
        // An item of an unknown playlist enters no list but is still kept in `itemsById`.
        if (!item.parentItemId) {
            auto playlist = playlistsById.find(item.playlistId);
            if (playlist != playlistsById.end())
                playlist->second.itemIds.push_back(item.id);
        }
        // Media and external ids are tested separately, so an item with both adds to both lists.
        // `firstUse` and `itemIdsByMediaId` hold the two sorts of id together.
        if (item.mediaId) {
            content.mediaIds.push_back(*item.mediaId);
            content.firstUse.push_back(*item.mediaId);
            content.itemIdsByMediaId[*item.mediaId].push_back(item.id);
        }
        if (item.externalMediaId) {
            content.externalIds.push_back(*item.externalMediaId);
            content.firstUse.push_back(*item.externalMediaId);
            content.itemIdsByMediaId[*item.externalMediaId].push_back(item.id);
        }
        // Only noted here, because the parent may come later in the order and not be in
        // `itemsById` yet.
        if (item.parentItemId)
            childIdsByParent[*item.parentItemId].push_back(item.id);
        if (reply->stream)
            content.mediaById[reply->stream->id] = Media(*reply->stream);
        // Must stay last in the loop, since the move empties `item`.
        content.itemsById[item.id] = std::move(item);
    }
    content.firstUse = uniqueOrdered(content.firstUse);

    for (auto& [id, playlist] : playlistsById) {
        std::stable_sort(playlist.itemIds.begin(), playlist.itemIds.end(), [&](const auto& a, const auto& b) {
            return sortOf(content.itemsById, a) < sortOf(content.itemsById, b);
        });
    }
    // All items are known now. Children are ordered by `sort` alone, whatever their playlist;
    // those whose parent is not among the items stay in `itemsById` without being linked.
    for (auto& [parentId, childIds] : childIdsByParent) {
        std::erase_if(childIds, [&](const std::string& id) { return !content.itemsById.contains(id); });
        std::stable_sort(childIds.begin(), childIds.end(), [&](const auto& a, const auto& b) {
            return sortOf(content.itemsById, a) < sortOf(content.itemsById, b);
        });
        auto parent = content.itemsById.find(parentId);
        if (parent != content.itemsById.end())
            parent->second.childItemIds = childIds;
    }
    // Has to wait until the lists are filled: before the loop every playlist is without items and
    // all of them would be dropped.
    filterEvents(playlistsById, events);
    content.playlistsById = std::move(playlistsById);
    content.events = std::move(events);
    return content;
}

std::map<std::string, SyncMediaResults::Media> applySyncMedia(const SyncMediaResults& reply,
                                                              std::map<std::string, Media>& mediaById) {
    std::map<std::string, SyncMediaResults::Media> records;
    // Puts one record into both maps: whole into `records`, which keeps the addresses the
    // downloads need, and as a medium into `mediaById`.
    auto add = [&](const SyncMediaResults::Media& record, MediaSource source) {
        records[record.id] = record;
        CacheableMedia media;
        media.id = record.id;
        media.name = record.name;
        media.fileId = record.fileId;
        media.fileType = record.fileType;
        media.mediaType = record.mediaType;
        media.size = record.size;
        // Starts as not cached whatever is on disk; the cache has not been looked at here.
        media.isCached = false;
        media.mediaSource = source;
        media.hasSubtitle = record.subtitleUrl.has_value();
        media.isSubtitleCached = false;
        media.durationSeconds = record.durationSeconds;
        mediaById[record.id] = Media(std::move(media));
    };
    for (const auto& record : reply.media)
        add(record, MediaSource::media);
    // Runs second, so when an id appears in both lists the external record replaces the other in
    // both maps.
    for (const auto& record : reply.externalMedia)
        add(record, MediaSource::externalMedia);
    return records;
}

}  // namespace tarvello

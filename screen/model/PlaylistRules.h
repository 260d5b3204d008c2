// Pure rules over the content records, shared by the playback engine, the split view and the remote so that
// they agree on what can play and in which order. The media map is passed by pointer: null means "no media
// map", and then the media checks are skipped (every item with a media key counts as playable).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "model/Media.h"
#include "model/Playlist.h"

namespace tarvello {

using ItemsById = std::map<std::string, PlaylistItem>;
using MediaById = std::map<std::string, Media>;

bool isMix(const PlaylistItem& item);
bool isSplit(const PlaylistItem& item);

// The records named by the item's childItemIds, in that order; ids without a record are skipped.
std::vector<PlaylistItem> childItems(const PlaylistItem& item, const ItemsById& items);
// Child order: ascending sort, then ascending id; a stable sort otherwise.
bool childOrderLess(const PlaylistItem& a, const PlaylistItem& b);
void sortByChildOrder(std::vector<PlaylistItem>& children);

// The media record under the item's media key, or null.
const Media* mediaFor(const PlaylistItem& item, const MediaById& media);

bool isPlayable(const PlaylistItem& item, const ItemsById& items, const MediaById* media);

// The region names of a layout, in drawing order.
const std::vector<std::string>& splitRegionNames(SplitLayout layout);

using SplitRegionItemIds = std::map<std::string, std::vector<std::string>>;
// Every region of the layout mapped to the ids of the children that play in it (image, video or stream
// media only), in child order; empty lists included.
SplitRegionItemIds splitRegionItemIds(SplitLayout layout, const std::vector<PlaylistItem>& children,
                                      const ItemsById& items, const MediaById* media);

// The length in whole seconds (rounded up) of a split that names no duration: the longest region total.
// Absent when any child's length cannot be known or is not positive.
std::optional<std::int64_t> estimatedSplitDuration(const std::vector<PlaylistItem>& regionChildren,
                                                   const MediaById& media);

// The track that drives a mix: the preferred one (mixDriver, visual when absent) when a child is on it,
// else the other track when a child is on that, else nothing.
std::optional<MixTrack> effectiveMixDriver(std::optional<MixTrack> mixDriver,
                                           const std::vector<PlaylistItem>& children);
std::vector<std::string> mixTrackItemIds(MixTrack track, const std::vector<PlaylistItem>& children);

struct MixTrackQueueUpdate {
    std::vector<std::string> order{};
    std::optional<std::size_t> index{};
    bool currentChanged = false;  // the current child must be loaded again

    bool operator==(const MixTrackQueueUpdate&) const = default;
};

// Rebuilds one mix track's play order after the content changed. With keepOrder the previous order
// survives (gone ids dropped, new ones appended in child order).
MixTrackQueueUpdate updatedMixTrackQueue(MixTrack track, const std::vector<std::string>& previousOrder,
                                         std::optional<std::size_t> previousIndex,
                                         const ItemsById& previousChildren,
                                         const std::vector<PlaylistItem>& children, bool keepOrder);

std::vector<int> playableItemIndices(const Playlist& playlist, const ItemsById& items,
                                     const MediaById* media);
// The first playable index at or after `index`, wrapping to the start; nothing when none is playable.
std::optional<int> firstPlayableIndex(int index, const Playlist& playlist, const ItemsById& items,
                                      const MediaById* media);
// The first playable index after `index`; with wrap, the first of the playlist when none follows.
std::optional<int> nextPlayableIndex(std::int64_t index, const Playlist& playlist, const ItemsById& items,
                                     const MediaById* media, bool wrap);
// The last playable index before `index`; nothing when none precedes it (no wrap).
std::optional<int> previousPlayableIndex(std::int64_t index, const Playlist& playlist, const ItemsById& items,
                                         const MediaById* media);

// A split region's next position after `start` (the start itself comes last) whose id is not skipped.
std::optional<int> nextIndexSkipping(int start, const std::vector<std::string>& ids,
                                     const std::set<std::string>& skip);

struct PlaylistThumbnailEntry {
    int playlistIndex = 0;
    PlaylistItem parentItem{};  // the top-level item
    PlaylistItem item{};        // the leaf shown: the item itself or one child of a mix

    const std::string& id() const { return item.id; }
    bool operator==(const PlaylistThumbnailEntry&) const = default;
};

struct PlaylistThumbnailGroup {
    int playlistIndex = 0;
    PlaylistItem parentItem{};
    std::vector<PlaylistThumbnailEntry> entries{};  // at least one

    const std::string& id() const { return parentItem.id; }
    bool operator==(const PlaylistThumbnailGroup&) const = default;
};

std::optional<PlaylistThumbnailGroup> thumbnailGroup(int index, const std::string& itemId,
                                                     const ItemsById& items, const MediaById* media);
std::vector<PlaylistThumbnailGroup> thumbnailGroups(const Playlist& playlist, const ItemsById& items,
                                                    const MediaById* media);
std::vector<PlaylistThumbnailEntry> thumbnailEntries(const Playlist& playlist, const ItemsById& items,
                                                     const MediaById* media);

}  // namespace tarvello

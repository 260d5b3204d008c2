/*
 * Decides which items of a playlist can play, in which order, and where a step forward or back
 * lands. Records are looked up by id in the maps that the caller passes, so an id without a record
 * drops out instead of failing. isPlayable is the central test: it asks for a driving track in a
 * mix and for a filled region in a split, and both the index searches and the thumbnail builders
 * go through it. Results are worked out afresh from the arguments, so two calls agree on indices
 * only when given the same playlist and maps.
 */
#include "model/PlaylistRules.h"

#include <algorithm>
#include <cmath>

namespace tarvello {

// Comparing an empty optional with a value gives false, so an absent itemType needs no test of its
// own.
bool isMix(const PlaylistItem& item) {
    return item.itemType == PlaylistItemType::mix;
}
bool isSplit(const PlaylistItem& item) {
    return item.itemType == PlaylistItemType::split;
}

// Returns copies, so callers can sort or filter the result without touching the map. An id listed
// twice gives its record twice.
std::vector<PlaylistItem> childItems(const PlaylistItem& item, const ItemsById& items) {
    std::vector<PlaylistItem> children;
    if (!item.childItemIds)
        return children;
    children.reserve(item.childItemIds->size());
    for (const std::string& id : *item.childItemIds) {
        auto it = items.find(id);
        if (it != items.end())
            children.push_back(it->second);
    }
    return children;
}

// The id settles equal sort values, which makes the order independent of childItemIds: b with sort
// 1, a with sort 1 and c with sort 0 come out as c, a, b.
bool childOrderLess(const PlaylistItem& a, const PlaylistItem& b) {
    if (a.sort != b.sort)
        return a.sort < b.sort;
    return a.id < b.id;
}

void sortByChildOrder(std::vector<PlaylistItem>& children) {
    std::stable_sort(children.begin(), children.end(), childOrderLess);
}

// The pointer leads into the caller's map and is valid only while that entry stays there.
const Media* mediaFor(const PlaylistItem& item, const MediaById& media) {
    const std::optional<std::string>& key = item.mediaKey();
    if (!key)
        return nullptr;
    auto it = media.find(*key);
    return it == media.end() ? nullptr : &it->second;
}

bool isPlayable(const PlaylistItem& item, const ItemsById& items, const MediaById* media) {
    // The media map plays no part for a mix: one child record on either track is enough.
    if (isMix(item))
        return effectiveMixDriver(item.mixDriver, childItems(item, items)).has_value();
    if (isSplit(item)) {
        if (!item.splitLayout)
            return false;
        SplitRegionItemIds regions =
            splitRegionItemIds(*item.splitLayout, childItems(item, items), items, media);
        // Regions without children are in the map too, so its size proves nothing and the lists
        // themselves must be checked.
        return std::any_of(regions.begin(), regions.end(),
                           [](const auto& region) { return !region.second.empty(); });
    }
    if (!item.mediaKey())
        return false;
    // Media of any type passes here, unlike in a split region, where the type is limited.
    return media == nullptr || mediaFor(item, *media) != nullptr;
}

// The lists are statics built on the first call, so callers can hold the returned reference
// without copying it.
const std::vector<std::string>& splitRegionNames(SplitLayout layout) {
    static const std::vector<std::string> two{"left", "right"};
    static const std::vector<std::string> largeLeft{"largeLeft", "topRight", "bottomRight"};
    static const std::vector<std::string> largeRight{"topLeft", "bottomLeft", "largeRight"};
    static const std::vector<std::string> quad{"topLeft", "topRight", "bottomLeft", "bottomRight"};
    switch (layout) {
        case SplitLayout::two:
            return two;
        case SplitLayout::largeLeft:
            return largeLeft;
        case SplitLayout::largeRight:
            return largeRight;
        case SplitLayout::quad:
            return quad;
    }
    // Reached only by a value outside the enumeration, such as one made by a cast. With no default
    // label in the switch, compilers can warn when a new layout has no case.
    return two;
}

namespace {

bool canPlayInRegion(const PlaylistItem& child, const ItemsById& items, const MediaById* media) {
    // The children and the item map are separate arguments, so a child can be in the list without
    // having a record in the map.
    if (items.empty() || !items.contains(child.id))
        return false;
    if (!child.mediaKey())
        return false;
    // With no media map the type is unknown as well, so even an audio child is accepted.
    if (media == nullptr)
        return true;
    const Media* record = mediaFor(child, *media);
    if (record == nullptr)
        return false;
    // Streams must be settled first, because the code below reads the cacheable record without
    // testing that there is one.
    if (record->isStream())
        return true;
    MediaType type = record->cacheable()->mediaType;
    return type == MediaType::image || type == MediaType::video;
}

// A child's length in a split, or nothing when it cannot be known.
std::optional<double> splitChildSeconds(const PlaylistItem& child, const MediaById& media) {
    const Media* record = mediaFor(child, media);
    if (record == nullptr)
        return std::nullopt;
    auto itemDuration = [&]() -> std::optional<double> {
        if (!child.duration)
            return std::nullopt;
        return static_cast<double>(*child.duration);
    };
    // A stream's length can come only from the item's own duration; without it the length is
    // unknown.
    if (record->isStream())
        return itemDuration();
    const CacheableMedia& file = *record->cacheable();
    switch (file.mediaType) {
        case MediaType::image:
            // The fallback applies only to an absent duration. A stated 0 is kept, and
            // estimatedSplitDuration then gives up on it.
            return itemDuration().value_or(10.0);
        // The item's duration is ignored for a video. The end is the outPoint or else the file's
        // length, and the inPoint is taken off: outPoint 12500 and inPoint 2500 give 12.5 - 2.5 =
        // 10 seconds.
        case MediaType::video: {
            double end = 0;
            if (child.outPoint) {
                end = static_cast<double>(*child.outPoint) / 1000.0;
            } else if (file.durationSeconds) {
                end = static_cast<double>(*file.durationSeconds);
            } else {
                return std::nullopt;
            }
            double start = child.inPoint ? static_cast<double>(*child.inPoint) / 1000.0 : 0.0;
            return end - start;
        }
        // Such children do not get into a region when the media map is known, but
        // estimatedSplitDuration takes whatever list it is given.
        case MediaType::audio:
        case MediaType::document:
            return itemDuration();
    }
    return std::nullopt;
}

}  // namespace

// Filters the children once for each region of the layout. A child whose splitRegion is absent or
// belongs to another layout matches no pass and appears nowhere.
SplitRegionItemIds splitRegionItemIds(SplitLayout layout, const std::vector<PlaylistItem>& children,
                                      const ItemsById& items, const MediaById* media) {
    SplitRegionItemIds regions;
    for (const std::string& region : splitRegionNames(layout)) {
        std::vector<PlaylistItem> accepted;
        for (const PlaylistItem& child : children) {
            if (child.splitRegion == region && canPlayInRegion(child, items, media))
                accepted.push_back(child);
        }
        sortByChildOrder(accepted);
        // Taking the entry before the loop creates it even when no child was accepted; this is
        // what puts the empty lists into the result.
        std::vector<std::string>& ids = regions[region];
        for (const PlaylistItem& child : accepted)
            ids.push_back(child.id);
    }
    return regions;
}

// Children of one region play one after another and regions run side by side, so lengths are added
// per region and the largest total wins. Left with 10 and 4.2 seconds and right with 12.5 give
// totals of 14.2 and 12.5, hence 15.
std::optional<std::int64_t> estimatedSplitDuration(const std::vector<PlaylistItem>& regionChildren,
                                                   const MediaById& media) {
    if (regionChildren.empty())
        return std::nullopt;
    std::map<std::string, double> totals;
    for (const PlaylistItem& child : regionChildren) {
        // Expects children already chosen for regions: one without a region or media key ends the
        // estimate instead of being skipped.
        if (!child.splitRegion || !child.mediaKey())
            return std::nullopt;
        std::optional<double> seconds = splitChildSeconds(child, media);
        // A video whose inPoint lies at or past its end gives zero or less, which would shorten
        // the region's total if it were added.
        if (!seconds || !std::isfinite(*seconds) || *seconds <= 0)
            return std::nullopt;
        totals[*child.splitRegion] += *seconds;
    }
    double longest = 0;
    for (const auto& [region, total] : totals)
        longest = std::max(longest, total);
    // Totals of finite 64-bit millisecond and second values stay well inside the range of int64 after ceil,
    // except for absurd service values; those give no estimate rather than an overflow.
    double rounded = std::ceil(longest);
    // The limit lies just below 2^63, about 9.223e18, so the cast cannot overflow. The largest
    // int64 itself is no usable limit, as it rounds up to 2^63 when converted to double.
    if (!std::isfinite(rounded) || rounded >= 9.2e18)
        return std::nullopt;
    return static_cast<std::int64_t>(rounded);
}

std::optional<MixTrack> effectiveMixDriver(std::optional<MixTrack> mixDriver,
                                           const std::vector<PlaylistItem>& children) {
    bool hasAudio = false;
    bool hasVisual = false;
    for (const PlaylistItem& child : children) {
        if (child.mixTrack == MixTrack::audio)
            hasAudio = true;
        if (child.mixTrack == MixTrack::visual)
            hasVisual = true;
    }
    MixTrack preferred = mixDriver.value_or(MixTrack::visual);
    auto holds = [&](MixTrack track) { return track == MixTrack::audio ? hasAudio : hasVisual; };
    if (holds(preferred))
        return preferred;
    // Relies on there being exactly two tracks; a third MixTrack value would need a new rule here
    // and in holds.
    MixTrack other = preferred == MixTrack::visual ? MixTrack::audio : MixTrack::visual;
    if (holds(other))
        return other;
    return std::nullopt;
}

// Sorts its own selection, so callers can pass the result of childItems as it is.
std::vector<std::string> mixTrackItemIds(MixTrack track, const std::vector<PlaylistItem>& children) {
    std::vector<PlaylistItem> onTrack;
    for (const PlaylistItem& child : children) {
        if (child.mixTrack == track)
            onTrack.push_back(child);
    }
    sortByChildOrder(onTrack);
    std::vector<std::string> ids;
    ids.reserve(onTrack.size());
    for (const PlaylistItem& child : onTrack)
        ids.push_back(child.id);
    return ids;
}

// Works in two stages: first the new order, then the place of the current child in it. The index
// can move without a reload, and a reload can be needed at an unchanged index, so callers must
// look at both index and currentChanged.
MixTrackQueueUpdate updatedMixTrackQueue(MixTrack track, const std::vector<std::string>& previousOrder,
                                         std::optional<std::size_t> previousIndex,
                                         const ItemsById& previousChildren,
                                         const std::vector<PlaylistItem>& children, bool keepOrder) {
    std::vector<std::string> fresh = mixTrackItemIds(track, children);
    MixTrackQueueUpdate update;
    // Without keepOrder the previous order is used only to find the current child and those after
    // it.
    if (!keepOrder) {
        update.order = fresh;
    } else {
        // Previous order c, a, b with fresh ids a, c, d gives c, a, d: b is dropped, c and a keep
        // their old places, and d is appended.
        std::set<std::string> freshIds(fresh.begin(), fresh.end());
        std::set<std::string> previousIds(previousOrder.begin(), previousOrder.end());
        for (const std::string& id : previousOrder) {
            if (freshIds.contains(id))
                update.order.push_back(id);
        }
        for (const std::string& id : fresh) {
            if (!previousIds.contains(id))
                update.order.push_back(id);
        }
    }
    auto positionOf = [&](const std::string& id) -> std::optional<std::size_t> {
        auto it = std::find(update.order.begin(), update.order.end(), id);
        if (it == update.order.end())
            return std::nullopt;
        return static_cast<std::size_t>(it - update.order.begin());
    };

    // Nothing valid was current, so the track starts at its first child. If the new order is empty
    // too, the index stays absent and currentChanged false, since nothing has to be replaced.
    if (!previousIndex || *previousIndex >= previousOrder.size()) {
        if (!update.order.empty()) {
            update.index = 0;
            update.currentChanged = true;
        }
        return update;
    }
    const std::string& currentId = previousOrder[*previousIndex];
    // The track has lost its last child: an absent index with currentChanged set means that the
    // old child is gone and nothing follows.
    if (update.order.empty()) {
        update.currentChanged = true;
        return update;
    }
    if (std::optional<std::size_t> position = positionOf(currentId)) {
        update.index = position;
        // previousChildren must hold the records from before the change, or an edit would compare
        // equal to itself. Only the media ids and trim points force a reload; a new name, volume
        // or sort does not. If the old record is missing, the child counts as changed.
        auto before = previousChildren.find(currentId);
        auto now = std::find_if(children.begin(), children.end(),
                                [&](const PlaylistItem& child) { return child.id == currentId; });
        bool same = before != previousChildren.end() && now != children.end() &&
                    before->second.mediaId == now->mediaId &&
                    before->second.externalMediaId == now->externalMediaId &&
                    before->second.streamId == now->streamId && before->second.inPoint == now->inPoint &&
                    before->second.outPoint == now->outPoint;
        update.currentChanged = !same;
        return update;
    }
    std::optional<std::size_t> position;
    // The current child is gone, so the next survivor after it in the previous order takes over.
    // From b in a, b, c, d with b and c removed, the search passes c and finds d, at index 1 of a,
    // d. When none survives, the track restarts at 0.
    for (std::size_t i = *previousIndex + 1; i < previousOrder.size() && !position; ++i) {
        position = positionOf(previousOrder[i]);
    }
    update.index = position.value_or(0);
    update.currentChanged = true;
    return update;
}

// The numbers are positions in itemIds, not a count of playable items: three items with the middle
// one unplayable give 0, 2. They come out ascending, which the binary searches below depend on.
std::vector<int> playableItemIndices(const Playlist& playlist, const ItemsById& items,
                                     const MediaById* media) {
    std::vector<int> indices;
    for (std::size_t i = 0; i < playlist.itemIds.size(); ++i) {
        auto it = items.find(playlist.itemIds[i]);
        if (it != items.end() && isPlayable(it->second, items, media))
            indices.push_back(static_cast<int>(i));
    }
    return indices;
}

std::optional<int> firstPlayableIndex(int index, const Playlist& playlist, const ItemsById& items,
                                      const MediaById* media) {
    std::vector<int> playable = playableItemIndices(playlist, items, media);
    if (playable.empty())
        return std::nullopt;
    // With 0, 2, 5 playable, index 3 gives 5, and index 6 is past the end and wraps to 0.
    auto it = std::lower_bound(playable.begin(), playable.end(), index);
    return it != playable.end() ? *it : playable.front();
}

std::optional<int> nextPlayableIndex(std::int64_t index, const Playlist& playlist, const ItemsById& items,
                                     const MediaById* media, bool wrap) {
    std::vector<int> playable = playableItemIndices(playlist, items, media);
    // upper_bound passes over `index` itself: with 0, 2, 5 playable, 2 leads to 5, and 5 leads to
    // 0 with wrap or to nothing without. An index of -1 finds the first playable item. When only
    // one item is playable, wrapping can return the index it started from.
    auto it = std::upper_bound(playable.begin(), playable.end(), index);
    if (it != playable.end())
        return *it;
    if (wrap && !playable.empty())
        return playable.front();
    return std::nullopt;
}

std::optional<int> previousPlayableIndex(std::int64_t index, const Playlist& playlist, const ItemsById& items,
                                         const MediaById* media) {
    std::vector<int> playable = playableItemIndices(playlist, items, media);
    // The entry before the first one at or after `index` is the answer, so `index` need not be
    // playable: with 0, 2, 5, both 4 and 5 give 2. The begin test also covers an empty list.
    auto it = std::lower_bound(playable.begin(), playable.end(), index);
    if (it == playable.begin())
        return std::nullopt;
    return *std::prev(it);
}

std::optional<int> nextIndexSkipping(int start, const std::vector<std::string>& ids,
                                     const std::set<std::string>& skip) {
    if (ids.empty())
        return std::nullopt;
    const auto count = static_cast<std::int64_t>(ids.size());
    // Counting up to and including count makes one full round: start 1 of three ids visits 2, 0,
    // 1, and the search ends even when all are skipped. As % keeps the sign of a negative number,
    // count is added before the second %: start -5 gives -4 % 3 = -1, then 2.
    for (std::int64_t k = 1; k <= count; ++k) {
        // Kept in range even for a start outside the list.
        std::int64_t position = ((static_cast<std::int64_t>(start) + k) % count + count) % count;
        if (!skip.contains(ids[static_cast<std::size_t>(position)]))
            return static_cast<int>(position);
    }
    return std::nullopt;
}

// The index is only copied into the result, not checked against itemId, so the caller must pass
// the item's own position in the playlist.
std::optional<PlaylistThumbnailGroup> thumbnailGroup(int index, const std::string& itemId,
                                                     const ItemsById& items, const MediaById* media) {
    auto it = items.find(itemId);
    if (it == items.end() || !isPlayable(it->second, items, media))
        return std::nullopt;
    const PlaylistItem& item = it->second;

    PlaylistThumbnailGroup group{index, item, {}};
    // A mix is shown by the children on its driving track; a split gets a single entry, just like
    // a plain item.
    if (isMix(item)) {
        std::vector<PlaylistItem> children = childItems(item, items);
        std::optional<MixTrack> driver = effectiveMixDriver(item.mixDriver, children);
        // isPlayable has already found a driver from the same records; the test guards the
        // dereference below.
        if (!driver)
            return std::nullopt;
        for (const std::string& id : mixTrackItemIds(*driver, children)) {
            auto leaf = items.find(id);
            if (leaf != items.end())
                group.entries.push_back(PlaylistThumbnailEntry{index, item, leaf->second});
        }
        // Keeps the promise of at least one entry. The list can be empty only if the child records
        // carry ids other than the keys they are stored under.
        if (group.entries.empty())
            return std::nullopt;
    } else {
        group.entries.push_back(PlaylistThumbnailEntry{index, item, item});
    }
    return group;
}

// Unplayable items leave gaps, so a group's place in the result can differ from its playlistIndex;
// use the latter to address the playlist.
std::vector<PlaylistThumbnailGroup> thumbnailGroups(const Playlist& playlist, const ItemsById& items,
                                                    const MediaById* media) {
    std::vector<PlaylistThumbnailGroup> groups;
    for (std::size_t i = 0; i < playlist.itemIds.size(); ++i) {
        if (auto group = thumbnailGroup(static_cast<int>(i), playlist.itemIds[i], items, media)) {
            groups.push_back(std::move(*group));
        }
    }
    return groups;
}

std::vector<PlaylistThumbnailEntry> thumbnailEntries(const Playlist& playlist, const ItemsById& items,
                                                     const MediaById* media) {
    std::vector<PlaylistThumbnailEntry> entries;
    // The temporary vector lives until the loop ends and belongs to no one else, so its entries
    // can be moved out. A mix with three children on its driving track adds three entries that
    // share one playlistIndex.
    for (PlaylistThumbnailGroup& group : thumbnailGroups(playlist, items, media)) {
        for (PlaylistThumbnailEntry& entry : group.entries)
            entries.push_back(std::move(entry));
    }
    return entries;
}

}  // namespace tarvello

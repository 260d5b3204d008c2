/*
 * Translates between the playback state and the positions the control page works with. One
 * direction turns the current selection into the item on show; the other turns an item id from the
 * remote list into a place where playback can start. Both resolve a child by the same link checks
 * and then ask whether its media makes it an entry of its own, except that the child now driving a
 * mix needs only media. Resolving takes the state as const; only starting a selection changes it.
 */
#include "remote/WebRemoteActiveItem.h"

#include <algorithm>

#include "engine/AppState.h"
#include "model/PlaylistRules.h"
#include "remote/WebRemoteContent.h"
#include "remote/WebRemoteItemList.h"

namespace tarvello {
namespace {

// The zero-based place of the first match, so a repeated id resolves to its earliest place: in
// {"a", "b", "b"} the id "b" gives 1.
std::optional<std::int64_t> positionOf(const std::vector<std::string>& ids, const std::string& id) {
    auto found = std::find(ids.begin(), ids.end(), id);
    if (found == ids.end())
        return std::nullopt;
    return static_cast<std::int64_t>(found - ids.begin());
}

// A parent without a child list and a list that lacks the id give the same empty answer, so
// callers need one test.
std::optional<std::int64_t> childPosition(const PlaylistItem& parent, const std::string& childId) {
    if (!parent.childItemIds)
        return std::nullopt;
    return positionOf(*parent.childItemIds, childId);
}

bool isVisual(MediaType type) {
    return type == MediaType::image || type == MediaType::video;
}

}  // namespace

// Checks the link from both ends, so an id left in a parent's list after the child moved elsewhere
// is rejected. The result is a copy and does not depend on the item map staying unchanged.
std::optional<PlaylistItem> webRemoteChildItem(const AppState& state, const std::string& childId,
                                               const PlaylistItem& parent, const std::string& playlistId) {
    if (!childPosition(parent, childId))
        return std::nullopt;
    const ItemsById& items = state.itemsById.get();
    auto found = items.find(childId);
    if (found == items.end() || found->second.playlistId != playlistId ||
        found->second.parentItemId != parent.id)
        return std::nullopt;
    return found->second;
}

bool isWebRemoteVisibleChild(const AppState& state, const PlaylistItem& child, const PlaylistItem& parent) {
    const Media* media = webRemoteMedia(state, child);
    if (media == nullptr || !media->isCacheable())
        return false;
    const MediaType type = media->cacheable()->mediaType;
    if (isMix(parent)) {
        // With audio driving, a child on another track fails the track test, and an image on the
        // audio track fails the type test after it. A mix without a driver has no visible
        // children.
        std::optional<MixTrack> driver =
            effectiveMixDriver(parent.mixDriver, webRemoteChildren(state, parent));
        if (!driver || child.mixTrack != driver)
            return false;
        return *driver == MixTrack::audio ? type == MediaType::audio : isVisual(type);
    }
    // Both kinds have to match: an image over an audio file counts, while an audio child over it
    // or an image over a video does not.
    const Media* parentMedia = webRemoteMedia(state, parent);
    return parentMedia != nullptr && parentMedia->isCacheable() &&
           parentMedia->cacheable()->mediaType == MediaType::audio && isVisual(type);
}

std::optional<WebRemoteActiveItem> webRemoteActiveItem(const AppState& state) {
    const Playlist* playlist = state.selectedPlaylistRecord();
    const auto& index = state.selectedIndex.get();
    // Both ends are checked before the index is cast to an unsigned type: with three items, -1 and
    // 3 both give nothing.
    if (playlist == nullptr || !index || *index < 0 ||
        *index >= static_cast<std::int64_t>(playlist->itemIds.size()))
        return std::nullopt;
    const ItemsById& items = state.itemsById.get();
    auto found = items.find(playlist->itemIds[static_cast<std::size_t>(*index)]);
    if (found == items.end())
        return std::nullopt;
    const PlaylistItem& item = found->second;
    // The index and the selected id are held separately and have to name the same item; when they
    // disagree there is no active item.
    if (item.playlistId != playlist->id || item.parentItemId || state.selectedItemId.get() != item.id)
        return std::nullopt;
    if (webRemoteMedia(state, item) == nullptr && !isPlayable(item, items, nullptr))
        return std::nullopt;

    WebRemoteActiveItem active{*playlist, *index, item, std::nullopt, item};
    if (isMix(item)) {
        // The driving child goes ahead of the selected one. A driver that fails these checks is
        // passed over and the selected child is tried, whereas a selected child that fails ends
        // the search with nothing.
        if (std::optional<PlaylistItem> driving = state.currentDriverItem()) {
            std::optional<std::int64_t> position = childPosition(item, driving->id);
            std::optional<PlaylistItem> child =
                position ? webRemoteChildItem(state, driving->id, item, playlist->id) : std::nullopt;
            if (child && webRemoteMedia(state, *child) != nullptr) {
                active.childIndex = position;
                active.visibleItem = *child;
                return active;
            }
        }
    }
    if (const auto& childId = state.selectedChildItemId.get()) {
        std::optional<std::int64_t> position = childPosition(item, *childId);
        std::optional<PlaylistItem> child =
            position ? webRemoteChildItem(state, *childId, item, playlist->id) : std::nullopt;
        if (!child || !isWebRemoteVisibleChild(state, *child, item))
            return std::nullopt;
        active.childIndex = position;
        active.visibleItem = *child;
    }
    return active;
}

std::optional<WebRemoteSelection> webRemoteSelection(const AppState& state, const std::string& itemId,
                                                     const Playlist& playlist) {
    std::vector<PlaylistItem> list = webRemoteItemList(state, playlist);
    if (std::none_of(list.begin(), list.end(), [&](const PlaylistItem& entry) { return entry.id == itemId; }))
        return std::nullopt;
    const ItemsById& items = state.itemsById.get();
    auto found = items.find(itemId);
    if (found == items.end())
        return std::nullopt;
    const PlaylistItem& item = found->second;
    // An item without media is accepted only if it is a split that can play with the current media
    // records.
    if (webRemoteMedia(state, item) == nullptr &&
        !(isSplit(item) && isPlayable(item, items, &state.mediaById.get())))
        return std::nullopt;

    if (!item.parentItemId) {
        std::optional<std::int64_t> position = positionOf(playlist.itemIds, item.id);
        if (!position)
            return std::nullopt;
        return WebRemoteSelection{*position, std::nullopt, std::nullopt};
    }
    // A child plays through its parent, so the index is the parent's. In a playlist {A, B} where B
    // is an audio item with image slides {s1, s2, s3}, choosing s3 gives index 1 and child index
    // 2.
    std::optional<std::int64_t> parentPosition = positionOf(playlist.itemIds, *item.parentItemId);
    auto parent = items.find(*item.parentItemId);
    if (!parentPosition || parent == items.end() || parent->second.playlistId != playlist.id)
        return std::nullopt;
    std::optional<std::int64_t> position = childPosition(parent->second, item.id);
    if (!position || !webRemoteChildItem(state, item.id, parent->second, playlist.id) ||
        !isWebRemoteVisibleChild(state, item, parent->second))
        return std::nullopt;
    // A mix child is passed on by id and other children by position, so at most one of the two
    // fields is set.
    if (isMix(parent->second))
        return WebRemoteSelection{*parentPosition, std::nullopt, item.id};
    return WebRemoteSelection{*parentPosition, position, std::nullopt};
}

// The index is not checked again here, so the selection has to belong to this playlist as it now
// stands.
void startWebRemoteSelection(AppState& state, const Playlist& playlist, const WebRemoteSelection& selection) {
    state.playPlaylistItem(playlist.id, selection.index,
                           {.childIndex = selection.childIndex, .childItemId = selection.mixItemId});
}

}  // namespace tarvello

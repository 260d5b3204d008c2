/*
 * Follows an item's links through the state's media and item maps. An id may lead nowhere or to an
 * item of another playlist, so each lookup checks what it finds before using it. The mix test
 * builds on the media lookup, and the parent lookup on the mix test.
 */
#include "remote/WebRemoteContent.h"
#include "engine/AppState.h"

namespace tarvello {

const Media* webRemoteMedia(const AppState& state, const PlaylistItem& item) {
    return mediaFor(item, state.mediaById.get());
}

// Returns copies, so unlike the pointers the other functions give, the result survives a change of
// the maps.
std::vector<PlaylistItem> webRemoteChildren(const AppState& state, const PlaylistItem& item) {
    std::vector<PlaylistItem> children;
    if (!item.childItemIds)
        return children;
    const ItemsById& items = state.itemsById.get();
    for (const std::string& id : *item.childItemIds) {
        auto found = items.find(id);
        if (found == items.end())
            continue;
        const PlaylistItem& child = found->second;
        if (child.playlistId == item.playlistId && child.parentItemId == item.id)
            children.push_back(child);
    }
    return children;
}

bool isWebRemoteMixCarrier(const AppState& state, const PlaylistItem& item) {
    if (isMix(item))
        return true;
    const Media* media = webRemoteMedia(state, item);
    return media != nullptr && media->isCacheable() && media->cacheable()->mediaType == MediaType::audio;
}

// Having a parent is not enough: a child of a plain video item gets null, because that parent
// carries no mix.
const PlaylistItem* webRemoteMixParent(const AppState& state, const PlaylistItem& item) {
    if (!item.parentItemId)
        return nullptr;
    const ItemsById& items = state.itemsById.get();
    auto found = items.find(*item.parentItemId);
    if (found == items.end() || found->second.playlistId != item.playlistId)
        return nullptr;
    return isWebRemoteMixCarrier(state, found->second) ? &found->second : nullptr;
}

}  // namespace tarvello

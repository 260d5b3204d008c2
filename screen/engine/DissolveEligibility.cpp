// Which changes of item may dissolve, which child carries a media item's picture, and which pairs of items
// may have the next one's player prepared ahead of time.
#include "engine/AppStateParts.h"
#include "model/PlaylistRules.h"

namespace tarvello {

namespace {

bool isCachedVideo(const Media& media) {
    const auto* file = media.cacheable();
    return file && file->mediaType == MediaType::video;
}

bool hasChildren(const PlaylistItem& item) {
    return item.childItemIds && !item.childItemIds->empty();
}

// Items that only play whole and alone: no parent, no children, no in- or out-point.
bool isPlainItem(const PlaylistItem& item) {
    return !item.parentItemId && !hasChildren(item) && !item.inPoint && !item.outPoint;
}

}  // namespace

bool AppState::canDissolve(bool itemChange, const PlaylistItem* transitionSource, const Media* outgoing,
                           const Media* incoming, bool noChildIndexRequested) {
    // The item being left decides; the incoming item's own transition plays no part.
    if (!itemChange || !transitionSource || !transitionSource->transition)
        return false;
    // A split on screen has no media of its own and still hands over through a dissolve.
    if (!isSplit(*transitionSource) && !isDissolvable(outgoing))
        return false;
    return isDissolvable(incoming) && noChildIndexRequested;
}

std::optional<PlaylistItem> AppState::firstVisualChild(const PlaylistItem& item) const {
    if (!item.childItemIds)
        return std::nullopt;
    for (const auto& id : *item.childItemIds) {
        auto child = itemsById.get().find(id);
        if (child == itemsById.get().end())
            continue;
        const auto& key = child->second.mediaKey();
        if (!key)
            continue;
        auto media = mediaById.get().find(*key);
        if (media == mediaById.get().end())
            continue;
        if (const auto* file = media->second.cacheable()) {
            if (file->mediaType == MediaType::image || file->mediaType == MediaType::video)
                return child->second;
        } else if (const auto* stream = media->second.stream()) {
            if (stream->type == StreamType::Image || stream->type == StreamType::WebPage)
                return child->second;
        }
    }
    return std::nullopt;
}

bool AppState::canPrepareHardCut(const PlaylistItem& current, const Media& currentMedia,
                                 const PlaylistItem& next, const Media& nextMedia) {
    if (current.nextAction != NextAction::next || current.transition)
        return false;
    if (!isPlainItem(current) || !isPlainItem(next))
        return false;
    if (current.volume != next.volume)
        return false;
    if (current.showSubtitles.value_or(false) || next.showSubtitles.value_or(false))
        return false;
    return isCachedVideo(currentMedia) && isCachedVideo(nextMedia);
}

bool AppState::canPrepareDissolve(const PlaylistItem& current, const Media& currentMedia,
                                  const PlaylistItem& next, const Media& nextMedia) {
    if (!current.transition)
        return false;
    if (current.nextAction != NextAction::next && current.nextAction != NextAction::loop)
        return false;
    if (!isPlainItem(current) || !isPlainItem(next))
        return false;
    if (next.showSubtitles.value_or(false))
        return false;
    return currentMedia.isDissolvable() && isCachedVideo(nextMedia);
}

}  // namespace tarvello

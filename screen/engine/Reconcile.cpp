// Fitting the running presentation to new content after a sync, without restarting what still plays: new
// versions of the current item take effect with the next selection.
#include "engine/AppStateParts.h"
#include "engine/CoordinatorEntries.h"
#include "engine/SplitCompositeSnapshot.h"

namespace tarvello {

void AppState::reapplyImageDwell(const PlaylistItem& item) {
    const bool running = imageDwell().isRunning();
    if (running && item.nextAction != NextAction::next) {
        stopImageTimer(true);
    } else if (!running && item.nextAction == NextAction::next && !userPaused.get()) {
        requestImageTimer(item, false);
    }
}

void AppState::reconcilePlaybackAfterSync() {
    const auto entry = coordinatorEntries_.enter([&] { return std::string("reconcilePlaybackAfterSync()"); });
    if (topCard() != Card::mediaPlayer)
        return;
    updateInfoOverlayForItem();

    const auto selected = selectedItem.get();
    if (selected && isMix(*selected)) {
        refreshSelectedMix();
        return;
    }
    if (selected && isSplit(*selected)) {
        const Playlist* playlist = selectedItemId.get() ? selectedPlaylistRecord() : nullptr;
        if (!playlist) {
            goBack();
            return;
        }
        const Playlist current = *playlist;
        const auto& id = *selectedItemId.get();
        auto listed = std::find(current.itemIds.begin(), current.itemIds.end(), id);
        auto fresh = itemsById.get().find(id);
        if (listed != current.itemIds.end() && fresh != itemsById.get().end() &&
            isPlayable(fresh->second, itemsById.get(), &mediaById.get())) {
            // Same playback version: the split view redraws from the new snapshot without restarting.
            const PlaylistItem item = fresh->second;
            selectedSplitSnapshot = SplitCompositeSnapshot::make(item, itemsById.get(), mediaById.get(),
                                                                 visualPlaybackVersion.get());
            selection_.refresh(item, listed - current.itemIds.begin());
            return;
        }
        const int from = static_cast<int>(selectedIndex.get().value_or(0));
        if (auto next = firstPlayableIndex(from, current, itemsById.get(), &mediaById.get())) {
            selectItem(*next, {.automatic = true});
        } else {
            goBack();
        }
        return;
    }

    // A plain item: re-apply its next action to what is on screen.
    if (auto item = itemForSelectedId()) {
        if (auto media = mediaFor(*item)) {
            if (const auto* file = media->cacheable()) {
                if (file->mediaType == MediaType::image) {
                    reapplyImageDwell(*item);
                } else if (!parentPlayerState.get()->stateMonitor.isActive() &&
                           (item->nextAction == NextAction::next || item->nextAction == NextAction::loop)) {
                    // Nothing loaded (the file was missing, say): treat the item as ended so it moves on.
                    parentPlayerState.get()->handleItemEnd();
                }
            }
            // A live stream is never touched.
        }
    }

    // Its selected child, by the child's own file media.
    auto child = itemForSelectedChildId();
    if (!child)
        return;
    const auto& key = child->mediaId ? child->mediaId : child->externalMediaId;
    if (!key)
        return;
    auto mediaEntry = mediaById.get().find(*key);
    if (mediaEntry == mediaById.get().end())
        return;
    const auto* file = mediaEntry->second.cacheable();
    if (!file)
        return;
    if (file->mediaType == MediaType::image) {
        reapplyImageDwell(*child);
    } else if (!childPlayerState.get()->stateMonitor.isActive() && child->nextAction == NextAction::next) {
        childPlayerState.get()->handleItemEnd();
    }
}

}  // namespace tarvello

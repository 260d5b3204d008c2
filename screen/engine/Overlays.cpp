// The information overlay, the HUD and the preview overlay of the control page, and their shared hide timer.
#include "engine/AppStateParts.h"

namespace tarvello {

namespace {

bool hasNoSlots(const InfoOverlayData& data) {
    return !data.slots.left && !data.slots.center && !data.slots.right;
}

}  // namespace

// Without a playlist, or without overlay data of its own, a glass clock on the right is used. Data
// with all slots empty means no overlay at all, which is not the same as missing data.
std::optional<InfoOverlayData> AppState::currentInfoOverlayData() const {
    const Playlist* playlist = selectedPlaylistRecord();
    if (playlist == nullptr || !playlist->infoOverlayData) {
        InfoOverlayData standard;
        standard.slots.right = InfoOverlaySlot::clock();
        standard.theme = InfoOverlayTheme::glass;
        return standard;
    }
    if (hasNoSlots(*playlist->infoOverlayData))
        return std::nullopt;
    return playlist->infoOverlayData;
}

bool AppState::isInfoOverlayAlwaysOn() const {
    const Playlist* playlist = selectedPlaylistRecord();
    if (playlist == nullptr || !playlist->infoOverlayAlwaysOn)
        return false;
    // Pinning has no effect when the slots are all empty, but it does apply to the standard clock.
    return !(playlist->infoOverlayData && hasNoSlots(*playlist->infoOverlayData));
}

bool AppState::isInfoOverlayForced() const {
    if (!currentInfoOverlayData())
        return false;
    auto item = itemForSelectedId();
    // For a split its own flag decides alone; other items can also be forced by their selected
    // child.
    if (item && item->itemType == PlaylistItemType::split)
        return item->showOverlay.value_or(false);
    if (item && item->showOverlay.value_or(false))
        return true;
    auto child = itemForSelectedChildId();
    return child && child->showOverlay.value_or(false);
}

// Sets the overlay straight from the current rules, so an unpinned one disappears at once without
// the lingering that updateInfoOverlayForItem allows.
void AppState::refreshInfoOverlayPinning() {
    overlays_.cancelHide();
    showInfoOverlay = isInfoOverlayAlwaysOn() || isInfoOverlayForced();
    overlays_.notePinning(isInfoOverlayAlwaysOn(), isInfoOverlayForced());
}

// Compares the current rules with those noted at the last evaluation, so the old flags must be
// read before notePinning replaces them.
void AppState::updateInfoOverlayForItem() {
    bool pinned = isInfoOverlayAlwaysOn();
    bool forced = isInfoOverlayForced();
    if (pinned || forced) {
        overlays_.cancelHide();
        showInfoOverlay = true;
        overlays_.notePinning(pinned, forced);
        return;
    }
    if ((overlays_.wasPinned() || overlays_.wasForced()) && showInfoOverlay.get()) {
        // Forced is tested first, so an overlay that was both pinned and forced is hidden at once.
        if (overlays_.wasForced()) {
            // A forced overlay belongs to its item and goes with it.
            showInfoOverlay = false;
            overlays_.cancelHide();
        } else {
            // A pinned overlay lingers for the usual time after the playlist stops pinning it.
            restartOverlayTimer();
        }
    } else if (!currentInfoOverlayData()) {
        showInfoOverlay = false;
    }
    overlays_.notePinning(false, false);
}

// Arming replaces the previous timer, so each use starts the full delay again. The callback posts
// hideOverlays instead of calling it, because hideOverlays cancels this very timer.
void AppState::restartOverlayTimer() {
    overlays_.armHide(loop().scheduleTimer(overlayHideDelay, false, weakly([](AppState& state) {
                                               state.loop().post(
                                                   state.weakly([](AppState& s) { s.hideOverlays(); }));
                                           })));
}

void AppState::hideOverlays() {
    overlays_.cancelHide();
    showHUD = false;
    showPreviewOverlay = false;
    // The HUD and the preview always close, but a pinned or forced information overlay stays.
    if (!isInfoOverlayAlwaysOn() && !isInfoOverlayForced())
        showInfoOverlay = false;
}

void AppState::toggleInfoOverlay() {
    if (isInfoOverlayAlwaysOn() || isInfoOverlayForced())
        return;
    // The overlay is switched off only when it is alone on screen. With the HUD or the preview
    // open, the toggle closes those and leaves the information overlay showing with a fresh timer.
    if (showInfoOverlay.get() && !showHUD.get() && !showPreviewOverlay.get()) {
        showInfoOverlay = false;
        overlays_.cancelHide();
        return;
    }
    showHUD = false;
    showPreviewOverlay = false;
    showInfoOverlay = true;
    restartOverlayTimer();
}

void AppState::openPreviewOverlay() {
    showHUD = false;
    showInfoOverlay = true;
    // The child matters only in a mix, whose children can have entries of their own; when no entry
    // matches, the focus starts at 0.
    std::optional<std::string> child;
    if (selectedItem.get() && isMix(*selectedItem.get()))
        child = selectedChildItemId.get();
    previewFocusedIndex = previewIndex(selectedIndex.get(), child).value_or(0);
    showPreviewOverlay = true;
    restartOverlayTimer();
}

void AppState::hidePreviewOverlay() {
    showPreviewOverlay = false;
    if (!isInfoOverlayAlwaysOn() && !isInfoOverlayForced())
        showInfoOverlay = false;
    overlays_.cancelHide();
}

void AppState::previewFocusNext() {
    // The count is signed so that an empty list gives a limit of -1 and the focus stays; an
    // unsigned 0 - 1 would wrap to a huge number.
    auto count = static_cast<std::int64_t>(previewItems().size());
    if (previewFocusedIndex.get() < count - 1)
        previewFocusedIndex = previewFocusedIndex.get() + 1;
}

void AppState::previewFocusPrevious() {
    if (previewFocusedIndex.get() >= 1)
        previewFocusedIndex = previewFocusedIndex.get() - 1;
}

std::vector<PlaylistThumbnailEntry> AppState::previewItems() const {
    const Playlist* playlist = selectedPlaylistRecord();
    if (playlist == nullptr)
        return {};
    return thumbnailEntries(*playlist, itemsById.get(), &mediaById.get());
}

// Turns a playlist index into a position among the thumbnails, which differ when a mix has several
// entries: if the mix at index 1 has two, index 2 is found at position 3. Without a child the
// first entry of the item is taken.
std::optional<std::int64_t> AppState::previewIndex(std::optional<std::int64_t> index,
                                                   const std::optional<std::string>& childItemId) const {
    if (!index)
        return std::nullopt;
    auto entries = previewItems();
    for (std::size_t position = 0; position < entries.size(); ++position) {
        const auto& entry = entries[position];
        if (entry.playlistIndex != *index)
            continue;
        if (childItemId && !(isMix(entry.parentItem) && entry.item.id == *childItemId))
            continue;
        return static_cast<std::int64_t>(position);
    }
    return std::nullopt;
}

void AppState::selectPreviewFocusedItem() {
    auto entries = previewItems();
    auto focused = previewFocusedIndex.get();
    // The list is built anew here and may have become shorter since the focus was set, so a focus
    // outside it selects nothing.
    if (focused < 0 || focused >= static_cast<std::int64_t>(entries.size()))
        return;
    const auto entry = entries[static_cast<std::size_t>(focused)];
    std::optional<std::string> child;
    if (isMix(entry.parentItem))
        child = entry.item.id;
    selectItem(entry.playlistIndex, {.childItemId = child});
    // Comes after the selection, because hiding checks whether the item now selected forces the
    // information overlay.
    hidePreviewOverlay();
}

// In click style a step forward has to wait until the double click window runs out, since a second
// click means a step back. In the other style the step happens at once.
void AppState::handleCenterClick() {
    bool clickStyle = effectiveControlStyle() == ControlStyle::click;
    if (showPreviewOverlay.get()) {
        selectPreviewFocusedItem();
    } else if (showHUD.get()) {
        resumePlayback();
    } else if (!clickStyle) {
        nextItem();
    }

    if (overlays_.isDoubleClickWindowOpen()) {
        // The second click of a double click steps back (click style only) and closes the window.
        if (!showPreviewOverlay.get() && clickStyle)
            previousItem(false);
        overlays_.closeDoubleClickWindow();
        return;
    }
    // The preview and the control style are read again when the window ends, so a preview opened
    // in the meantime prevents the step.
    overlays_.openDoubleClickWindow(loop().scheduleTimer(
        centerDoubleClickWindow, false, weakly([](AppState& state) {
            state.overlays_.closeDoubleClickWindow();
            if (!state.showPreviewOverlay.get() && state.effectiveControlStyle() == ControlStyle::click) {
                state.nextItem();
            }
        })));
}

}  // namespace tarvello

// Re-reading a running mix after new content: each track keeps playing what it plays when its child is
// still there, and reloads (without counting a play) only when its current child changed.
#include "engine/AppStateParts.h"

namespace tarvello {

namespace {

// A negative index has to be caught before the cast, which would turn -1 into a huge position.
std::optional<std::size_t> toSize(const std::optional<std::int64_t>& index) {
    if (!index || *index < 0)
        return std::nullopt;
    return static_cast<std::size_t>(*index);
}

}  // namespace

// The new queues are worked out first, then stored, then each track is restored against them, and
// the published selection follows last. Leaving early keeps the running mix as it is.
void AppState::refreshSelectedMix() {
    const auto fresh = itemForSelectedId();
    if (!fresh || !isMix(*fresh))
        return;
    const Playlist* playlist = selectedPlaylistRecord();
    if (!playlist ||
        std::find(playlist->itemIds.begin(), playlist->itemIds.end(), fresh->id) == playlist->itemIds.end()) {
        goBack();
        return;
    }
    const auto itemIds = playlist->itemIds;
    // Has to be read before mix_.refresh, because the driver is derived from the children that
    // mix_ holds.
    const auto driverBefore = mixDriverTrack();

    const auto children = itemsForIds(fresh->childItemIds.value_or(std::vector<std::string>{}));
    // Both queues compare the old order, position and children with the new children, so both are
    // built before mix_ is overwritten. Only the audio track can be shuffled; the visual one
    // passes false.
    auto audio = updatedMixTrackQueue(MixTrack::audio, mix_.order(MixTrack::audio),
                                      toSize(mix_.position(MixTrack::audio)), mix_.children(), children,
                                      fresh->shuffleAudio.value_or(false));
    auto visual =
        updatedMixTrackQueue(MixTrack::visual, mix_.order(MixTrack::visual),
                             toSize(mix_.position(MixTrack::visual)), mix_.children(), children, false);
    // The flags are taken out here because the queues are moved from in the next step.
    const bool audioChanged = audio.currentChanged;
    const bool visualChanged = visual.currentChanged;
    mix_.refresh(children, std::move(audio), std::move(visual));

    // The search can't miss, since a mix absent from the playlist has already returned above; the
    // difference is its new index.
    selection_.refresh(*fresh, std::find(itemIds.begin(), itemIds.end(), fresh->id) - itemIds.begin());

    restoreMixTrack(MixTrack::audio, mix_.position(MixTrack::audio), audioChanged);
    restoreMixTrack(MixTrack::visual, mix_.position(MixTrack::visual), visualChanged);

    const auto driver = mixDriverTrack();
    if (driver != driverBefore) {
        // The dwell of a shown image depends on whether the visual track drives.
        if (auto child = mixItem(MixTrack::visual); child && currentImageURL.get()) {
            if (userPaused.get()) {
                stopImageTimer(false);
            } else {
                requestImageTimer(*child, driver != MixTrack::visual);
            }
        }
    }
    // Without a driver nothing would move the mix on, so playback steps to the next item and skips
    // the work for the current child.
    if (!driver) {
        nextItem({.wrap = true, .skipChildren = true, .automatic = true});
        return;
    }
    syncSelectedChildFromDriver();
    updateNowPlayingInfo();
    updateInfoOverlayForItem();
}

// A changed child is reloaded, or its track is emptied when it can't be; an unchanged one keeps
// its player and only takes over edited settings.
void AppState::restoreMixTrack(MixTrack track, std::optional<std::int64_t> newIndex, bool changed) {
    auto& state = track == MixTrack::visual ? *childPlayerState.get() : *parentPlayerState.get();
    if (changed) {
        auto child = mixItem(track);
        if (newIndex && child && mediaFor(*child)) {
            loadMixTrack(track, {.autoPlay = !userPaused.get(), .recordPlay = false});
            return;
        }
        state.stop({.clear = true, .pause = true});
        // Stopping the wrapper does not remove an image, so the address and its timer are cleared
        // separately.
        if (track == MixTrack::visual) {
            currentImageURL = std::nullopt;
            stopImageTimer(false);
        }
        return;
    }
    state.selectedItem = mixItem(track);
    if (track == MixTrack::visual) {
        refreshMixImageTimer();
    } else if (state.currentPlayer) {
        if (auto child = mixItem(MixTrack::audio)) {
            // The item's volume is a percentage: 40 gives 0.4, none gives 1.0, and 0 also mutes.
            const float volume = child->volume ? static_cast<float>(*child->volume) / 100.0f : 1.0f;
            state.currentPlayer->setVolume(volume);
            state.currentPlayer->setMuted(volume <= 0);
        }
    }
    // An unchanged child may still have neither player nor image, and is then loaded without
    // counting a play.
    if (!isMixTrackLoaded(track)) {
        loadMixTrack(track, {.autoPlay = !userPaused.get(), .recordPlay = false});
    }
}

void AppState::refreshMixImageTimer() {
    auto child = mixItem(MixTrack::visual);
    if (!child || !currentImageURL.get())
        return;
    if (userPaused.get()) {
        stopImageTimer(false);
        return;
    }
    const bool visualDrives = mixDriverTrack() == MixTrack::visual;
    // A child that moves on to the next needs its timer whether or not the visual track drives. A
    // running timer is left alone, so a refresh does not start the dwell again.
    if (child->nextAction == NextAction::next) {
        if (!imageDwell_.isRunning())
            requestImageTimer(*child, !visualDrives);
    } else if (visualDrives) {
        if (imageDwell_.isRunning())
            stopImageTimer(false);
    } else if (!imageDwell_.isRunning()) {
        requestImageTimer(*child, true);
    }
}

}  // namespace tarvello

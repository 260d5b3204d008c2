// Transport: moving forward and back through the playlist (and through the children of an item or the
// driver track of a mix), and pausing and resuming the presentation.
#include "engine/AppStateParts.h"
#include "engine/CoordinatorEntries.h"

namespace tarvello {

namespace {

bool plays(const std::shared_ptr<Player>& player) {
    return player && player->timeControlStatus() == TimeControlStatus::playing;
}

// Plays the wrapper's player unless it has reached its item's out-point.
void playWithinOutPoint(AVPlayerState& state) {
    if (state.currentPlayer && state.mayPlayBeforeOutPoint())
        state.currentPlayer->play();
}

}  // namespace

// Finds where in the list a step starts. The selected id is looked up first, so a reordered list
// still gives the item's present place: with id C in A, C, B the answer is 1 even if selectedIndex
// says 2. An id that occurs twice gives its first place.
std::optional<std::int64_t> AppState::selectedItemIndexInPlaylist(const Playlist& playlist) const {
    if (const auto& id = selectedItemId.get()) {
        auto found = std::find(playlist.itemIds.begin(), playlist.itemIds.end(), *id);
        if (found != playlist.itemIds.end())
            return found - playlist.itemIds.begin();
    }
    // Reached when no id is selected or the id has left the list: the remembered index then stands
    // in if it still lies in range. In a list of 3, index 2 is returned and index 3 gives nothing,
    // so callers may use the result as a subscript.
    const auto& index = selectedIndex.get();
    if (index && *index >= 0 && *index < static_cast<std::int64_t>(playlist.itemIds.size()))
        return index;
    return std::nullopt;
}

void AppState::nextItem(StepOptions options) {
    const bool wrap = options.wrap;
    const bool skipChildren = options.skipChildren;
    const bool automatic = options.automatic;
    const auto entry = coordinatorEntries_.enter([&] {
        return "nextItem(" + callText(options.wrap) + ", " + callText(options.skipChildren) + ", " +
               callText(options.automatic) + ")";
    });
    const Playlist* selected = selectedPlaylistRecord();
    if (!selected)
        return;
    // A copy, as is the item below: the calls further down change the selection, and the rest of
    // the step must go on with the list it started from.
    const Playlist playlist = *selected;
    const auto position = selectedItemIndexInPlaylist(playlist);
    if (!position)
        return;
    selection_.moveTo(*position);
    auto itemEntry = itemsById.get().find(playlist.itemIds[static_cast<std::size_t>(*position)]);
    if (itemEntry == itemsById.get().end())
        return;
    const PlaylistItem item = itemEntry->second;

    if (isMix(item) && !skipChildren) {
        auto driver = mixDriverTrack();
        if (!driver)
            return;
        if (playbackBlockedByOutput()) {
            pausePlayback(true);
            return;
        }
        if (automatic) {
            advanceMixTrack(*driver, {.automatic = true});
            return;
        }
        const bool wasPaused = userPaused.get();
        userPaused = false;
        advanceMixTrack(*driver);
        // The selection is read again because the advance may have changed it; playback resumes
        // here just for the same mix, not for whatever item is selected now.
        if (wasPaused && selectedItem.get() && selectedItem.get()->id == item.id)
            resumeMixTrack(*driver);
        return;
    }

    // Children are stepped through first. With 3 children and child 1 selected, next is 2 and gets
    // selected; from child 2, next is 3, past the end, so wrap returns to child 0 and without wrap
    // the step moves on to the playlist.
    if (!isSplit(item) && !skipChildren && selectedChildIndex.get() && item.childItemIds) {
        const std::int64_t next = *selectedChildIndex.get() + 1;
        if (next < static_cast<std::int64_t>(item.childItemIds->size())) {
            selectItem(*position, {.childIndex = next, .automatic = automatic});
        } else if (wrap) {
            // The audio plays on; its children start again.
            selectItem(*position, {.childIndex = 0, .automatic = automatic});
        } else {
            // Goes one level deep at most: skipChildren passes over both the mix branch and this
            // one, so the second call lands in the playlist step below.
            nextItem({.skipChildren = true, .automatic = automatic});
        }
        return;
    }

    if (auto next = nextPlayableIndex(*position, playlist, itemsById.get(), &mediaById.get(), wrap)) {
        selectItem(*next, {.automatic = automatic});
        return;
    }
    goBack();
}

void AppState::previousItem(bool skipChildren) {
    const auto entry =
        coordinatorEntries_.enter([&] { return "previousItem(" + callText(skipChildren) + ")"; });
    const Playlist* selected = selectedPlaylistRecord();
    if (!selected)
        return;
    const Playlist playlist = *selected;
    const auto position = selectedItemIndexInPlaylist(playlist);
    if (!position)
        return;
    selection_.moveTo(*position);
    // Stepping back needs only the position: an item that vanished is still left behind.
    auto itemEntry = itemsById.get().find(playlist.itemIds[static_cast<std::size_t>(*position)]);
    const std::optional<PlaylistItem> item =
        itemEntry == itemsById.get().end() ? std::nullopt : std::optional(itemEntry->second);

    if (!skipChildren && item) {
        if (isMix(*item)) {
            auto driver = mixDriverTrack();
            if (!driver)
                return;
            // At driver index 0, or with no position, the block below is passed over, and the
            // child or playlist step further down takes over.
            const auto driverIndex = mix_.position(*driver);
            if (driverIndex && *driverIndex > 0) {
                if (playbackBlockedByOutput()) {
                    pausePlayback(true);
                    return;
                }
                const bool wasPaused = userPaused.get();
                userPaused = false;
                // Read before moveTo, while the driver still stands on the item being left,
                // because loadMixTrack is given it as the outgoing one.
                const auto outgoing = mixItem(*driver);
                mix_.moveTo(*driver, *driverIndex - 1);
                loadMixTrack(*driver, {.outgoing = outgoing});
                if (wasPaused)
                    resumeMixTrack(*driver);
                syncSelectedChildFromDriver();
                updateNowPlayingInfo();
                updateInfoOverlayForItem();
                return;
            }
        }
        if (!isSplit(*item) && selectedChildIndex.get()) {
            // From child 2 the step goes to child 1; from child 0 it would be -1, so the call
            // repeats with skipChildren and takes the playlist step.
            const std::int64_t previous = *selectedChildIndex.get() - 1;
            if (previous >= 0) {
                selectItem(*position, {.childIndex = previous});
            } else {
                previousItem(true);
            }
            return;
        }
    }

    if (auto previous = previousPlayableIndex(*position, playlist, itemsById.get(), &mediaById.get())) {
        selectItem(*previous);
        return;
    }
    goBack();
}

// Gets a mix going again after a step taken while paused, choosing by track: the parent player for
// the visual track, otherwise the child player, or the image timer when there is no child player
// but an image is up. Callers clear userPaused first.
void AppState::resumeMixTrack(MixTrack track) {
    showHUD = false;
    if (track == MixTrack::visual) {
        playWithinOutPoint(*parentPlayerState.get());
        return;
    }
    auto& child = *childPlayerState.get();
    if (child.currentPlayer) {
        playWithinOutPoint(child);
    } else if (auto visual = mixItem(MixTrack::visual); visual && currentImageURL.get()) {
        requestImageTimer(*visual, true);
    }
}

// Chooses between pause and resume from what is running now, not from userPaused; a split item is
// the exception, where the flag alone decides.
void AppState::togglePlayPause() {
    const auto entry = coordinatorEntries_.enter([&] { return std::string("togglePlayPause()"); });
    const auto& selected = selectedItem.get();
    if (selected && isSplit(*selected)) {
        if (userPaused.get()) {
            resumePlayback();
        } else {
            pausePlayback(false);
        }
        return;
    }
    std::shared_ptr<Player> relevant;
    if (selected && isMix(*selected)) {
        if (auto state = driverPlayerState())
            relevant = state->currentPlayer;
    } else {
        relevant = parentPlayerState.get()->currentPlayer;
    }
    // While a dissolve is pending, the player being left still counts as playing: a nonzero rate
    // is enough, even when its status says otherwise.
    const auto* pending = dissolve_.pending();
    const auto* outgoing = pending ? pending->outgoingPlayer.get() : nullptr;
    const bool outgoingPlays =
        outgoing && (outgoing->timeControlStatus() == TimeControlStatus::playing || outgoing->rate() != 0);
    const bool playing = imageDwell_.isRunning() || outgoingPlays || plays(relevant);
    if (playing) {
        pausePlayback(false);
    } else if (relevant || showHUD.get()) {
        // For an item that is neither split nor mix, resumePlayback ignores a call with no parent
        // player and the HUD hidden, hence the test of both before choosing it.
        resumePlayback();
    } else {
        // A still image with the HUD hidden: the press shows the pause instead of resuming.
        pausePlayback(false);
    }
}

// force matters just for an item that is neither split nor mix: there an unforced call does
// nothing when nothing seems to be running, while split and mix items take the pause either way.
void AppState::pausePlayback(bool force) {
    const auto entry = coordinatorEntries_.enter([&] { return "pausePlayback(" + callText(force) + ")"; });
    const auto& selected = selectedItem.get();
    if (selected && isSplit(*selected)) {
        // The split view pauses its own regions when it sees the pause.
        userPaused = true;
        showHUD = true;
        showInfoOverlay = true;
        showPreviewOverlay = false;
        overlays_.cancelHide();
        updateNowPlayingInfo();
        return;
    }
    const auto pauseDissolvePlayers = [this] {
        if (const auto* pending = dissolve_.pending(); pending && pending->outgoingPlayer)
            pending->outgoingPlayer->pause();
        for (const auto& player : dissolve_.fadingPlayers())
            player->pause();
    };
    const auto pauseBoth = [this] {
        if (auto& player = parentPlayerState.get()->currentPlayer)
            player->pause();
        if (auto& player = childPlayerState.get()->currentPlayer)
            player->pause();
    };
    if (selected && isMix(*selected)) {
        userPaused = true;
        showHUD = true;
        showInfoOverlay = true;
        showPreviewOverlay = false;
        pauseBoth();
        if (const auto* pending = dissolve_.pending(); pending && pending->outgoingPlayer)
            pending->outgoingPlayer->pause();
        if (const auto& child = dissolve_.childOutgoing().player)
            child->pause();
        for (const auto& player : dissolve_.fadingPlayers())
            player->pause();
        stopImageTimer(false);
        restartOverlayTimer();
        return;
    }
    // Without a parent player, a hidden HUD stands for a still image on show, so the pause is
    // taken. A parent that is already paused, with no dissolve pending and no dwell running, ends
    // the call here and leaves the HUD alone.
    if (!force) {
        const auto& parent = parentPlayerState.get()->currentPlayer;
        const bool shouldPause = plays(parent) || (!parent && !showHUD.get()) ||
                                 (dissolve_.pending() && dissolve_.pending()->outgoingPlayer) ||
                                 imageDwell_.isRunning();
        if (!shouldPause)
            return;
    }
    userPaused = true;
    showHUD = true;
    showInfoOverlay = true;
    showPreviewOverlay = false;
    restartOverlayTimer();
    pauseBoth();
    stopImageTimer(false);
    pauseDissolvePlayers();
    updateNowPlayingInfo();
}

void AppState::resumePlayback() {
    const auto entry = coordinatorEntries_.enter([&] { return std::string("resumePlayback()"); });
    // Checked ahead of the branches below, so a resume under blocked output becomes a forced pause
    // whatever the item is.
    if (playbackBlockedByOutput()) {
        pausePlayback(true);
        return;
    }
    const auto& selected = selectedItem.get();
    const auto hideOverlaysOnResume = [this] {
        showHUD = false;
        if (!isInfoOverlayAlwaysOn() && !isInfoOverlayForced())
            showInfoOverlay = false;
    };
    if (selected && isSplit(*selected)) {
        userPaused = false;
        hideOverlaysOnResume();
        showPreviewOverlay = false;
        overlays_.cancelHide();
        updateNowPlayingInfo();
        return;
    }
    if (selected && isMix(*selected)) {
        userPaused = false;
        showHUD = false;
        playWithinOutPoint(*parentPlayerState.get());
        playWithinOutPoint(*childPlayerState.get());
        if (!childPlayerState.get()->currentPlayer) {
            if (auto visual = mixItem(MixTrack::visual))
                requestImageTimer(*visual, mixDriverTrack() != MixTrack::visual);
        }
        return;
    }
    // The counterpart of the test in pausePlayback: a parent already playing, or no parent with
    // the HUD hidden, leaves nothing to resume.
    const auto& parent = parentPlayerState.get()->currentPlayer;
    if (plays(parent) || (!parent && !showHUD.get()))
        return;
    userPaused = false;
    hideOverlaysOnResume();
    overlays_.cancelHide();
    playWithinOutPoint(*parentPlayerState.get());
    playWithinOutPoint(*childPlayerState.get());
    resumeImageTimerIfNeeded();
    updateNowPlayingInfo();
}

}  // namespace tarvello

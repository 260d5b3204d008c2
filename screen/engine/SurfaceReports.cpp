// The unified surface's side of its protocol with the engine: what it reports of the pictures it shows
// (content shown outright, a cut awaited and completed, a layer ready, a crossfade begun and finished, a
// player let go, the splits it keeps), and the end of the parent player's item while a mix or an audio
// file plays. The split view's side too: its end, and what its regions show.
#include "engine/AppStateParts.h"
#include "engine/PlayerItems.h"

namespace tarvello {

// Content shown outright ends any wait for a crossfade or a cut, so both marks and the pending cut
// fallback are dropped together.
void AppState::surfaceShowsContent() {
    unifiedVisualTransitionItemId = std::nullopt;
    visualDissolveReadinessFallbackItemId = std::nullopt;
    cancelCutReadinessFallback();
}

// The fallback stays scheduled until surfaceCompletedCut or surfaceShowsContent cancels it.
void AppState::surfaceAwaitsCut(const PlaybackSurfaceContent& content) {
    scheduleCutReadinessFallback(content);
}

void AppState::surfaceCompletedCut() {
    cancelCutReadinessFallback();
}

// Both waits hear of every ready layer, because this report does not say whether a prepared layer
// or a pending dissolve needed it.
void AppState::surfaceLayerReady(const std::shared_ptr<Player>& player, const std::string& itemId) {
    preparedLayerReady(player, itemId);
    pendingDissolveLayerBecameReady(player, itemId);
}

void AppState::surfaceReleasedPlayer(const std::shared_ptr<Player>& player) {
    releaseChildDissolveOutgoingPlayer(player);
}

// Going into a split, the sound being left fades to silence over the same duration as the picture.
// Its player is kept until surfaceCrossfadeFinished pauses and drops it.
void AppState::surfaceCrossfadeBegan(const std::string& itemId, double duration, bool intoSplit) {
    visualCrossfadeBegan();
    if (intoSplit && splitBoundaryOutgoingAudioPlayer)
        fadeVolume(splitBoundaryOutgoingAudioPlayer, 0.0f, duration);
    mixTrace("surface-dissolve-begin item=" + itemId + " duration=" + fixed3(duration));
}

void AppState::surfaceCrossfadeFinished(const std::string& itemId, double duration,
                                        const std::shared_ptr<Player>& outgoing,
                                        const std::shared_ptr<Player>& incoming) {
    mixTrace("surface-dissolve-finish item=" + itemId + " duration=" + fixed3(duration));
    playbackLine(loop(), "visual dissolve finish item=" + itemId + " duration=" + fixed3(duration) +
                             " uptime=" + fixed3(loop().uptime()));
    dissolveFinished(itemId);

    // When one player serves both sides, pausing it would stop the picture that has just come in.
    if (outgoing && outgoing != incoming)
        outgoing->pause();
    if (auto splitAudio = splitBoundaryOutgoingAudioPlayer) {
        splitAudio->pause();
        // The parent is stopped only while it still holds this player; if it has moved on to
        // another, stopping it would cut the new item.
        if (const auto& parent = parentPlayerState.get(); parent && parent->currentPlayer == splitAudio)
            parent->stop({.clear = true, .pause = true});
        splitBoundaryOutgoingAudioPlayer = nullptr;
    }
    if (outgoing) {
        releaseChildDissolveOutgoingPlayer(outgoing);
        if (const auto& child = childPlayerState.get(); child && child->currentPlayer == outgoing)
            child->stop({.clear = true, .pause = true});
    }
    forgetChildDissolveOutgoingImage();
    // The mark is cleared only if it still names this item, so a late finish does not erase that
    // of a newer crossfade.
    if (unifiedVisualTransitionItemId.get() == itemId)
        unifiedVisualTransitionItemId = std::nullopt;
}

// Each report replaces the previous one whole, so files of splits no longer listed drop out of the
// set.
void AppState::surfaceShowsSplits(std::set<std::string> cacheFileIds,
                                  std::optional<std::string> selectedSplitItemId) {
    activeSplitCacheFileIds = std::move(cacheFileIds);
    activeSplitSnapshotItemId = std::move(selectedSplitItemId);
}

// An end reported while playback is paused or blocked does nothing. In a mix it counts as the end
// of the audio track; otherwise the item's next action decides.
void AppState::surfaceParentItemEnded() {
    if (userPaused.get() || playbackBlockedByOutput())
        return;
    const auto& selected = selectedItem.get();
    if (selected && isMix(*selected)) {
        mixTrackEnded(MixTrack::audio, true);
        return;
    }
    if (!selected)
        return;
    switch (selected->nextAction) {
        case NextAction::pause:
            break;
        case NextAction::next:
            nextItem({.wrap = true, .skipChildren = true});
            break;
        case NextAction::loop:
            // Looping rewinds the same player instead of selecting the item again; without a
            // parent player nothing happens.
            if (const auto& parent = parentPlayerState.get(); parent && parent->currentPlayer) {
                parent->currentPlayer->seek(0);
                parent->currentPlayer->play();
            }
            break;
    }
}

// Unlike the end of a parent item, this advance is marked automatic and does not ask to skip
// children.
void AppState::splitFinished() {
    nextItem({.wrap = true, .skipChildren = false, .automatic = true});
}

// The play is recorded for the item the region shows, not for the split around it.
void AppState::splitRegionShowedItem(const PlaylistItem& item) {
    recordPlay(item);
}

void AppState::splitRegionShowsFeed(const StreamMedia& stream) {
    refreshImageFeed(stream);
}

}  // namespace tarvello

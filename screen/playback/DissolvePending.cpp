// The engine side of a dissolve: the pending state that waits for the incoming player (and its layer, or
// the surface's crossfade), the start that runs the audio crossfade, the retirement of the outgoing
// player, the visual readiness fallback and the surface's report that the crossfade has finished.
#include "model/PlaylistRules.h"
#include "playback/PlayerItems.h"
#include "state/AppState.h"

namespace tarvello {

namespace {

// An empty `current` matches no id, so once the pending item is cleared, late callbacks that ask
// here do nothing.
bool sameItem(const std::optional<std::string>& current, const std::string& itemId) {
    return current && *current == itemId;
}

}  // namespace

// Records everything about the wait but starts nothing; a dissolve still pending is overwritten.
// The start itself goes through startPendingDissolve.
void AppState::armPendingDissolve(const std::string& itemId, std::shared_ptr<Player> outgoingPlayer,
                                  bool clearsCurrentPlayer, bool waitsForIncomingPlayer, bool waitsForLayer,
                                  bool outgoingHasAudio, std::optional<float> incomingVolume, bool layerReady,
                                  bool waitsForVisual) {
    finishAudioFades();
    // The waits of the previous dissolve go before its fields do. When the same item dissolves
    // twice in a row, an old callback would pass the id check and act on the new wait.
    dissolveReadinessObservation.cancel();
    audioDissolveReadinessTimeout.cancel();

    pendingDissolveItemId = itemId;
    activeDissolveItemId = itemId;
    pendingDissolveOutgoingPlayer = std::move(outgoingPlayer);
    pendingDissolveClearsCurrentPlayer = clearsCurrentPlayer;
    pendingDissolveLayerReady = layerReady;
    pendingDissolveWaitsForLayer = waitsForLayer;
    pendingDissolveOutgoingHasAudio = outgoingHasAudio;
    pendingDissolveWaitsForVisual = waitsForVisual;
    pendingDissolveIncomingVolume = incomingVolume;
    pendingDissolveAudioStarted = false;
    // With no incoming player to wait for, the flag is true from the beginning;
    // startPendingDissolve refuses to run while it is false.
    pendingDissolveIncomingPlayerReady = !waitsForIncomingPlayer;
}

// Arms the state, then picks how the wait ends: at once when the incoming player is ready, on a
// later turn when there is none or it has failed, otherwise by a status report or the timeout,
// whichever comes first. Without an item id nothing is touched, so an earlier pending dissolve
// stays.
void AppState::beginPendingDissolve(std::optional<std::string> itemId, std::shared_ptr<Player> outgoingPlayer,
                                    bool clearsCurrentPlayer, bool waitsForIncomingPlayer, bool waitsForLayer,
                                    bool outgoingHasAudio, std::optional<float> incomingVolume,
                                    bool layerReady, bool waitsForVisual) {
    if (!itemId)
        return;
    const std::string id = *itemId;
    armPendingDissolve(id, outgoingPlayer, clearsCurrentPlayer, waitsForIncomingPlayer, waitsForLayer,
                       outgoingHasAudio, incomingVolume, layerReady, waitsForVisual);

    // Starts on a later turn with the visual fallback, as the surface has nothing to wait for.
    auto startWithFallback = [this, id] {
        // Here the surface makes the start when it begins its crossfade, and the armed state
        // simply waits for it.
        if (pendingDissolveWaitsForVisual)
            return;
        // The id travels by value, so if another item is armed before this turn runs,
        // startPendingDissolve finds a different pending id and returns.
        loop().post(weakly([id](AppState& state) {
            state.applyVisualDissolveFallback(id);
            state.startPendingDissolve(id);
        }));
    };

    if (!waitsForIncomingPlayer) {
        startWithFallback();
        return;
    }

    std::shared_ptr<Player> incoming = parentPlayerState.get()->currentPlayer;
    // No incoming player came: loading it left no player, an empty one, or the outgoing one still current.
    // Waiting would keep the outgoing sound playing with nothing to ever end the wait, so the dissolve
    // starts at once and the outgoing player is faded out and retired. Still current then, it is let go
    // of too, or the wrapper's watchdog would start it again.
    if (!incoming || !incoming->currentItem() || incoming == outgoingPlayer) {
        playbackLine(loop(), "dissolve without incoming player item=" + id);
        pendingDissolveIncomingPlayerReady = true;
        // This makes retireOutgoingPlayer stop the wrapper after the fade, provided the outgoing
        // player is still its current one.
        pendingDissolveClearsCurrentPlayer = true;
        startWithFallback();
        return;
    }

    // The present status is handled here because the observer below skips its first report; a
    // player that is already ready would otherwise wait for a change that need not come.
    switch (incoming->itemStatus()) {
        case PlayerStatus::readyToPlay:
            pendingDissolvePlayerReady(incoming, id);
            return;
        case PlayerStatus::failed:
            // Posted, so that the caller finishes its own work before the dissolve starts.
            loop().post(weakly([id](AppState& state) { state.pendingDissolveIncomingGivenUp(id); }));
            return;
        case PlayerStatus::unknown:
            break;
    }

    // Weak, so that neither the timeout nor the observer keeps a replaced player alive.
    std::weak_ptr<Player> weakIncoming = incoming;
    audioDissolveReadinessTimeout =
        loop().postAfter(dissolveReadinessTimeout, weakly([weakIncoming, id](AppState& state) {
                             // All three must still hold: the player lives, this item is still
                             // pending, and the player is still the parent's current one.
                             // Otherwise the wait belongs to a selection that has passed.
                             auto player = weakIncoming.lock();
                             if (!player || !sameItem(state.pendingDissolveItemId.get(), id) ||
                                 player != state.parentPlayerState.get()->currentPlayer) {
                                 return;
                             }
                             state.pendingDissolveIncomingGivenUp(id);
                         }));

    // Reports arrive on the main loop already; the first (current) value is the one just looked at.
    bool initial = true;
    dissolveReadinessObservation = incoming->observeItemStatus(
        [weak = weakRef(), weakIncoming, id, initial](PlayerStatus status) mutable {
            // The lambda is mutable and owns its copy of the flag: the first call reads true and
            // leaves false, so later reports get through.
            if (std::exchange(initial, false))
                return;
            AppState* state = weak.get();
            auto player = weakIncoming.lock();
            if (!state || !player)
                return;
            if (status == PlayerStatus::failed) {
                state->pendingDissolveIncomingGivenUp(id);
            } else if (status == PlayerStatus::readyToPlay) {
                state->pendingDissolvePlayerReady(player, id);
            }
        });
}

// Ends the wait for a player that failed or took too long. It is marked ready although it is not,
// since the start insists on that flag; the outgoing player is then still faded and retired
// instead of playing on.
void AppState::pendingDissolveIncomingGivenUp(const std::string& itemId) {
    if (!sameItem(pendingDissolveItemId.get(), itemId))
        return;
    pendingDissolveIncomingPlayerReady = true;
    // When the surface is to start the dissolve, only the flag is set and its start will now pass.
    if (!pendingDissolveWaitsForVisual) {
        applyVisualDissolveFallback(itemId);
        startPendingDissolve(itemId);
    }
}

// Can run twice for one dissolve, first from the player's status and again from
// pendingDissolveLayerBecameReady. The checks at the top drop calls for another item or a replaced
// player.
void AppState::pendingDissolvePlayerReady(std::shared_ptr<Player> player, const std::string& itemId) {
    if (!player || !sameItem(pendingDissolveItemId.get(), itemId) ||
        player != parentPlayerState.get()->currentPlayer) {
        return;
    }
    pendingDissolveIncomingPlayerReady = true;
    // A user pause holds back playback only; the dissolve itself goes on.
    if (!userPaused.get())
        player->playImmediately(1.0);
    if (pendingDissolveWaitsForVisual)
        return;  // the surface starts the dissolve when it begins its crossfade
    // The player came first and its layer is still due. Either the layer's report calls this
    // method again or the timeout starts the dissolve with the visual fallback.
    if (pendingDissolveWaitsForLayer && !pendingDissolveLayerReady) {
        std::weak_ptr<Player> weakPlayer = player;
        visualDissolveReadinessTimeout =
            loop().postAfter(dissolveReadinessTimeout, weakly([weakPlayer, itemId](AppState& state) {
                                 auto player = weakPlayer.lock();
                                 if (!player || !sameItem(state.pendingDissolveItemId.get(), itemId) ||
                                     player != state.parentPlayerState.get()->currentPlayer) {
                                     return;
                                 }
                                 state.applyVisualDissolveFallback(itemId);
                                 state.pendingDissolveLayerReady = true;
                                 state.startPendingDissolve(itemId);
                             }));
        return;
    }
    startPendingDissolve(itemId);
}

// Player and layer may become ready in either order. If the layer is first, only the flag is kept
// and the player's report finds it set; if the player was first, this call completes the wait.
void AppState::pendingDissolveLayerBecameReady(std::shared_ptr<Player> player, const std::string& itemId) {
    if (!player || !sameItem(pendingDissolveItemId.get(), itemId) ||
        player != parentPlayerState.get()->currentPlayer) {
        return;
    }
    pendingDissolveLayerReady = true;
    if (player->currentItem() && player->itemStatus() == PlayerStatus::readyToPlay)
        pendingDissolvePlayerReady(player, itemId);
}

// The single gate for all paths. It clears the pending id, so a second call for the same dissolve
// returns at the first check.
void AppState::startPendingDissolve(const std::string& itemId) {
    if (!sameItem(pendingDissolveItemId.get(), itemId) || !pendingDissolveIncomingPlayerReady)
        return;
    dissolveReadinessObservation.cancel();
    audioDissolveReadinessTimeout.cancel();
    visualDissolveReadinessTimeout.cancel();

    // Must come before the resets below, as it reads the outgoing player, its audio flag and the
    // incoming volume from the pending fields.
    startAudioDissolve();

    pendingDissolveLayerReady = false;
    pendingDissolveWaitsForLayer = false;
    pendingDissolveItemId = std::nullopt;
    auto outgoing = std::move(pendingDissolveOutgoingPlayer);
    pendingDissolveOutgoingPlayer = nullptr;
    const bool clears = std::exchange(pendingDissolveClearsCurrentPlayer, false);
    pendingDissolveOutgoingHasAudio = false;
    pendingDissolveIncomingVolume = std::nullopt;
    pendingDissolveAudioStarted = false;
    pendingDissolveIncomingPlayerReady = false;
    pendingDissolveWaitsForVisual = false;

    // The version tells two dissolves of the same item apart. If one starts as version 5 and the
    // next as 6, the end timer of 5 finds 6 and leaves the active item alone.
    dissolveTransitionVersion = dissolveTransitionVersion.get() + 1;
    const std::int64_t version = dissolveTransitionVersion.get();
    activeDissolveEndWorkItem =
        loop().postAfter(activeDissolveDuration.get(), weakly([version, itemId](AppState& state) {
                             if (state.dissolveTransitionVersion.get() == version &&
                                 sameItem(state.activeDissolveItemId.get(), itemId)) {
                                 state.activeDissolveItemId = std::nullopt;
                             }
                         }));

    retireOutgoingPlayer(std::move(outgoing), clears);
}

void AppState::startAudioDissolve() {
    // The flag lets the audio begin before the rest of the dissolve without the ramps being
    // restarted by startPendingDissolve.
    if (pendingDissolveAudioStarted)
        return;
    pendingDissolveAudioStarted = true;
    const double duration = activeDissolveDuration.get();
    const auto& outgoing = pendingDissolveOutgoingPlayer;
    if (pendingDissolveOutgoingHasAudio && outgoing)
        fadeVolume(outgoing, 0.0f, duration);
    const auto& incoming = parentPlayerState.get()->currentPlayer;
    // The same player on both sides gets no fade in: fadeVolume keeps one fade per player, so it
    // would replace the fade out just begun.
    if (pendingDissolveIncomingVolume && incoming && incoming != outgoing) {
        const float volume = *pendingDissolveIncomingVolume;
        if (!userPaused.get())
            incoming->playImmediately(1.0);
        incoming->setMuted(volume <= 0);
        // The ramp runs from the volume the player has now. From 0 to 0.8 it stands at 0.4
        // halfway; a player already at 0.8 gets no ramp.
        fadeVolume(incoming, volume, duration);
    }
}

void AppState::retireOutgoingPlayer(std::shared_ptr<Player> player, bool clearsCurrentPlayer) {
    if (!player)
        return;
    // This list keeps the player alive while it fades, as the timer below holds it only weakly.
    dissolvingPlayers.push_back(player);
    // The serial is shared with the fade ids and never repeats, so several retirements can
    // overlap, each under its own key.
    const std::string retirementId = "retirement-" + std::to_string(++lastDissolveSerial);
    std::weak_ptr<Player> weakPlayer = player;
    dissolveRetirementWorkItems[retirementId] =
        loop().postAfter(activeDissolveDuration.get(),
                         weakly([weakPlayer, retirementId, clearsCurrentPlayer](AppState& state) {
                             auto player = weakPlayer.lock();
                             if (!player)
                                 return;
                             player->pause();
                             std::erase(state.dissolvingPlayers, player);
                             state.dissolveRetirementWorkItems.erase(retirementId);
                             const auto& parent = state.parentPlayerState.get();
                             // If the wrapper has moved on to another player, that one is left
                             // running.
                             if (clearsCurrentPlayer && parent->currentPlayer == player)
                                 parent->stop(true, true);
                         }));
}

void AppState::applyVisualDissolveFallback(const std::string& itemId) {
    if (!sameItem(unifiedVisualTransitionItemId.get(), itemId))
        return;
    visualDissolveReadinessFallbackItemId = itemId;
    // Raised each time, so a second fallback for the same item still shows as a change.
    unifiedVisualTransitionVersion = unifiedVisualTransitionVersion.get() + 1;
}

// Guards the child wrapper's player, where the dissolve waits above guard the parent's. On timeout
// it publishes the fallback but starts no dissolve.
void AppState::armVisualDissolveReadiness(const std::string& itemId, std::shared_ptr<Player> player) {
    std::weak_ptr<Player> weakPlayer = player;
    visualDissolveReadinessTimeout =
        loop().postAfter(dissolveReadinessTimeout, weakly([weakPlayer, itemId](AppState& state) {
                             auto player = weakPlayer.lock();
                             if (!player || !sameItem(state.unifiedVisualTransitionItemId.get(), itemId) ||
                                 player != state.childPlayerState.get()->currentPlayer) {
                                 return;
                             }
                             state.applyVisualDissolveFallback(itemId);
                         }));
}

void AppState::dissolveFinished(const std::string& itemId) {
    if (sameItem(visualDissolveReadinessFallbackItemId.get(), itemId))
        visualDissolveReadinessFallbackItemId = std::nullopt;
    // Only the item whose image timer was held back for the crossfade is accepted; clearing the id
    // below makes a repeated report end here too.
    if (!sameItem(pendingDissolveImageTimerItemId, itemId)) {
        mixTrace("dissolve-finish-ignored item=" + itemId);
        return;
    }
    pendingDissolveImageTimerItemId = std::nullopt;
    mixTrace("dissolve-finish-accepted item=" + itemId);
    auto item = mixItemsById.find(itemId);
    if (!userPaused.get() && item != mixItemsById.end() && currentImageURL.get()) {
        playbackLine(loop(), "image timer released item=" + itemId +
                                 " reason=visual-dissolve-finished uptime=" + fixed3(loop().uptime()));
        const PlaylistItem released = item->second;
        // When the visual track does not drive the mix, the advance is forced, so the image moves
        // on even if its next action is not `next`. An item without a duration still gets no
        // timer.
        requestImageTimer(released, mixDriverTrack() != MixTrack::visual);
    } else {
        playbackLine(loop(),
                     "image timer not started item=" + itemId + " reason=not-playable-after-dissolve");
    }
}

}  // namespace tarvello

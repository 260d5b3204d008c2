// The engine side of a dissolve: the pending state that waits for the incoming player (and its layer, or
// the surface's crossfade), the start that runs the audio crossfade, the retirement of the outgoing
// player, the visual readiness fallback and the surface's report that the crossfade has finished.
#include "engine/AppStateParts.h"
#include "engine/PlayerItems.h"
#include "model/PlaylistRules.h"

namespace tarvello {

namespace {

// An absent id matches no item.
bool sameItem(const std::optional<std::string>& current, const std::string& itemId) {
    return current && *current == itemId;
}

}  // namespace

void AppState::armPendingDissolve(const std::string& itemId, PendingDissolveSetup setup) {
    // Fades still under way end before the new dissolve is armed, so they cannot go on changing
    // volumes beside the fades it will start.
    fades_.endAll();
    dissolve_.arm(DissolvePending{
        .itemId = itemId,
        .outgoingPlayer = std::move(setup.outgoingPlayer),
        .clearsCurrentPlayer = setup.clearsCurrentPlayer,
        .outgoingHasAudio = setup.outgoingHasAudio,
        .incomingVolume = setup.incomingVolume,
        .incomingPlayerReady = !setup.waitsForIncomingPlayer,
        .waitsForLayer = setup.waitsForLayer,
        .layerReady = setup.layerReady,
        .waitsForVisual = setup.waitsForVisual,
    });
}

// Arms the dissolve and then picks how it will start: on a later turn when no player is waited for
// or none came, at once when the player is ready, or else through whichever comes first of a
// status report and the time-out. Without an item nothing is armed.
void AppState::beginPendingDissolve(std::optional<std::string> itemId, PendingDissolveSetup setup) {
    if (!itemId)
        return;
    // These values are copied out first, because setup is moved into the pending dissolve below
    // and is not read after that.
    const std::string id = *itemId;
    const bool waitsForIncomingPlayer = setup.waitsForIncomingPlayer;
    const bool incomingIsPicture = setup.incomingIsPicture;
    const auto outgoingPlayer = setup.outgoingPlayer;
    armPendingDissolve(id, std::move(setup));

    // Starts on a later turn with the visual fallback, as the surface has no layer to wait for. A picture
    // it waits for until its pixels are in, as long as for a layer at most.
    auto startWithFallback = [this, id, incomingIsPicture] {
        // When the surface's crossfade is waited for, nothing is posted here: visualCrossfadeBegan
        // starts the dissolve.
        const auto* pending = dissolve_.pendingFor(id);
        if (pending && pending->waitsForVisual)
            return;
        loop().post(weakly([id, incomingIsPicture](AppState& state) {
            if (!incomingIsPicture)
                state.applyVisualDissolveFallback(id);
            // If another item's dissolve has been armed before this turn comes, pendingFor finds
            // no match and the start does nothing.
            state.startPendingDissolve(id);
            // Must follow the start, which cancels the visual-readiness wait; armed earlier, the
            // time-out would be lost at once.
            if (incomingIsPicture)
                state.armPictureDissolveReadiness(id);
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
        if (auto* pending = dissolve_.pendingFor(id)) {
            pending->incomingPlayerReady = true;
            pending->clearsCurrentPlayer = true;
        }
        startWithFallback();
        return;
    }

    switch (incoming->itemStatus()) {
        case PlayerStatus::readyToPlay:
            pendingDissolvePlayerReady(incoming, id);
            return;
        case PlayerStatus::failed:
            // A failure known already is handled on a later turn, so the caller finishes its own
            // work before the dissolve starts.
            loop().post(weakly([id](AppState& state) { state.pendingDissolveIncomingGivenUp(id); }));
            return;
        case PlayerStatus::unknown:
            break;
    }

    auto* pending = dissolve_.pendingFor(id);
    std::weak_ptr<Player> weakIncoming = incoming;
    // The time-out and the observation below both live in the pending dissolve, and its start
    // cancels both. A late time-out therefore has to find the same item pending and the same
    // player current before it gives up.
    pending->incomingTimeout =
        loop().postAfter(dissolveReadinessTimeout, weakly([weakIncoming, id](AppState& state) {
                             auto player = weakIncoming.lock();
                             if (!player || !state.dissolve_.pendingFor(id) ||
                                 player != state.parentPlayerState.get()->currentPlayer) {
                                 return;
                             }
                             state.pendingDissolveIncomingGivenUp(id);
                         }));

    // Reports arrive on the main loop already; the first (current) value is the one just looked at.
    bool initial = true;
    pending->incomingObservation = incoming->observeItemStatus(
        guarded(lifetime_, [this, weakIncoming, id, initial](PlayerStatus status) mutable {
            if (std::exchange(initial, false))
                return;
            auto player = weakIncoming.lock();
            if (!player)
                return;
            if (status == PlayerStatus::failed) {
                pendingDissolveIncomingGivenUp(id);
            } else if (status == PlayerStatus::readyToPlay) {
                pendingDissolvePlayerReady(player, id);
            }
        }));
}

// Reached when the incoming player has failed or timed out. It counts as ready from here on, so
// that the dissolve can still run and the outgoing player is faded out and retired. If the
// surface's crossfade is still to come, only the flag is set and visualCrossfadeBegan does the
// start.
void AppState::pendingDissolveIncomingGivenUp(const std::string& itemId) {
    auto* pending = dissolve_.pendingFor(itemId);
    if (!pending)
        return;
    pending->incomingPlayerReady = true;
    if (!pending->waitsForVisual) {
        applyVisualDissolveFallback(itemId);
        startPendingDissolve(itemId);
    }
}

// Carries on once the incoming player can play, called from the first status check, the status
// observation or the layer's report. A player that is no longer the parent's current one is
// ignored. The remaining waits are checked in order: the surface's crossfade, then the layer, then
// the start.
void AppState::pendingDissolvePlayerReady(std::shared_ptr<Player> player, const std::string& itemId) {
    auto* pending = dissolve_.pendingFor(itemId);
    if (!player || !pending || player != parentPlayerState.get()->currentPlayer)
        return;
    pending->incomingPlayerReady = true;
    // Playback begins before the waits below, so the player is already running when the dissolve
    // starts, unless the user has paused.
    if (!userPaused.get())
        player->playImmediately(1.0);
    if (pending->waitsForVisual)
        return;  // the surface starts the dissolve when it begins its crossfade
    if (pending->waitsForLayer && !pending->layerReady) {
        std::weak_ptr<Player> weakPlayer = player;
        // Two ways lead out of this wait: the layer's report comes back through
        // pendingDissolveLayerBecameReady, or the time-out starts the dissolve with the visual
        // fallback. The start cancels the time-out if the report came first.
        dissolve_.awaitVisualReadiness(loop().postAfter(
            dissolveReadinessTimeout, weakly([weakPlayer, itemId](AppState& state) {
                auto player = weakPlayer.lock();
                auto* pending = state.dissolve_.pendingFor(itemId);
                if (!player || !pending || player != state.parentPlayerState.get()->currentPlayer)
                    return;
                state.applyVisualDissolveFallback(itemId);
                // Looked up again after the fallback, since a pointer into the phase holds only as
                // long as the phase is unchanged.
                if (auto* stillPending = state.dissolve_.pendingFor(itemId))
                    stillPending->layerReady = true;
                state.startPendingDissolve(itemId);
            })));
        return;
    }
    startPendingDissolve(itemId);
}

// Layer and player may become ready in either order. If the layer is first, only the flag is kept
// and the later player report finds it set; if the player is first, this call passes through
// pendingDissolvePlayerReady again and reaches the start.
void AppState::pendingDissolveLayerBecameReady(std::shared_ptr<Player> player, const std::string& itemId) {
    auto* pending = dissolve_.pendingFor(itemId);
    if (!player || !pending || player != parentPlayerState.get()->currentPlayer)
        return;
    pending->layerReady = true;
    if (player->currentItem() && player->itemStatus() == PlayerStatus::readyToPlay)
        pendingDissolvePlayerReady(player, itemId);
}

void AppState::visualCrossfadeBegan() {
    const auto* pending = dissolve_.pending();
    if (!pending || !pending->waitsForVisual)
        return;
    // Copied because the start moves the pending dissolve away, and with it the string that the id
    // would refer to.
    const std::string id = pending->itemId;
    // Cleared even when the incoming player is not ready yet. The start below then does nothing,
    // and the player's own report later finds no visual wait left and starts the dissolve.
    dissolve_.pendingFor(id)->waitsForVisual = false;
    startPendingDissolve(id);
}

// Checks only the item and the incoming player; the waits for layer and crossfade are up to the
// callers. A second call for the same item does nothing, as the phase is no longer pending.
void AppState::startPendingDissolve(const std::string& itemId) {
    const auto* pending = dissolve_.pendingFor(itemId);
    if (!pending || !pending->incomingPlayerReady)
        return;
    // The run-out, the volume fades and the retirement all use activeDissolveDuration: with 2
    // seconds, the fades run for 2 seconds and the outgoing player is paused 2 seconds after the
    // start.
    const DissolvePending started = dissolve_.start(loop().postAfter(
        activeDissolveDuration.get(), weakly([](AppState& state) { state.dissolve_.runOut(); })));
    startAudioDissolve(started);
    dissolveTransitionVersion = dissolveTransitionVersion.get() + 1;
    retireOutgoingPlayer(started.outgoingPlayer, started.clearsCurrentPlayer);
}

// The outgoing sound fades to zero only if it has audio. The incoming one is faded only if a
// volume was set and it is a different player, so one player never gets both fades.
void AppState::startAudioDissolve(const DissolvePending& started) {
    const double duration = activeDissolveDuration.get();
    const auto& outgoing = started.outgoingPlayer;
    if (started.outgoingHasAudio && outgoing)
        fadeVolume(outgoing, 0.0f, duration);
    const auto& incoming = parentPlayerState.get()->currentPlayer;
    if (started.incomingVolume && incoming && incoming != outgoing) {
        const float volume = *started.incomingVolume;
        if (!userPaused.get())
            incoming->playImmediately(1.0);
        // A target of 0 mutes the player, while 0.5 unmutes it before the fade towards 0.5 begins.
        incoming->setMuted(volume <= 0);
        fadeVolume(incoming, volume, duration);
    }
}

void AppState::fadeVolume(const std::shared_ptr<Player>& player, float target, double duration) {
    fades_.fade(player, target, duration);
}

void AppState::endVolumeFade(const Player& player) {
    fades_.end(player);
}

void AppState::retireOutgoingPlayer(std::shared_ptr<Player> player, bool clearsCurrentPlayer) {
    if (!player)
        return;
    // The timer holds the player weakly; the list of fading players in dissolve_ keeps it alive
    // until the retirement, unless a reset empties that list first.
    std::weak_ptr<Player> weakPlayer = player;
    dissolve_.retire(player, [&](std::uint64_t retirement) {
        return loop().postAfter(activeDissolveDuration.get(),
                                weakly([weakPlayer, retirement, clearsCurrentPlayer](AppState& state) {
                                    auto player = weakPlayer.lock();
                                    if (!player)
                                        return;
                                    player->pause();
                                    state.dissolve_.retired(retirement, player);
                                    const auto& parent = state.parentPlayerState.get();
                                    // The parent wrapper is stopped only while it still holds this
                                    // player, so an incoming player that has taken its place plays
                                    // on.
                                    if (clearsCurrentPlayer && parent->currentPlayer == player)
                                        parent->stop({.clear = true, .pause = true});
                                }));
    });
}

// Applies only while the surface's visual transition is still for this item; a late time-out for
// an earlier item changes nothing. The version is raised so that a fallback repeated for the same
// item still shows as a change.
void AppState::applyVisualDissolveFallback(const std::string& itemId) {
    if (!sameItem(unifiedVisualTransitionItemId.get(), itemId))
        return;
    visualDissolveReadinessFallbackItemId = itemId;
    unifiedVisualTransitionVersion = unifiedVisualTransitionVersion.get() + 1;
}

// The counterpart for a child's visual: the time-out counts only if the child wrapper still holds
// the same player. It shares one slot with the other readiness waits, so arming it replaces
// whichever was there.
void AppState::armVisualDissolveReadiness(const std::string& itemId, std::shared_ptr<Player> player) {
    std::weak_ptr<Player> weakPlayer = player;
    dissolve_.awaitVisualReadiness(
        loop().postAfter(dissolveReadinessTimeout, weakly([weakPlayer, itemId](AppState& state) {
                             auto player = weakPlayer.lock();
                             if (!player || !sameItem(state.unifiedVisualTransitionItemId.get(), itemId) ||
                                 player != state.childPlayerState.get()->currentPlayer) {
                                 return;
                             }
                             state.applyVisualDissolveFallback(itemId);
                         })));
}

// A picture has no player to compare, so the item check inside applyVisualDissolveFallback is what
// makes a late time-out harmless.
void AppState::armPictureDissolveReadiness(const std::string& itemId) {
    dissolve_.awaitVisualReadiness(
        loop().postAfter(dissolveReadinessTimeout,
                         weakly([itemId](AppState& state) { state.applyVisualDissolveFallback(itemId); })));
}

// The surface's report does two separate things: it clears a fallback noted for this item, and it
// releases the image's dwell if that was waiting for this crossfade.
void AppState::dissolveFinished(const std::string& itemId) {
    if (sameItem(visualDissolveReadinessFallbackItemId.get(), itemId))
        visualDissolveReadinessFallbackItemId = std::nullopt;
    if (!sameItem(dissolve_.imageAwaitingCrossfade(), itemId)) {
        mixTrace("dissolve-finish-ignored item=" + itemId);
        return;
    }
    // Cleared before the timer is requested, so a second report for the same item is ignored and
    // cannot start the dwell twice.
    dissolve_.setImageAwaitingCrossfade(std::nullopt);
    mixTrace("dissolve-finish-accepted item=" + itemId);
    const auto* item = mix_.child(itemId);
    if (!userPaused.get() && item && currentImageURL.get()) {
        playbackLine(loop(), "image timer released item=" + itemId +
                                 " reason=visual-dissolve-finished uptime=" + fixed3(loop().uptime()));
        // Copied, so that the timer request does not depend on a pointer into the mix.
        const PlaylistItem released = *item;
        requestImageTimer(released, mixDriverTrack() != MixTrack::visual);
    } else {
        playbackLine(loop(),
                     "image timer not started item=" + itemId + " reason=not-playable-after-dissolve");
    }
}

}  // namespace tarvello

namespace tarvello {

// Lets go of the outgoing player only if it is still the one recorded; a newer one stays, and a
// null player changes nothing.
void AppState::releaseChildDissolveOutgoingPlayer(const std::shared_ptr<Player>& player) {
    if (player && dissolve_.childOutgoing().player == player)
        dissolve_.setChildOutgoingPlayer(nullptr);
}

// Drops only the image and puts the same player back, so a child player that is fading out is
// still known to a later reset.
void AppState::forgetChildDissolveOutgoingImage() {
    dissolve_.setChildOutgoing({std::nullopt, dissolve_.childOutgoing().player});
}

}  // namespace tarvello

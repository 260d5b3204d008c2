/*
 * Turns an arrow of the control page into a gesture and carries it out on the app state. The
 * screen's orientation decides which gesture an arrow means; what a forward or backward one does
 * then depends on what is showing, the HUD first, the preview overlay next, and a plain item step
 * last.
 */
#include "remote/WebRemoteMediaPlayerControl.h"
#include "engine/AVPlayerState.h"
#include "engine/AppState.h"

#include <algorithm>
#include <cmath>

namespace tarvello {
namespace {

enum class Gesture { none, forward, backward, previewToggle, overlayToggle };

Gesture gestureFor(ScreenOrientation orientation, WebRemoteAction arrow) {
    using A = WebRemoteAction;
    // The arrows of the normal screen: right, left, up, down; a turned screen turns them with it.
    struct Arrows {
        A forward, backward, preview, overlay;
    };
    // Turned left, up means forward and left toggles the preview; turned right, down means forward
    // and right toggles it. Any other orientation keeps the normal mapping.
    Arrows arrows{A::right, A::left, A::up, A::down};
    if (orientation == ScreenOrientation::left)
        arrows = {A::up, A::down, A::left, A::right};
    else if (orientation == ScreenOrientation::right)
        arrows = {A::down, A::up, A::right, A::left};
    if (arrow == arrows.forward)
        return Gesture::forward;
    if (arrow == arrows.backward)
        return Gesture::backward;
    if (arrow == arrows.preview)
        return Gesture::previewToggle;
    if (arrow == arrows.overlay)
        return Gesture::overlayToggle;
    // An action that is no arrow matches none of the four and has no effect.
    return Gesture::none;
}

void step(AppState& state, bool forward) {
    if (state.showHUD.get()) {
        webRemoteSeek(state, forward ? webRemoteSeekStep : -webRemoteSeekStep);
    } else if (state.showPreviewOverlay.get()) {
        // The index is remembered because a focus step may leave it as it was; the timer restarts
        // only when the focus has moved.
        const std::int64_t before = state.previewFocusedIndex.get();
        if (forward)
            state.previewFocusNext();
        else
            state.previewFocusPrevious();
        if (state.previewFocusedIndex.get() != before)
            state.restartOverlayTimer();
    } else if (forward) {
        state.nextItem();
    } else {
        state.previousItem(false);
    }
}

}  // namespace

void handleWebRemoteMediaPlayerArrow(AppState& state, WebRemoteAction arrow) {
    switch (gestureFor(state.screen->orientation, arrow)) {
        case Gesture::forward:
            step(state, true);
            break;
        case Gesture::backward:
            step(state, false);
            break;
        case Gesture::previewToggle:
            if (state.showPreviewOverlay.get())
                state.hidePreviewOverlay();
            else
                state.openPreviewOverlay();
            break;
        case Gesture::overlayToggle:
            state.toggleInfoOverlay();
            break;
        case Gesture::none:
            break;
    }
}

void webRemoteSeek(AppState& state, double seconds) {
    const std::shared_ptr<AVPlayerState>& playerState = state.currentPlayerState();
    // An own shared pointer keeps the player alive until the seek is done with it, even if the
    // state lets go of it.
    std::shared_ptr<Player> player = playerState ? playerState->currentPlayer : nullptr;
    if (!player) {
        state.restartOverlayTimer();
        return;
    }
    const double now = player->currentTime();
    const MediaDuration duration = player->duration();
    // A NaN position has to stop here: comparisons with NaN are false, so the min and max below
    // would pass it on to the seek.
    if (!std::isfinite(now) || !player->currentItem() || !duration || !std::isfinite(*duration) ||
        *duration <= 0) {
        state.restartOverlayTimer();
        return;
    }
    const std::optional<PlaylistItem> item = state.currentPlayingItem();
    // In and out points are divided by 1000 to give the player's seconds. An in point below 1
    // counts as the start.
    const double lower =
        item && item->inPoint && *item->inPoint >= 1 ? static_cast<double>(*item->inPoint) / 1000.0 : 0.0;
    const double out =
        item && item->outPoint && *item->outPoint > 0 ? static_cast<double>(*item->outPoint) / 1000.0 : 0.0;
    // With in 20000 and out 50000 in a 60 second file the range is 20 to 50, so a step of 10 from
    // 45 lands on 50. With out 15000 the out point is ignored and the range ends at 60.
    const double upper = lower < out ? std::min(*duration, out) : *duration;
    player->seek(std::min(std::max(now + seconds, lower), upper));
    // Counts every seek sent to the player, also one whose target was held at a bound.
    state.hudSeekVersion = state.hudSeekVersion.get() + 1;
    state.restartOverlayTimer();
}

}  // namespace tarvello

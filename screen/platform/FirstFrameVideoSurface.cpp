/*
 * Follows the first frame of the current player and turns it into one ready flag, which observers
 * hear about through the main loop.
 */
#include "platform/FirstFrameVideoSurface.h"

#include <utility>

namespace tarvello {

void FirstFrameVideoSurface::setPlayer(std::shared_ptr<Player> player) {
    if (player == player_)
        return;
    // Ends the old player's reports before the switch, so they cannot change the new player's
    // readiness.
    frameObservation_.cancel();
    player_ = std::move(player);
    auto observation =
        player_ ? observeFirstFrameOf(*player_, [this](bool ready) { setReady(ready); }) : std::nullopt;
    if (!observation) {
        // No player, or one of another kind, also withdraws a readiness left from before.
        setReady(false);
        return;
    }
    frameObservation_ = std::move(*observation);
}

void FirstFrameVideoSurface::setReady(bool ready) {
    if (ready == ready_)
        return;
    ready_ = ready;
    // Readiness reaches views on a later turn of the loop, never inside setPlayer.
    loop_.post(guarded(lifetime_, [this, ready] { readyObservers_.emit(ready); }));
}

PlayerObservation FirstFrameVideoSurface::observeReadyForDisplay(std::function<void(bool)> observer) {
    // The current value is given at once, inside this call; an emit already posted may then repeat
    // it.
    observer(ready_);
    return readyObservers_.subscribe(std::move(observer));
}

}  // namespace tarvello

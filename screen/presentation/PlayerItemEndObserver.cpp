/*
 * Keeps one event subscription at a time, tied to a player and an item serial; serial 0 stands for
 * no item.
 */
#include "presentation/PlayerItemEndObserver.h"

namespace tarvello {

void PlayerItemEndObserver::follow(const std::shared_ptr<Player>& player) {
    const std::uint64_t serial = player ? player->currentItemSerial() : 0;
    if (observation_ && serial == itemSerial_ && player_.lock() == player)
        return;
    // Cancelling first also covers a null player, which leaves nothing followed.
    stop();
    if (!player || serial == 0)
        return;
    player_ = player;
    itemSerial_ = serial;
    observation_ = player->observeEvents([this, serial](const PlayerEvent& event) {
        if (event.kind == PlayerEventKind::playedToEnd && event.itemSerial == serial)
            onEnd_();
    });
}

void PlayerItemEndObserver::stop() {
    observation_.cancel();
    player_.reset();
    itemSerial_ = 0;
}

}  // namespace tarvello

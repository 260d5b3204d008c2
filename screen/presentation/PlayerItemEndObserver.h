// Follows the end of one player's current item for a view: the subscription is remade whenever the view
// is drawn with another player or the player has another item, and a report counts only for the item it
// was made for. With no player, or a player without an item, nothing is followed, so the end of some
// other player's item can never reach the view.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/Player.h"

namespace tarvello {

class PlayerItemEndObserver {
  public:
    explicit PlayerItemEndObserver(std::function<void()> onEnd) : onEnd_(std::move(onEnd)) {}
    PlayerItemEndObserver(const PlayerItemEndObserver&) = delete;
    PlayerItemEndObserver& operator=(const PlayerItemEndObserver&) = delete;

    // Follows `player`'s current item from now on (no change when it is the one already followed).
    void follow(const std::shared_ptr<Player>& player);
    void stop();

  private:
    std::weak_ptr<Player> player_;
    std::uint64_t itemSerial_ = 0;
    PlayerObservation observation_;
    std::function<void()> onEnd_;
};

}  // namespace tarvello

// Volume ramps of the audio crossfades: linear, stepped every 1/60 s, one ramp per player. A newer fade of a
// player supersedes the older one at once, and a stray tick of the older finds itself replaced.
#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "base/MainLoop.h"
#include "platform/Player.h"

namespace tarvello {

class VolumeFades {
  public:
    static constexpr double rampInterval = 1.0 / 60.0;

    explicit VolumeFades(MainLoop& loop) : loop_(loop) {}
    VolumeFades(const VolumeFades&) = delete;
    VolumeFades& operator=(const VolumeFades&) = delete;

    // Fades `player` from its volume to `target` over `duration` (muted exactly at 0 once there); at once
    // when there is no time to fade over or nothing to change.
    void fade(const std::shared_ptr<Player>& player, float target, double duration);
    // Stops the player's ramp where it stands (its volume is someone else's again).
    void end(const Player& player);
    // Stops every ramp where it stands.
    void endAll();

    bool isFading(const Player& player) const { return ramps_.contains(player.id()); }
    std::size_t count() const { return ramps_.size(); }

  private:
    struct Ramp {
        std::uint64_t fadeId = 0;
        Timer timer;
    };
    // One tick of the ramp `fadeId` of the player with the key; it ends the ramp at its target.
    void tick(std::uint64_t key, std::uint64_t fadeId, const std::weak_ptr<Player>& player, float start,
              float target, double startedAt, double duration);

    MainLoop& loop_;
    // Keyed by the player's id().
    std::map<std::uint64_t, Ramp> ramps_;
    std::uint64_t lastFade_ = 0;
};

}  // namespace tarvello

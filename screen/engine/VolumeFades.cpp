/*
 * Ramps a player's volume towards a target in timer steps. fade gives each ramp a number from a
 * counter, and its repeating timer calls tick, which works out the volume from the elapsed time
 * and erases the ramp at the target. Erasing the map entry is also how end and endAll stop a ramp.
 */
#include "engine/VolumeFades.h"

#include <algorithm>

namespace tarvello {

void VolumeFades::end(const Player& player) {
    ramps_.erase(player.id());
}

void VolumeFades::endAll() {
    ramps_.clear();
}

void VolumeFades::fade(const std::shared_ptr<Player>& player, float target, double duration) {
    if (!player)
        return;
    end(*player);
    // Written as !(duration > 0) so that a NaN duration also jumps to the target.
    if (!(duration > 0) || player->volume() == target) {
        player->setVolume(target);
        player->setMuted(target <= 0);
        return;
    }
    const float start = player->volume();
    if (target > 0)
        player->setMuted(false);
    const std::uint64_t key = player->id();
    const std::uint64_t fadeId = ++lastFade_;
    const double startedAt = loop_.uptime();
    // The ramps die with this object, and their timers with them.
    auto& ramp = ramps_[key];
    ramp.fadeId = fadeId;
    ramp.timer = loop_.scheduleTimer(
        rampInterval, true,
        [this, key, fadeId, weakPlayer = std::weak_ptr<Player>(player), start, target, startedAt, duration] {
            tick(key, fadeId, weakPlayer, start, target, startedAt, duration);
        });
}

void VolumeFades::tick(std::uint64_t key, std::uint64_t fadeId, const std::weak_ptr<Player>& weakPlayer,
                       float start, float target, double startedAt, double duration) {
    auto ramp = ramps_.find(key);
    if (ramp == ramps_.end() || ramp->second.fadeId != fadeId)
        return;  // superseded: the newer fade owns the volume (and its own timer)
    auto player = weakPlayer.lock();
    if (!player) {
        ramps_.erase(ramp);
        return;
    }
    // Taken from the clock, not from a count of ticks, so late ticks catch up: 0.5 s into a 2 s
    // fade from 1 to 0, progress is 0.25 and the volume 0.75.
    const double progress = std::min(1.0, (loop_.uptime() - startedAt) / duration);
    if (progress >= 1) {
        player->setVolume(target);
        player->setMuted(target <= 0);
        ramps_.erase(ramp);  // ends this timer
        return;
    }
    player->setVolume(static_cast<float>(start + (target - start) * progress));
}

}  // namespace tarvello

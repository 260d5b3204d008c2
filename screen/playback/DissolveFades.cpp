// Volume ramps of the audio crossfades: linear, stepped every 1/60 s, one owner per player. A newer fade
// of a player supersedes the older one at once, and a stray tick of the older finds itself replaced.
#include <algorithm>

#include "state/AppState.h"

namespace tarvello {

void AppState::endVolumeFade(const Player& player) {
    audioDissolveTimers.erase(player.id());
    audioDissolveFadeIds.erase(player.id());
}

void AppState::fadeVolume(const std::shared_ptr<Player>& player, float target, double duration) {
    if (!player)
        return;
    const std::uint64_t key = player->id();
    endVolumeFade(*player);

    if (!(duration > 0) || player->volume() == target) {
        player->setVolume(target);
        player->setMuted(target <= 0);
        return;
    }
    const float start = player->volume();
    if (target > 0)
        player->setMuted(false);
    const double startedAt = loop().uptime();
    const std::string fadeId = "fade-" + std::to_string(++lastDissolveSerial);
    audioDissolveFadeIds[key] = fadeId;

    auto tick = [weak = weakRef(), weakPlayer = std::weak_ptr<Player>(player), key, fadeId, start, target,
                 startedAt, duration] {
        AppState* state = weak.get();
        if (!state)
            return;
        auto owner = state->audioDissolveFadeIds.find(key);
        if (owner == state->audioDissolveFadeIds.end() || owner->second != fadeId) {
            // Superseded: the newer fade owns the volume (and its own timer entry).
            return;
        }
        auto player = weakPlayer.lock();
        if (!player) {
            state->audioDissolveFadeIds.erase(key);
            state->audioDissolveTimers.erase(key);
            return;
        }
        const double progress = std::min(1.0, (state->loop().uptime() - startedAt) / duration);
        if (progress >= 1) {
            player->setVolume(target);
            player->setMuted(target <= 0);
            state->audioDissolveFadeIds.erase(key);
            state->audioDissolveTimers.erase(key);  // ends this timer
            return;
        }
        player->setVolume(static_cast<float>(start + (target - start) * progress));
    };
    audioDissolveTimers[key] = loop().scheduleTimer(volumeRampInterval, true, std::move(tick));
}

}  // namespace tarvello

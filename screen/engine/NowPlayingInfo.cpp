/*
 * Builds the now playing entry from the selection and the player that matters, and hands it to the
 * platform. Building depends only on its arguments, while updating collects the current state and
 * replaces the whole entry, so it has to be called again after a change. In a mix the player is
 * the driver track's.
 */
#include "engine/NowPlayingInfo.h"

#include <cmath>

#include "engine/AppStateParts.h"

namespace tarvello {

std::optional<NowPlayingInfo> makeNowPlayingInfo(const std::optional<PlaylistItem>& selectedItem,
                                                 const std::optional<Media>& selectedMedia, bool userPaused,
                                                 const Player* player) {
    if (selectedItem && selectedItem->itemType == PlaylistItemType::split) {
        NowPlayingInfo info;
        info.title = selectedItem->name.value_or("Split Slide");
        // A split takes its rate from the pause flag and ignores the player, unlike media below.
        info.playbackRate = userPaused ? 0.0 : 1.0;
        return info;
    }
    if (!selectedMedia)
        return std::nullopt;
    NowPlayingInfo info;
    info.title = selectedMedia->name();
    info.playbackRate = player && player->timeControlStatus() == TimeControlStatus::playing ? 1.0 : 0.0;
    if (player && player->currentItem()) {
        auto duration = player->duration();
        // A NaN or infinite duration is left out and the other fields are still published.
        if (duration && std::isfinite(*duration))
            info.duration = *duration;
    }
    if (player) {
        double elapsed = player->currentTime();
        if (std::isfinite(elapsed))
            info.elapsed = elapsed;
    }
    return info;
}

void AppState::updateNowPlayingInfo() {
    // Without a now playing centre there is nothing to update.
    NowPlaying* center = nowPlaying();
    if (!center)
        return;
    const auto& state = currentPlayerState();
    const Player* player = state ? state->currentPlayer.get() : nullptr;
    center->setInfo(makeNowPlayingInfo(selectedItem.get(), selectedMedia.get(), userPaused.get(), player));
}

void AppState::clearNowPlayingInfo() {
    if (NowPlaying* center = nowPlaying())
        center->setInfo(std::nullopt);
}

}  // namespace tarvello

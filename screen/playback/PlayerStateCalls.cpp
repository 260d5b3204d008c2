// The player-wrapper calls of the coordinator (playback/PlayerStateCalls.h), on the wrapper itself.
#include "playback/PlayerStateCalls.h"

#include <cmath>

#include "playback/AVPlayerState.h"
#include "playback/PlayerItems.h"
#include "state/AppState.h"

namespace tarvello {

// Logging needs just the state's loop, whose uptime goes into the line's prefix.
void playbackLog(const AppState& state, std::string_view text) {
    playbackLine(state.loop(), text);
}

std::string playerDescription(const Player* player) {
    return playerDebugDescription(player);
}

void removePlayerObservers(AVPlayerState& state) {
    state.removeObservers();
}

void loadVideoPlayer(AVPlayerState& state, const PlaylistItem& item, const Media& media, bool replace,
                     bool autoPlay, bool muted, bool pausePrevious) {
    state.loadVideoPlayer(item, media, replace, autoPlay, muted, pausePrevious);
}

// Ownership of the player moves on to the wrapper, so the caller's argument is spent after this
// call.
void adoptPreparedPlayer(AVPlayerState& state, std::shared_ptr<Player> player, const PlaylistItem& item,
                         const Media& media) {
    state.adoptPreparedPlayer(std::move(player), item, media);
}

void stopPlayerState(AVPlayerState& state, bool clear, bool pause) {
    state.stop(clear, pause);
}

void handleItemEnd(AVPlayerState& state) {
    state.handleItemEnd();
}

// Observation has no flag of its own here: the monitor being active is the answer, so removing it
// is what makes this false.
bool hasStateMonitor(const AVPlayerState& state) {
    return state.stateMonitor.isActive();
}

std::optional<std::int64_t> playerOutPoint(const AVPlayerState& state) {
    return state.outPoint;
}

// Hands out a copy, which stays valid when the wrapper later selects another item.
std::optional<PlaylistItem> playerSelectedItem(const AVPlayerState& state) {
    return state.selectedItem.get();
}

void setPlayerSelectedItem(AVPlayerState& state, std::optional<PlaylistItem> item) {
    state.selectedItem = std::move(item);
}

void setPlayerParent(AVPlayerState& state, std::shared_ptr<Player> parent) {
    state.parentPlayer = std::move(parent);
}

// Each missing piece, be it player, item or out-point, means nothing stops playback. Flooring
// keeps a time just short of the limit playable: 12.3456 s counts as 12345 and passes an out-point
// of 12346, while 12.346 s, once it counts as 12346, does not.
bool mayPlayBeforeOutPoint(const AVPlayerState& state) {
    const auto& player = state.currentPlayer;
    if (!player || !player->currentItem() || !state.outPoint)
        return true;
    // Compared in whole milliseconds, the out-point's own timescale.
    return static_cast<std::int64_t>(std::floor(player->currentTime() * 1000.0)) < *state.outPoint;
}

}  // namespace tarvello

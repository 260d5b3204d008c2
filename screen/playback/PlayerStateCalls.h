// The player-wrapper operations that the playback coordinator calls, as free functions on the wrapper,
// with the console-line helpers they go with. Each forwards to the wrapper operation of the same name.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "model/Media.h"
#include "model/Playlist.h"
#include "platform/Player.h"

namespace tarvello {

class AppState;
class AVPlayerState;

// Loads the item's media into the wrapper's player (a new one, or the existing one when `replace`).
void loadVideoPlayer(AVPlayerState& state, const PlaylistItem& item, const Media& media, bool replace,
                     bool autoPlay, bool muted, bool pausePrevious);
// Makes an already prepared player the current one.
void adoptPreparedPlayer(AVPlayerState& state, std::shared_ptr<Player> player, const PlaylistItem& item,
                         const Media& media);
// Ends the observation of the current player; `pause` pauses it first, `clear` also forgets it.
void stopPlayerState(AVPlayerState& state, bool clear, bool pause);
void removePlayerObservers(AVPlayerState& state);
// Applies the end of the current item (its next action).
void handleItemEnd(AVPlayerState& state);

// The watchdog runs: a player is loaded and under observation.
bool hasStateMonitor(const AVPlayerState& state);
std::optional<std::int64_t> playerOutPoint(const AVPlayerState& state);
std::optional<PlaylistItem> playerSelectedItem(const AVPlayerState& state);
void setPlayerSelectedItem(AVPlayerState& state, std::optional<PlaylistItem> item);
// The player that this wrapper ducks while its own item sounds.
void setPlayerParent(AVPlayerState& state, std::shared_ptr<Player> parent);

// Withdraws the desktop's now-playing information.
void clearNowPlaying(AppState& state);

// The player text of the playback console lines.
std::string playerDescription(const Player* player);
inline std::string playerDescription(const std::shared_ptr<Player>& player) {
    return playerDescription(player.get());
}
// One playback console line: the "[playback <uptime>ms] " prefix and `text`.
void playbackLog(const AppState& state, std::string_view text);

// The player plays on: it has no item, no out-point, or has not reached it yet.
bool mayPlayBeforeOutPoint(const AVPlayerState& state);

}  // namespace tarvello

// What the presentation publishes as now playing, built from the selection and the relevant player.
#pragma once

#include <optional>

#include "model/Media.h"
#include "model/Playlist.h"
#include "platform/NowPlaying.h"
#include "platform/Player.h"

namespace tarvello {

// A split item: its name ("Split Slide" without one), rate 0 while paused. No media: nothing. Otherwise
// the media's name, rate 1.0 only while `player` plays, the duration when the current item has a finite
// one and the elapsed time when there is a player.
std::optional<NowPlayingInfo> makeNowPlayingInfo(const std::optional<PlaylistItem>& selectedItem,
                                                 const std::optional<Media>& selectedMedia, bool userPaused,
                                                 const Player* player);

}  // namespace tarvello

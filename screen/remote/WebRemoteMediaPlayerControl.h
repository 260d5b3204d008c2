// The control page's arrows on the media player: HUD seeks, the preview overlay, the information overlay
// and item steps, turned to follow the screen's orientation.
#pragma once

#include "remote/WebRemoteCommand.h"

namespace tarvello {

class AppState;

// How far the HUD's arrows seek.
inline constexpr double webRemoteSeekStep = 10.0;

void handleWebRemoteMediaPlayerArrow(AppState& state, WebRemoteAction arrow);

// Seeks the current player by `seconds`, kept between the item's in point and its end (the out point when
// that is after the in point), and restarts the overlay timer. Without a seekable player only the timer is
// restarted. Does not wait for the seek.
void webRemoteSeek(AppState& state, double seconds);

}  // namespace tarvello

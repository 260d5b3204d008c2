// What enrollment and the status heartbeat tell the service about the screen: the path word of the top
// card, the screen status and the id of what is on screen.
#pragma once

#include <optional>
#include <string>

#include "engine/Card.h"
#include "service/ServiceRecords.h"

namespace tarvello {

class AppState;

// "Loading", "Activation", "Home", "Playlist", "Media Player"; "Unknown" for an empty stack.
std::string currentPathWord(const CardStack& cards);
// Enrollment's status: the media player counts as paused while the HUD is shown.
ScreenStatus enrollmentStatus(const AppState& state);
// The heartbeat's status: for a split item the operator's pause decides instead of the HUD.
ScreenStatus heartbeatStatus(const AppState& state);
// The selected playlist on the playlist card; on the media player the split item's own id, else the media,
// external media or stream id of the current (child) item.
std::optional<std::string> heartbeatCurrentId(const AppState& state);

}  // namespace tarvello

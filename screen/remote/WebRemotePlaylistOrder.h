// The playlists the control page offers, and the order it lists them in.
#pragma once

#include <vector>

#include "model/Playlist.h"

namespace tarvello {

class AppState;

// By name, compared as Unicode scalar values after canonical composition (no case folding, no locale, so
// "B" comes before "a"); playlists with equal names keep their order.
void sortPlaylistsByName(std::vector<const Playlist*>& playlists);

// The state's active remote playlists (those within their date window now), sorted by name. The pointers
// point into `playlistsById` and are valid until it changes.
std::vector<const Playlist*> webRemoteVisiblePlaylists(const AppState& state);

}  // namespace tarvello

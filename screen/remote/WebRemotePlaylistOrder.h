// The playlists the control page offers, and the order it lists them in.
#pragma once

#include <vector>

#include "model/Playlist.h"
#include "state/AppState.h"

namespace tarvello {

// By name, compared as Unicode scalar values after canonical composition (no case folding, no locale, so
// "B" comes before "a"); playlists with equal names keep their order.
void sortPlaylistsByName(std::vector<const Playlist*>& playlists);

// The playlists within their date window now, sorted by name. A start or end date is read as the wall-clock
// time its UTC reading names, in the current zone, to the minute. The pointers point into `playlistsById`
// and are valid until it changes.
std::vector<const Playlist*> webRemoteVisiblePlaylists(const AppState& state);

}  // namespace tarvello

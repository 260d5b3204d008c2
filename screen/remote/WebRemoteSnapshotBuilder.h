// The state snapshot: everything the control page shows, read from the application state.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/ImageDwell.h"
#include "model/Playlist.h"
#include "remote/WebRemoteActiveItem.h"
#include "remote/WebRemoteAnalyticsSettings.h"
#include "remote/WebRemoteCatalog.h"
#include "remote/WebRemoteRecords.h"

namespace tarvello {

class AppState;

// A pure read, except that converting items may start a duration measurement. Before the remote is ready
// only the screen and its status are filled in.
WebRemoteSnapshot makeWebRemoteSnapshot(const AppState& state, WebRemoteCatalog& catalog,
                                        const WebRemoteAnalyticsSettings& analytics, bool ready);

// Whether the media player's item plays now: by its players, else (a still image) by the user's pause.
bool webRemoteIsPlaying(const AppState& state);

// How far the visible item has got: its image dwell, else its player between its in and out points.
// Nothing when no finite, positive length is known.
std::optional<WebRemoteProgress> webRemoteProgress(const AppState& state, const WebRemoteActiveItem& active);
// The progress of an image dwell of `total` seconds at `uptime`; never past the dwell, even when its timer
// fires late.
WebRemoteProgress webRemoteDwellProgress(const ImageDwell& dwell, double uptime, double total);

// The focused item of the playlist screen while it is on top.
std::optional<std::string> webRemoteFocusedItemId(const AppState& state);

// The visible playlists plus the selected one and the selected item's, even outside their dates; pointers
// into `playlistsById`.
std::vector<const Playlist*> webRemotePlaylists(const AppState& state);

}  // namespace tarvello

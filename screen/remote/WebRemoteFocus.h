// The focus of the home and playlist screens, which exist only as the card stack and these fields on this
// platform: the control page's arrows move it and its select acts on it.
#pragma once

#include <optional>
#include <string>

#include "model/PlaylistRules.h"
#include "remote/WebRemoteCommand.h"

namespace tarvello {

class AppState;

// The remembered home focus, else the selected playlist, else the first one, counting visible playlists only.
std::optional<std::string> webRemoteFocusedHomePlaylistId(const AppState& state);

// Moves the home focus one playlist along the arrow as the screen's orientation turns it; no wrapping.
void moveWebRemoteHomeFocus(AppState& state, WebRemoteAction arrow);

// The leaf in focus on the playlist screen: the remembered one, else the one playing, else the first.
std::optional<std::string> webRemoteFocusedPlaylistItemId(const AppState& state);

void rememberWebRemotePlaylistFocus(AppState& state, const PlaylistThumbnailEntry& entry);

// Moves the playlist focus one entry along the arrow as the screen's orientation turns it; no wrapping.
void moveWebRemotePlaylistFocus(AppState& state, WebRemoteAction arrow);

// The focused home playlist while home is on top, else the selected playlist when it is known.
std::optional<std::string> webRemoteFocusedPlaylistId(const AppState& state);

}  // namespace tarvello

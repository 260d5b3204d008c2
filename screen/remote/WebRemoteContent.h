// How the remote reads the content: an item's media, its children and the item that carries its mix.
// Pointers point into the state's maps and are valid until those maps change.
#pragma once

#include <vector>

#include "model/Media.h"
#include "model/Playlist.h"
#include "model/PlaylistRules.h"

namespace tarvello {

class AppState;

// The media under the item's mediaId, else externalMediaId, else streamId; null when none is set or known.
const Media* webRemoteMedia(const AppState& state, const PlaylistItem& item);

// The records of the item's childItemIds, in that order, that belong to its playlist and name it as their
// parent; other ids are skipped.
std::vector<PlaylistItem> webRemoteChildren(const AppState& state, const PlaylistItem& item);

// A mix item, or an item of a cached audio file (its children play over it).
bool isWebRemoteMixCarrier(const AppState& state, const PlaylistItem& item);

// The item's parent when that belongs to the same playlist and carries a mix; null otherwise.
const PlaylistItem* webRemoteMixParent(const AppState& state, const PlaylistItem& item);

}  // namespace tarvello

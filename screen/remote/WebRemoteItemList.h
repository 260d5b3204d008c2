// A playlist as the control page lists it: its items in order, with a mix (and an audio item that carries
// slides) opened up into the children the page can jump to; and the answer to the page's request for it.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "model/Playlist.h"
#include "remote/WebRemoteCatalog.h"
#include "remote/WebRemoteRecords.h"
#include "remote/WebRemoteResponse.h"

namespace tarvello {

class AppState;

// The playlist's top-level items of this playlist, unplayable splits left out; a mix stands for the
// children of its driving track (sorted), an audio item for its children (in order), each only when it has
// any.
std::vector<PlaylistItem> webRemoteItemList(const AppState& state, const Playlist& playlist);
// The number of entries of that list, counted without building it.
std::size_t webRemoteItemCount(const AppState& state, const Playlist& playlist);

// One record per entry, in order; the children of one mix share one summary of it.
std::vector<WebRemoteItem> makeWebRemoteItems(const AppState& state, WebRemoteCatalog& catalog,
                                              const std::vector<PlaylistItem>& list);

// 200 with the JSON array of the playlist's records; 409 before the remote is ready, 404 for an unknown
// playlist (its dates play no part), 500 when the records cannot be written.
WebRemoteResponse webRemotePlaylistItemsResponse(const AppState& state, WebRemoteCatalog& catalog,
                                                 const std::string& playlistId);

}  // namespace tarvello

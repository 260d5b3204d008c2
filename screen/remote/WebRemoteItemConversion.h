// Playlist items (media items, mixes, splits and their children) as the control page shows them.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "model/Playlist.h"
#include "platform/Files.h"
#include "remote/WebRemoteCatalog.h"
#include "remote/WebRemoteRecords.h"

namespace tarvello {

class AppState;

// The item's record. `mix` is the summary of the mix it belongs to when the caller has made it already;
// without one it is made here for a child of a mix carrier.
WebRemoteItem makeWebRemoteItem(const AppState& state, WebRemoteCatalog& catalog, const PlaylistItem& item,
                                std::optional<WebRemoteMix> mix = std::nullopt);

// The summary of the mix that `parent` carries: a mix item, or an audio item whose children play over it.
WebRemoteMix makeWebRemoteMix(const AppState& state, WebRemoteCatalog& catalog, const PlaylistItem& parent);

// The stream placeholder for a stream, the thumbnail route for an item with a thumbnail file, else nothing.
std::optional<std::string> webRemoteThumbnailPath(const AppState& state, const Files& files,
                                                  const PlaylistItem& item);

// One region per region of the split's layout, in layout order, also the ones without children; nothing
// for an item without a layout.
std::optional<std::vector<WebRemoteSplitRegion>> makeWebRemoteSplitRegions(const AppState& state,
                                                                           const Files& files,
                                                                           const PlaylistItem& item);

}  // namespace tarvello

/*
 * Picks an item's media key by reference; an absent streamId means none.
 */
#include "model/Playlist.h"

namespace tarvello {

const std::optional<std::string>& PlaylistItem::mediaKey() const {
    if (mediaId)
        return mediaId;
    if (externalMediaId)
        return externalMediaId;
    return streamId;
}

}  // namespace tarvello

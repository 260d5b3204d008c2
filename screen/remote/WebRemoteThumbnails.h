// The thumbnail images of playlist items, read from the media cache for the control page. A thumbnail is
// the regular file "<fileId>_thumb.png" of the item's cached media inside the media folder itself; a link is
// never followed, so nothing outside the cache can be served. Its type comes from its first bytes, whatever
// its name says.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "model/Playlist.h"
#include "platform/Files.h"
#include "remote/WebRemoteResponse.h"

namespace tarvello {

class AppState;

// The largest thumbnail served; a larger file is refused from its size, unread.
inline constexpr std::int64_t webRemoteThumbnailMaxBytes = 8 * 1024 * 1024;

struct WebRemoteThumbnail {
    std::string bytes{};
    std::string contentType{};

    bool operator==(const WebRemoteThumbnail&) const = default;
};

// The thumbnail file of the item's cached media when it is there; nothing for streams, items without
// media (mixes, splits) and media without one.
std::optional<std::filesystem::path> webRemoteThumbnailFileURL(const AppState& state, const Files& files,
                                                               const PlaylistItem& item);

// The thumbnail's bytes and content type; nothing when it is missing, unreadable, too large or of no known
// image type.
std::optional<WebRemoteThumbnail> webRemoteThumbnail(const AppState& state, const Files& files,
                                                     const PlaylistItem& item);

// "image/png", "image/jpeg", "image/webp", "image/heic" or "image/avif" from the image's first bytes; nothing
// for any other content.
std::optional<std::string_view> webRemoteImageContentType(std::string_view bytes);

// The answer to a thumbnail request for the item id: 409 before the remote is ready, 200 with the image, or
// 404 "Thumbnail not found" for an unknown item or one without a servable thumbnail.
WebRemoteResponse webRemoteThumbnailResponse(const AppState& state, const Files& files,
                                             const std::string& itemId);

}  // namespace tarvello

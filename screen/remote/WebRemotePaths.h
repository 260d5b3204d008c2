// The paths, within the control page's own origin, that the records give for thumbnails.
#pragma once

#include <string>
#include <string_view>

namespace tarvello {

// The placeholder image of every stream.
inline constexpr std::string_view webRemoteStreamThumbnailPath = "/assets/thumbnail-stream.svg";
// Followed by an item id (one path segment) it names that item's thumbnail.
inline constexpr std::string_view webRemoteThumbnailRoutePrefix = "/api/thumbnail/";

// The text's UTF-8 bytes encoded for one path segment: letters, digits and -._~!$&'()*+,;=:@ stay, every
// other byte becomes %XX (upper-case hexadecimal), "/" included.
std::string webRemotePathComponent(std::string_view text);

// "/api/thumbnail/" followed by the encoded item id.
std::string webRemoteThumbnailRoute(std::string_view itemId);

}  // namespace tarvello

// The paths, within the control page's own origin, that the records give for thumbnails.
#pragma once

#include <optional>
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

// The path of a request target: of a URL with a scheme its percent-encoded path (maybe empty; no query or
// fragment), else the target up to its first "?" with "/" put in front when missing; nothing for an empty
// target.
std::optional<std::string> webRemoteRequestPath(std::string_view target);

// The percent-decoded text between `prefix` and `suffix` of the path; nothing when the path does not have
// them around at least one character, or the text does not decode, is empty, or holds "/", "\\" or NUL.
std::optional<std::string> webRemotePathParameter(std::string_view path, std::string_view prefix,
                                                  std::string_view suffix);

}  // namespace tarvello

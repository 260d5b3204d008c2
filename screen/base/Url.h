// Addresses: the parts of an http(s) URL, a URL's scheme, and the "file://" addresses of media files. The one
// place that takes URL text apart; everything else asks here.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tarvello {

struct UrlParts {
    std::string scheme;  // lower case
    std::string host;    // as written (a bracketed IPv6 literal keeps no brackets)
    std::optional<int> port;
    std::string pathAndQuery;  // from the first '/', '?' or '#' on; may be empty
};

// Parses an absolute "http" or "https" URL with a host name. Nothing for anything else (other schemes,
// missing host, spaces or control characters, a bad port).
std::optional<UrlParts> parseHttpUrl(std::string_view text);

// The scheme that `url` starts with, in lower case ("ftp" of "FTP://host/a"); nothing when the text does
// not start with a scheme and a colon (a plain path, "://x").
std::optional<std::string> urlScheme(std::string_view url);

// `url` up to its query or fragment.
std::string_view withoutQueryAndFragment(std::string_view url);

// Every "%XX" with two hexadecimal digits replaced by its byte; anything else kept as it is.
std::string percentDecoded(std::string_view text);

// "file://" address of an absolute path, every byte outside the unreserved set and "/" percent-encoded.
std::string fileUrl(const std::filesystem::path& path);
// The path of a "file://" address; nothing for other addresses.
std::optional<std::filesystem::path> filePathOfUrl(std::string_view url);

// The last path component of an address ("clip.mp4" of "file:///cache/media/clip.mp4"), without query
// or fragment, percent-decoded.
std::string lastPathComponent(std::string_view url);

// The extension of the last component of a path ("png" of "/feeds/now.png?size=2"), without the dot;
// empty when the name has none (no dot, a leading dot only, or a dot at the end).
std::string pathExtension(std::string_view pathAndQuery);

}  // namespace tarvello

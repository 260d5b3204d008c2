// The small part of URL handling the service link needs: is a text an absolute http(s) URL, and its host.
#pragma once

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

}  // namespace tarvello

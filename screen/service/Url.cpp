/*
 * Splits a web URL into scheme, authority and the rest, then divides the authority into host and
 * port. Bracketed and plain hosts take separate branches that meet again at the port check. The
 * first broken rule ends the parse with an empty result, so a returned value has a lower-case http
 * or https scheme and a non-empty host.
 */
#include "service/Url.h"

#include <algorithm>
#include <cctype>

namespace tarvello {

std::optional<UrlParts> parseHttpUrl(std::string_view text) {
    for (unsigned char c : text) {
        if (c <= 0x20 || c == 0x7f)
            return std::nullopt;
    }
    auto schemeEnd = text.find("://");
    if (schemeEnd == std::string_view::npos)
        return std::nullopt;
    UrlParts parts;
    parts.scheme = std::string(text.substr(0, schemeEnd));
    std::transform(parts.scheme.begin(), parts.scheme.end(), parts.scheme.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (parts.scheme != "http" && parts.scheme != "https")
        return std::nullopt;
    auto rest = text.substr(schemeEnd + 3);
    auto authorityEnd = rest.find_first_of("/?#");
    auto authority = rest.substr(0, authorityEnd);
    parts.pathAndQuery = authorityEnd == std::string_view::npos ? "" : std::string(rest.substr(authorityEnd));
    if (authority.find('@') != std::string_view::npos)
        return std::nullopt;  // no credentials in our URLs
    std::string_view host = authority;
    std::string_view port;
    // Brackets are handled first because the literal inside holds colons, which the other branch
    // would take for the start of a port.
    if (!authority.empty() && authority.front() == '[') {
        auto close = authority.find(']');
        if (close == std::string_view::npos)
            return std::nullopt;
        host = authority.substr(1, close - 1);
        auto after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':')
                return std::nullopt;
            port = after.substr(1);
        }
        if (host.empty())
            return std::nullopt;
    } else {
        auto colon = authority.find(':');
        if (colon != std::string_view::npos) {
            host = authority.substr(0, colon);
            port = authority.substr(colon + 1);
        }
        if (host.empty())
            return std::nullopt;
        for (unsigned char c : host) {
            if (!(std::isalnum(c) || c == '-' || c == '.' || c == '_' || c >= 0x80))
                return std::nullopt;
        }
    }
    // An unassigned port view has a null data pointer, which tells "host" from "host:"; the latter
    // is refused as an empty port.
    if (port.data() != nullptr && authority.find(':') != std::string_view::npos) {
        // At most five digits keep the value under 100000, so the int cannot overflow; "00080"
        // gives 80, while "70000" fails the range check.
        if (port.empty() || port.size() > 5)
            return std::nullopt;
        int value = 0;
        for (char c : port) {
            if (c < '0' || c > '9')
                return std::nullopt;
            value = value * 10 + (c - '0');
        }
        if (value == 0 || value > 65535)
            return std::nullopt;
        parts.port = value;
    }
    parts.host = std::string(host);
    return parts;
}

}  // namespace tarvello

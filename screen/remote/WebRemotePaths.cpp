/*
 * Builds and takes apart the control page's request paths. An item id is encoded into a single
 * segment of the thumbnail route; a request target is cut down to its path with the encoding left
 * in place, and a parameter is decoded only after prefix and suffix are off. That order matters:
 * decoded sooner, an encoded "/" inside an id would look like a separator.
 */
#include "remote/WebRemotePaths.h"

#include <algorithm>

#include "base/PercentDecoding.h"

namespace tarvello {

namespace {
bool staysInPathSegment(unsigned char c) {
    // Fixed ASCII ranges do not depend on the locale, and bytes from 0x80 up are encoded.
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
        return true;
    return std::string_view("-._~!$&'()*+,;=:@").find(static_cast<char>(c)) != std::string_view::npos;
}
bool isSchemeCharacter(char c, bool first) {
    const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    return letter || (!first && ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'));
}

// The length of the target's scheme (without ":"), 0 when it has none.
std::size_t schemeLength(std::string_view target) {
    std::size_t length = 0;
    while (length < target.size() && isSchemeCharacter(target[length], length == 0))
        ++length;
    return length > 0 && length < target.size() && target[length] == ':' ? length : 0;
}

}  // namespace

std::string webRemotePathComponent(std::string_view text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string encoded;
    encoded.reserve(text.size());
    for (char raw : text) {
        // Unsigned, because a negative char would index outside the digits. Byte 0xC3 becomes
        // "%C3": the high half is 12, the low half 3.
        auto c = static_cast<unsigned char>(raw);
        if (staysInPathSegment(c)) {
            encoded.push_back(raw);
        } else {
            encoded.push_back('%');
            encoded.push_back(hex[c >> 4]);
            encoded.push_back(hex[c & 0xF]);
        }
    }
    return encoded;
}

std::string webRemoteThumbnailRoute(std::string_view itemId) {
    return std::string(webRemoteThumbnailRoutePrefix) + webRemotePathComponent(itemId);
}

std::optional<std::string> webRemoteRequestPath(std::string_view target) {
    if (target.empty())
        return std::nullopt;
    if (std::size_t scheme = schemeLength(target)) {
        std::string_view rest = target.substr(scheme + 1);
        if (rest.substr(0, 2) == "//") {
            rest.remove_prefix(2);
            rest.remove_prefix(std::min(rest.find_first_of("/?#"), rest.size()));
        }
        return std::string(rest.substr(0, rest.find_first_of("?#")));
    }
    // "a?b" becomes "/a" and "?b" becomes "/". A "#" stays in the path here.
    std::string path(target.substr(0, target.find('?')));
    if (path.empty() || path.front() != '/')
        path.insert(path.begin(), '/');
    return path;
}

std::optional<std::string> webRemotePathParameter(std::string_view path, std::string_view prefix,
                                                  std::string_view suffix) {
    // The size test also stops prefix and suffix from sharing characters, which would make the
    // length below wrap around.
    if (path.size() <= prefix.size() + suffix.size() || !path.starts_with(prefix) || !path.ends_with(suffix))
        return std::nullopt;
    std::optional<std::string> decoded =
        strictPercentDecoded(path.substr(prefix.size(), path.size() - prefix.size() - suffix.size()));
    // Tested on the decoded text, so "%2F" is refused too. The explicit length 3 is needed to
    // include the NUL.
    if (!decoded || decoded->empty() ||
        decoded->find_first_of(std::string_view("/\\\0", 3)) != std::string::npos)
        return std::nullopt;
    return decoded;
}

}  // namespace tarvello

#include "base/Url.h"

#include <algorithm>
#include <cctype>

#include "base/PercentDecoding.h"
#include "base/Utf8.h"

namespace tarvello {

namespace {

bool isUnreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

}  // namespace

std::optional<UrlParts> parseHttpUrl(std::string_view text) {
    // Read as unsigned char, bytes of 0x80 and above pass this test; as a signed char they would
    // be negative and count as control characters.
    for (unsigned char c : text) {
        if (c <= 0x20 || c == 0x7f)
            return std::nullopt;
    }
    auto schemeEnd = text.find("://");
    if (schemeEnd == std::string_view::npos)
        return std::nullopt;
    UrlParts parts;
    parts.scheme = asciiLowered(text.substr(0, schemeEnd));
    if (parts.scheme != "http" && parts.scheme != "https")
        return std::nullopt;
    auto rest = text.substr(schemeEnd + 3);
    auto authorityEnd = rest.find_first_of("/?#");
    auto authority = rest.substr(0, authorityEnd);
    parts.pathAndQuery = authorityEnd == std::string_view::npos ? "" : std::string(rest.substr(authorityEnd));
    // Only the authority is searched, so an '@' in the path or query is accepted.
    if (authority.find('@') != std::string_view::npos)
        return std::nullopt;  // no credentials in our URLs
    std::string_view host = authority;
    std::string_view port;
    // A bracketed host contains colons of its own, so the port can only be looked for after the
    // closing bracket.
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
    // A default string_view has null data, which tells "no port written" from "nothing after the
    // colon": "host" skips this block, while "host:" enters it and is rejected as empty.
    if (port.data() != nullptr && authority.find(':') != std::string_view::npos) {
        // Five digits at most keep the value at 99999 or below, so the sum cannot overflow before
        // the range check. Leading zeros count as digits: "00080" is port 80.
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

std::optional<std::string> urlScheme(std::string_view url) {
    // RFC 3986: a letter, then letters, digits, '+', '-' or '.', up to the colon.
    auto colon = url.find(':');
    // Once a colon is found past index 0 the text is not empty, so reading url[0] is valid.
    if (colon == std::string_view::npos || colon == 0 || !std::isalpha(static_cast<unsigned char>(url[0])))
        return std::nullopt;
    auto scheme = url.substr(0, colon);
    for (unsigned char c : scheme) {
        if (!(std::isalnum(c) || c == '+' || c == '-' || c == '.'))
            return std::nullopt;
    }
    return asciiLowered(scheme);
}

std::string_view withoutQueryAndFragment(std::string_view url) {
    return url.substr(0, url.find_first_of("?#"));
}

std::string percentDecoded(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // An escape needs two more characters, so the '%' ending "100%" is copied as it stands.
        // Decoded output is not scanned again: "%2541" becomes "%41", not "A".
        if (text[i] == '%' && i + 2 < text.size()) {
            int high = hexDigitValue(text[i + 1]);
            int low = hexDigitValue(text[i + 2]);
            if (high >= 0 && low >= 0) {
                out.push_back(static_cast<char>(high * 16 + low));
                i += 2;
                continue;
            }
        }
        out.push_back(text[i]);
    }
    return out;
}

std::string fileUrl(const std::filesystem::path& path) {
    static const char* digits = "0123456789ABCDEF";
    std::string out = "file://";
    // The unsigned type keeps c >> 4 within 0 to 15 for bytes above 0x7F, so it can index the
    // digits. A space (0x20) becomes "%20".
    for (unsigned char c : path.string()) {
        if (isUnreserved(c) || c == '/') {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(digits[c >> 4]);
            out.push_back(digits[c & 15]);
        }
    }
    return out;
}

std::optional<std::filesystem::path> filePathOfUrl(std::string_view url) {
    constexpr std::string_view prefix = "file://";
    if (url.substr(0, prefix.size()) != prefix)
        return std::nullopt;
    // Cutting comes before decoding: a '?' in a file name was written as "%3F" by fileUrl and must
    // survive as part of the path.
    return std::filesystem::path(percentDecoded(withoutQueryAndFragment(url.substr(prefix.size()))));
}

std::string lastPathComponent(std::string_view url) {
    auto path = withoutQueryAndFragment(url);
    auto scheme = path.find("://");
    if (scheme != std::string_view::npos) {
        path.remove_prefix(scheme + 3);
        auto slash = path.find('/');
        // An address with a host but no path counts as the root, so the host name is never
        // returned as the last component.
        path = slash == std::string_view::npos ? std::string_view("/") : path.substr(slash);
    }
    // Trailing slashes are dropped so that "/a/b/" gives "b"; one character is kept, which leaves
    // the root as "/".
    while (path.size() > 1 && path.back() == '/')
        path.remove_suffix(1);
    auto slash = path.find_last_of('/');
    auto last = slash == std::string_view::npos || path == "/" ? path : path.substr(slash + 1);
    return percentDecoded(last);
}

std::string pathExtension(std::string_view pathAndQuery) {
    auto path = withoutQueryAndFragment(pathAndQuery);
    auto slash = path.find_last_of('/');
    auto last = slash == std::string_view::npos ? path : path.substr(slash + 1);
    auto dot = last.find_last_of('.');
    // With dot == 0 the name is like ".profile", and with the dot last like "clip."; neither has
    // an extension. "a.tar.gz" gives "gz", as the last dot decides.
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == last.size())
        return {};
    return std::string(last.substr(dot + 1));
}

}  // namespace tarvello

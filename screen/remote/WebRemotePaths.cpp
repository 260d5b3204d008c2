#include "remote/WebRemotePaths.h"

namespace tarvello {

namespace {
bool staysInPathSegment(unsigned char c) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
        return true;
    return std::string_view("-._~!$&'()*+,;=:@").find(static_cast<char>(c)) != std::string_view::npos;
}
}  // namespace

std::string webRemotePathComponent(std::string_view text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string encoded;
    encoded.reserve(text.size());
    for (char raw : text) {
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

}  // namespace tarvello

/*
 * Turns file paths into percent-encoded file URLs and back, builds player items and prepared
 * players from playlist data, and formats player state for the playback console. Encoding and
 * decoding mirror each other, so a path written by fileUrl comes back unchanged through
 * filePathOfUrl. A prepared player is built from a cached file by way of such a URL. The text
 * helpers feed playerDebugDescription, and playbackLine puts the uptime prefix before a finished
 * text. Nothing here keeps state between calls.
 */
#include "playback/PlayerItems.h"

#include <charconv>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>

#include "base/Log.h"
#include "base/PercentDecoding.h"
#include "base/ValueText.h"
#include "model/MediaCacheFiles.h"

namespace tarvello {
namespace {

bool isUnreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

// A malformed or cut-off escape stays as it is: "%zz" and a trailing "%4" are copied literally.
// For "%2F" the digits give 2 * 16 + 15 = 47, the slash; i += 2 and the loop's own step then pass
// the three characters.
std::string percentDecode(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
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

std::string_view withoutQueryAndFragment(std::string_view url) {
    return url.substr(0, url.find_first_of("?#"));
}

}  // namespace

// Works byte by byte, so a two-byte UTF-8 letter becomes two escapes. The unsigned type keeps c >>
// 4 within 0 to 15 for bytes above 127. Encoding '?', '#' and '%' as well is what lets
// filePathOfUrl cut at a query without losing part of a file name.
std::string fileUrl(const std::filesystem::path& path) {
    static const char* digits = "0123456789ABCDEF";
    std::string out = "file://";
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

std::string lastPathComponent(std::string_view url) {
    auto path = withoutQueryAndFragment(url);
    auto scheme = path.find("://");
    if (scheme != std::string_view::npos) {
        path.remove_prefix(scheme + 3);
        auto slash = path.find('/');
        path = slash == std::string_view::npos ? std::string_view("/") : path.substr(slash);
    }
    while (path.size() > 1 && path.back() == '/')
        path.remove_suffix(1);
    auto slash = path.find_last_of('/');
    auto last = slash == std::string_view::npos || path == "/" ? path : path.substr(slash + 1);
    return percentDecode(last);
}

std::optional<std::filesystem::path> filePathOfUrl(std::string_view url) {
    constexpr std::string_view prefix = "file://";
    if (url.substr(0, prefix.size()) != prefix)
        return std::nullopt;
    return std::filesystem::path(percentDecode(withoutQueryAndFragment(url.substr(prefix.size()))));
}

PlayerItem makePlayerItem(const std::string& url, const std::optional<std::filesystem::path>& captions,
                          bool includeAudio) {
    PlayerItem item;
    item.url = url;
    if (captions)
        item.captionsPath = captions->string();
    item.withSound = includeAudio;
    return item;
}

// Returns null for a stream or when the file has no URL, so callers need a fallback. The player is
// neither started nor sought here. An item volume of 40 becomes 0.4, and a missing one means full
// volume.
std::shared_ptr<Player> makePreparedPlayer(PlayerFactory& factory, const Files& files,
                                           const PlaylistItem& item, const Media& media) {
    const auto* cacheable = media.cacheable();
    if (!cacheable)
        return nullptr;
    auto file = mediaFileURL(files, cacheable->fileId, cacheable->fileType);
    if (!file)
        return nullptr;
    auto player = factory.makePlayer(makePlayerItem(fileUrl(*file), std::nullopt, true));
    float volume = item.volume ? static_cast<float>(*item.volume) / 100.0f : 1.0f;
    player->setVolume(volume);
    player->setMuted(volume <= 0);
    return player;
}

std::string errorCodeDescription(const std::optional<std::string>& error) {
    return error ? *error : "none";
}

std::string playerIdentity(const Player& player) {
    char text[48];
    std::snprintf(text, sizeof text, "ObjectIdentifier(0x%016" PRIxPTR ")",
                  reinterpret_cast<std::uintptr_t>(&player));
    return text;
}

std::string describeFloat(float value) {
    char digits[32];
    // Widening the float directly would show its binary error: 0.1f would print as
    // 0.10000000149011612. to_chars writes no terminating null, hence the string built from the
    // exact range before strtod.
    auto result = std::to_chars(digits, digits + sizeof digits, value);
    // The shortest text of the float read as a double has the same shortest text, so the double form
    // (".0" for whole numbers, the exponent rules) applies unchanged.
    return describeDouble(std::strtod(std::string(digits, result.ptr).c_str(), nullptr));
}

std::string fixed3(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.3f", value);
    return text;
}

std::string playerDebugDescription(const Player* player) {
    if (!player)
        return "player=none";
    // A player without an item reports -1.000, which sets it apart from one standing at the start.
    double time = player->currentItem() ? player->currentTime() : -1.0;
    return "player=" + playerIdentity(*player) + " time=" + fixed3(time) +
           " rate=" + describeFloat(static_cast<float>(player->rate())) +
           " control=" + std::to_string(static_cast<int>(player->timeControlStatus()));
}

void playbackLine(const MainLoop& loop, std::string_view text) {
    std::string line = playbackLinePrefix(loop.uptime());
    line += text;
    consoleLine(line);
}

}  // namespace tarvello

/*
 * Builds player items and prepared players, and formats the texts of the playback console lines. A
 * prepared player comes from a cached file and has its volume set before it is returned. The text
 * helpers build on one another: the player description joins the identity, the time and the rate.
 */
#include "engine/PlayerItems.h"

#include <charconv>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>

#include "base/Log.h"
#include "base/Url.h"
#include "base/ValueText.h"
#include "model/MediaCacheFiles.h"

namespace tarvello {

PlayerItem makePlayerItem(const std::string& url, const std::optional<std::filesystem::path>& captions,
                          bool includeAudio) {
    PlayerItem item;
    item.url = url;
    if (captions)
        item.captionsPath = captions->string();
    item.withSound = includeAudio;
    return item;
}

std::shared_ptr<Player> makePreparedPlayer(PlayerFactory& factory, const Files& files,
                                           const PlaylistItem& item, const Media& media) {
    const auto* cacheable = media.cacheable();
    if (!cacheable)
        return nullptr;
    auto file = mediaFileURL(files, cacheable->fileId, cacheable->fileType);
    if (!file)
        return nullptr;
    auto player = factory.makePlayer(makePlayerItem(fileUrl(*file), std::nullopt, true));
    // A volume of 40 gives 0.4 with sound, 0 gives 0.0 and mutes, and a missing volume gives 1.0.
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
    // With sixteen hex digits the text has 36 characters, so it fits the buffer with its
    // terminator.
    std::snprintf(text, sizeof text, "ObjectIdentifier(0x%016" PRIxPTR ")",
                  reinterpret_cast<std::uintptr_t>(&player));
    return text;
}

std::string describeFloat(float value) {
    char digits[32];
    auto result = std::to_chars(digits, digits + sizeof digits, value);
    // The shortest text of the float read as a double has the same shortest text, so the double form
    // (".0" for whole numbers, the exponent rules) applies unchanged.
    return describeDouble(std::strtod(std::string(digits, result.ptr).c_str(), nullptr));
}

std::string fixed3(double value) {
    char text[64];
    // 3.25 becomes "3.250"; a text beyond 63 characters is cut short.
    std::snprintf(text, sizeof text, "%.3f", value);
    return text;
}

std::string playerDebugDescription(const Player* player) {
    if (!player)
        return "player=none";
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

// What the player wrappers and views build players from, and the texts of the playback console lines.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/MainLoop.h"
#include "model/Media.h"
#include "model/Playlist.h"
#include "platform/Files.h"
#include "platform/Player.h"

namespace tarvello {

// The player item of a media address. Captions, when given, are shown over the video and span the
// media's duration; without `includeAudio` no audio track is decoded at all (muted items and split
// regions).
PlayerItem makePlayerItem(const std::string& url, const std::optional<std::filesystem::path>& captions,
                          bool includeAudio);

// The player of a prepared next item: a cached file only (nothing for a stream or when the cache folder
// is unknown), plain (no captions), not started, at the item's volume (1.0 without one; muted at 0 or
// below; the value is not clamped here).
std::shared_ptr<Player> makePreparedPlayer(PlayerFactory& factory, const Files& files,
                                           const PlaylistItem& item, const Media& media);

// "none" without an error, else the error's text.
std::string errorCodeDescription(const std::optional<std::string>& error);

// A player's identity as an object identifier: "ObjectIdentifier(0x00007f...)".
std::string playerIdentity(const Player& player);

// "player=none", or "player=ObjectIdentifier(0x...) time=3.250 rate=1.0 control=2": the current item's
// time ("%.3f", -1.000 without an item), the rate as a 32-bit float and the raw time-control status.
std::string playerDebugDescription(const Player* player);
inline std::string playerDebugDescription(const std::shared_ptr<Player>& player) {
    return playerDebugDescription(player.get());
}

// A 32-bit float the way the console prints it: shortest digits, ".0" when whole ("1.0", "0.4").
std::string describeFloat(float value);
// "%.3f"
std::string fixed3(double value);

// One playback console line: "[playback <uptime ms>ms] " and `text`.
void playbackLine(const MainLoop& loop, std::string_view text);

}  // namespace tarvello

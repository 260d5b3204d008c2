// Small helpers of mix playback that need no state.
#pragma once

#include <optional>
#include <vector>

#include "model/Playlist.h"

namespace tarvello {

// "audio" or "visual", as the mix trace and the playback lines print a track.
const char* mixTrackName(MixTrack track);
// The first item on the visual (audio) track, in list order.
std::optional<PlaylistItem> firstVisualTrackChild(const std::vector<PlaylistItem>& items);
std::optional<PlaylistItem> firstAudioTrackChild(const std::vector<PlaylistItem>& items);
// max(total - elapsed, 0) when both are finite and above 0.
std::optional<double> remainingSeconds(double total, double elapsed);

}  // namespace tarvello

#include <string>
#include <string_view>

#include "platform/Files.h"

namespace tarvello {

// The "file://" address of a media file in the cache; nothing when its name is unsafe or the cache folder
// is unknown.
std::optional<std::string> mediaFileAddress(const Files& files, std::string_view fileId,
                                            std::string_view fileType);

}  // namespace tarvello

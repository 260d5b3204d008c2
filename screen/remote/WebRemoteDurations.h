// How long an item plays, in whole seconds, as the control page shows it, and why it shows none.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/Media.h"
#include "model/Playlist.h"
#include "remote/WebRemoteCatalog.h"

namespace tarvello {

class AppState;

// The item's own positive duration; else, for a cached file, the media record's positive duration or the
// measured one, cut at the out point (one below 1 ms counts as 0) and counted from the in point (one below
// 1 ms counts as 0), rounded half away from zero; nothing below 1 s. A file whose duration is not known yet
// has its measurement started.
std::optional<std::int64_t> webRemoteDurationSeconds(WebRemoteCatalog& catalog, const PlaylistItem& item,
                                                     const Media* media);

// The sum of the items' durations (each with its own media); nothing when none of them has one.
std::optional<std::int64_t> webRemoteTotalDurationSeconds(const AppState& state, WebRemoteCatalog& catalog,
                                                          const std::vector<PlaylistItem>& items);

// For an item without a duration: the first source of a duration that gave none, as a short text; nothing
// for items that are not timed by a file (no media, streams, images, documents).
std::optional<std::string> webRemoteDurationDebugReason(const WebRemoteCatalog& catalog,
                                                        const PlaylistItem& item, const Media* media);

}  // namespace tarvello

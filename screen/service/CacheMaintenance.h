// Keeping the disk in order around the media cache: removing files no record needs any more and stale
// downloads, removing the media files of the older cache layout, and measuring the cache. Everything here
// lists and deletes only inside the app's own caches folder.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "base/Date.h"
#include "base/Result.h"
#include "model/Account.h"
#include "model/Media.h"
#include "platform/Files.h"

namespace tarvello {

class AppState;

// What the cleaning of the media folder keeps: the file ids of the cacheable records, the ids of the stream
// records (their feed images), the file ids of the split layouts on screen, and the brand images of the
// account's current versions.
struct KeptCacheNames {
    std::set<std::string> names;
    std::array<std::string, 3> brandNames;  // "logo-N", "home-bg-N", "playlist-bg-N"
};

KeptCacheNames keptCacheNames(const std::map<std::string, Media>& mediaById,
                              const std::set<std::string>& activeSplitCacheFileIds,
                              const std::optional<Account>& account);

// Whether cleaning keeps the media-folder entry `fileName`: its name without the media extensions and
// "_thumb" is a kept name or brand image, or it is a file of a kept name of any other type ("<name>.<ext>",
// "<name>_thumb...").
bool isKeptCacheFile(const std::string& fileName, const KeptCacheNames& kept);

// Removes from the media folder every entry that `kept` does not keep, then the ".tmp" files of the app's
// tmp folder older than one hour (by `now`). Fails with the file-system error of a listing or of a removal in
// the media folder (a removal that fails stops the cleaning there). Nothing is done when the caches folder
// is unknown.
Result<void> cleanMediaCache(const Files& files, const KeptCacheNames& kept, Date now);
// The same with the names kept by the application state of this moment.
Result<void> cleanCache(AppState& state);

// Removes from the root of the caches folder the files of the older cache layout (names containing ".png",
// ".mov", ".mpg", ".mp4", ".mp3" or ".vtt"); the folders of the current layout stay.
Result<void> cleanLegacyCache(const Files& files);

// Bytes of the media folder's entries; 0 when it cannot be measured.
std::int64_t mediaCacheSize(const Files& files);

// A folder as the diagnostics print it: its file URL.
std::string directoryText(const std::filesystem::path& directory);

}  // namespace tarvello

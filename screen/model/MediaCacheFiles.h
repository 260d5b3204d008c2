// The media cache: one flat folder of the app's own caches ("media"), and the names of the files in it.
// These helpers are the only place those names are formed, so that a file written by the downloads is found
// by playback and the cache cleaning. File ids, types and stream ids come from the service: a name part that
// is not one plain file-name component gives no path, and the caller treats the record as not cacheable.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/Date.h"
#include "base/Result.h"
#include "model/Media.h"
#include "platform/Files.h"

namespace tarvello {

// Error messages of the name helpers.
inline constexpr std::string_view cacheDirectoryNotFound = "CacheDirectoryNotFound";
inline constexpr std::string_view unsafeFileName = "UnsafeFileName";

// Why a name helper gave no path: the sync fails differently for a missing folder than for a bad name.
struct CacheFileError {
    enum class Kind { directoryNotFound, unsafeName };
    Kind kind = Kind::unsafeName;
    std::string message;  // cacheDirectoryNotFound or unsafeFileName
    bool operator==(const CacheFileError&) const = default;
};
using CachePath = Result<std::filesystem::path, CacheFileError>;

// One plain name component: [A-Za-z0-9._-], not empty, not starting with ".".
bool isSafeFileNameComponent(std::string_view name);
// A file extension: 1 to 16 ASCII letters or digits.
bool isSafeFileType(std::string_view type);
// The longest file name the file systems of the cache accept, in bytes.
inline constexpr std::size_t maxFileNameBytes = 255;

// Images and videos keep a thumbnail in the cache next to their file.
bool hasCachedThumbnail(MediaType type);
// Every cache name a record can need is safe: its file, its captions and, for images and videos, its
// thumbnail. A name too long for the file system counts as unsafe: its download could never be stored.
bool hasSafeCacheFileNames(std::string_view fileId, std::string_view fileType, MediaType type);

// The media cache folder, created when missing (a failure to create it is ignored: the next file operation
// fails on its own). Nothing when the app's caches folder is unknown.
std::optional<std::filesystem::path> mediaDirectoryURL(const Files& files);

// fileId + "." + fileType; unsafe when that is the name of some record's captions, thumbnail or brand image.
CachePath mediaFileURL(const Files& files, std::string_view fileId, std::string_view fileType);
// fileId + ".vtt"
CachePath captionsFileURL(const Files& files, std::string_view fileId);
// name + "_thumb.png"
CachePath thumbnailFileURL(const Files& files, std::string_view name);
// prefix + version + ".png"
CachePath themeImageFileURL(const Files& files, std::int64_t version, std::string_view prefix);
CachePath logoImageFileURL(const Files& files, std::int64_t version);
CachePath homeBgImageFileURL(const Files& files, std::int64_t version);
CachePath playlistBgImageFileURL(const Files& files, std::int64_t version);

// Seconds from the file's last modification to `now` (positive for a file modified in the past); an error
// when its attributes cannot be read.
Result<double> fileAge(const std::filesystem::path& file, Date now);

// Free bytes on the volume of the home folder; 0 when unknown.
std::int64_t freeDiskSpace(const Files& files);
// Total bytes of that volume; nothing when unknown.
std::optional<std::int64_t> totalDiskSpace(const Files& files);

}  // namespace tarvello

/*
 * Forms the names and paths of cached files from ids, types and versions. Each path helper first
 * builds a checked name, then hands it to fileInCache, which adds the folder or reports why there
 * is no path. Media names are also kept apart from the names of captions, thumbnails and brand
 * images, since all share one flat folder. The remaining functions read a file's age and the
 * volume's capacity.
 */
#include "model/MediaCacheFiles.h"

#include <chrono>
#include <string>
#include <system_error>

namespace tarvello {

namespace {

bool isAsciiAlphanumeric(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// The name is tested before the folder, so a bad name is reported as such even when the caches
// folder is unknown, and no folder is created for it.
CachePath fileInCache(const Files& files, const std::optional<std::string>& name) {
    if (!name)
        return CacheFileError{CacheFileError::Kind::unsafeName, std::string(unsafeFileName)};
    std::optional<std::filesystem::path> directory = mediaDirectoryURL(files);
    if (!directory)
        return CacheFileError{CacheFileError::Kind::directoryNotFound, std::string(cacheDirectoryNotFound)};
    return *directory / *name;
}

// The whole name, suffix included, or nothing when it is unsafe.
std::optional<std::string> checkedName(std::string_view base, std::string_view suffix) {
    // Only the base is checked for characters; a suffix must be a constant or, as in
    // mediaFileName, already checked.
    if (!isSafeFileNameComponent(base))
        return std::nullopt;
    std::string name = std::string(base) + std::string(suffix);
    // The limit covers the suffix too: with ".vtt", a base of 251 bytes just fits and one of 252
    // does not.
    if (name.size() > maxFileNameBytes)
        return std::nullopt;
    return name;
}

bool isDecimal(std::string_view text) {
    // Versions are signed, so "-3" counts as a decimal, while "-" alone leaves nothing and does
    // not.
    if (text.starts_with('-'))
        text.remove_prefix(1);
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// Whether `name` is the name the cache gives to some record's captions, thumbnail or brand image: a media
// file of that name would be taken for the other file, and the other file for it.
bool isNameOfAnotherKind(std::string_view name) {
    if (name.ends_with(".vtt") || name.ends_with("_thumb.png"))
        return true;
    if (!name.ends_with(".png"))
        return false;
    name.remove_suffix(4);
    // These prefixes must match the ones the brand-image helpers pass below. "logo-12.png" is
    // claimed by them; "logo-new.png" is free for a media file.
    for (std::string_view prefix : {"logo-", "home-bg-", "playlist-bg-"}) {
        if (name.starts_with(prefix) && isDecimal(name.substr(prefix.size())))
            return true;
    }
    return false;
}

std::optional<std::string> mediaFileName(std::string_view fileId, std::string_view fileType) {
    if (!isSafeFileType(fileType))
        return std::nullopt;
    std::optional<std::string> name = checkedName(fileId, "." + std::string(fileType));
    // The complete name is tested because the clash can come from either part: id "a" with type
    // "vtt", or id "a_thumb" with type "png".
    if (!name || isNameOfAnotherKind(*name))
        return std::nullopt;
    return name;
}

std::optional<std::string> captionsFileName(std::string_view fileId) {
    return checkedName(fileId, ".vtt");
}

std::optional<std::string> thumbnailFileName(std::string_view name) {
    return checkedName(name, "_thumb.png");
}

}  // namespace

bool isSafeFileNameComponent(std::string_view name) {
    // Refusing a leading dot rules out "." and "..", and the character set below has no path
    // separator, so the name cannot lead out of the folder.
    if (name.empty() || name.front() == '.')
        return false;
    for (char c : name) {
        if (!isAsciiAlphanumeric(c) && c != '.' && c != '_' && c != '-')
            return false;
    }
    return true;
}

bool isSafeFileType(std::string_view type) {
    if (type.empty() || type.size() > 16)
        return false;
    for (char c : type) {
        if (!isAsciiAlphanumeric(c))
            return false;
    }
    return true;
}

std::optional<std::filesystem::path> mediaDirectoryURL(const Files& files) {
    if (files.cachesDirectory().empty())
        return std::nullopt;
    std::filesystem::path directory = files.mediaDirectory();
    // The error_code overloads keep file system failures from being thrown; the path is returned
    // even if the folder could not be made.
    std::error_code error;
    if (!std::filesystem::exists(directory, error))
        std::filesystem::create_directories(directory, error);
    return directory;
}

bool hasCachedThumbnail(MediaType type) {
    return type == MediaType::image || type == MediaType::video;
}

bool hasSafeCacheFileNames(std::string_view fileId, std::string_view fileType, MediaType type) {
    // The thumbnail suffix is 10 bytes long, so a 246-byte id with type "mp3" passes as audio (250
    // bytes) but fails as an image or video (256 bytes).
    return mediaFileName(fileId, fileType) && captionsFileName(fileId) &&
           (!hasCachedThumbnail(type) || thumbnailFileName(fileId));
}

CachePath mediaFileURL(const Files& files, std::string_view fileId, std::string_view fileType) {
    return fileInCache(files, mediaFileName(fileId, fileType));
}

CachePath captionsFileURL(const Files& files, std::string_view fileId) {
    return fileInCache(files, captionsFileName(fileId));
}

CachePath thumbnailFileURL(const Files& files, std::string_view name) {
    return fileInCache(files, thumbnailFileName(name));
}

CachePath themeImageFileURL(const Files& files, std::int64_t version, std::string_view prefix) {
    // This goes straight to checkedName because mediaFileName refuses exactly these brand-image
    // names.
    return fileInCache(files, checkedName(std::string(prefix) + std::to_string(version), ".png"));
}

CachePath logoImageFileURL(const Files& files, std::int64_t version) {
    return themeImageFileURL(files, version, "logo-");
}

CachePath homeBgImageFileURL(const Files& files, std::int64_t version) {
    return themeImageFileURL(files, version, "home-bg-");
}

CachePath playlistBgImageFileURL(const Files& files, std::int64_t version) {
    return themeImageFileURL(files, version, "playlist-bg-");
}

Result<double> fileAge(const std::filesystem::path& file, Date now) {
    std::error_code error;
    std::filesystem::file_time_type modified = std::filesystem::last_write_time(file, error);
    if (error)
        return makeError(file.string() + ": " + error.message());
    // The file clock's epoch depends on the platform, so the time is converted to the system clock
    // before it is read as Unix seconds. A modification time later than now gives a negative age.
    auto sinceEpoch = std::chrono::file_clock::to_sys(modified).time_since_epoch();
    double unixSeconds = std::chrono::duration<double>(sinceEpoch).count();
    return now.secondsSince(Date::fromUnix(unixSeconds));
}

std::int64_t freeDiskSpace(const Files& files) {
    std::optional<VolumeCapacity> capacity = files.volumeCapacity(files.homeDirectory());
    // A caller cannot tell a full volume from an unknown one here; totalDiskSpace keeps the
    // unknown case apart.
    return capacity ? capacity->freeBytes : 0;
}

std::optional<std::int64_t> totalDiskSpace(const Files& files) {
    std::optional<VolumeCapacity> capacity = files.volumeCapacity(files.homeDirectory());
    if (!capacity)
        return std::nullopt;
    return capacity->totalBytes;
}

}  // namespace tarvello

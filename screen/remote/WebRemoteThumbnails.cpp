/*
 * Serves the cached thumbnail of a playlist item. webRemoteThumbnailResponse checks readiness and
 * finds the item, then webRemoteThumbnail locates the file, reads it within the size limit and
 * derives the content type from its first bytes, not from its name. A step that fails yields
 * nothing, and the caller turns that into one 404 whatever the cause.
 */
#include "remote/WebRemoteThumbnails.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <system_error>

#include "base/FileDescriptor.h"
#include "engine/AppState.h"
#include "model/MediaCacheFiles.h"
#include "remote/WebRemoteContent.h"
#include "remote/WebRemoteReadiness.h"

namespace tarvello {

namespace {

// The whole regular file at `path`, unless it is a link, is not a regular file or has more than
// `maxBytes`. What is examined is the opened file itself, so a file swapped in after a check is no way
// around the rules.
std::optional<std::string> readRegularFile(const std::filesystem::path& path, std::int64_t maxBytes) {
    // Non-blocking: opening a FIFO put in the thumbnail's place must not wait for a writer.
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (file.get() < 0)
        return std::nullopt;
    struct stat info {};
    if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > maxBytes)
        return std::nullopt;
    std::string bytes;
    // The size only serves as a hint for the reservation. The loop reads to the end of the file,
    // so a file that shrank or grew within the limit is returned as it was read.
    bytes.reserve(static_cast<std::size_t>(info.st_size));
    std::array<char, 65536> buffer{};
    while (true) {
        ssize_t count = ::read(file.get(), buffer.data(), buffer.size());
        // A signal interrupted the call before it read data, so repeating it loses nothing.
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return std::nullopt;
        if (count == 0)
            break;
        bytes.append(buffer.data(), static_cast<std::size_t>(count));
        // The file grew while being read.
        if (static_cast<std::int64_t>(bytes.size()) > maxBytes)
            return std::nullopt;
    }
    return bytes;
}

// The caller must make sure that four bytes exist from `at` on. The cast keeps bytes of 0x80 and
// above from being sign-extended into the higher bits; 00 00 00 1C gives 28.
std::uint32_t bigEndian32(std::string_view bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i)
        value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

// An ISO base media file ("ftyp" box first) of the HEIF family: AVIF or HEIC/HEIF by its brands.
std::optional<std::string_view> heifFamilyType(std::string_view bytes) {
    // The box holds its size at 0, its type at 4, the major brand at 8, a minor version at 12 and
    // the compatible brands from 16 on, so 16 bytes cover the fixed part.
    if (bytes.size() < 16 || bytes.substr(4, 4) != "ftyp")
        return std::nullopt;
    std::size_t boxSize = bigEndian32(bytes, 0);
    // This keeps the brand loop inside the bytes at hand. The format's special sizes 0 (to the end
    // of the file) and 1 (a 64-bit size follows) are refused too, being below 16.
    if (boxSize < 16 || boxSize > bytes.size() || boxSize % 4 != 0)
        return std::nullopt;
    auto isAvif = [](std::string_view brand) { return brand == "avif" || brand == "avis"; };
    auto isHeic = [](std::string_view brand) {
        return brand == "heic" || brand == "heix" || brand == "hevc" || brand == "hevx" || brand == "heim" ||
               brand == "heis" || brand == "hevm" || brand == "hevs" || brand == "mif1" || brand == "msf1";
    };
    std::string_view major = bytes.substr(8, 4);
    if (isAvif(major))
        return "image/avif";
    // A generic major brand ("mif1") names the codec among the compatible brands.
    bool heic = isHeic(major);
    // Brands are four bytes each: a box of 28 bytes has them at 16, 20 and 24. A HEIC brand is
    // only remembered while the loop goes on, because an AVIF brand further along wins; major
    // "mif1" with a later "avif" gives image/avif.
    for (std::size_t at = 16; at + 4 <= boxSize; at += 4) {
        std::string_view brand = bytes.substr(at, 4);
        if (isAvif(brand))
            return "image/avif";
        heic = heic || isHeic(brand);
    }
    if (heic)
        return "image/heic";
    return std::nullopt;
}

}  // namespace

std::optional<std::filesystem::path> webRemoteThumbnailFileURL(const AppState& state, const Files& files,
                                                               const PlaylistItem& item) {
    const Media* media = webRemoteMedia(state, item);
    if (media == nullptr || !media->isCacheable())
        return std::nullopt;
    if (!mediaDirectoryURL(files))
        return std::nullopt;
    CachePath thumbnail = thumbnailFileURL(files, media->cacheable()->fileId);
    if (!thumbnail)
        return std::nullopt;
    std::error_code error;
    // symlink_status does not follow a link, so a link in the thumbnail's place is not a regular
    // file here. This check looks at the path only; readRegularFile repeats it on the file it has
    // opened.
    std::filesystem::file_status status = std::filesystem::symlink_status(*thumbnail, error);
    if (error || !std::filesystem::is_regular_file(status))
        return std::nullopt;
    return thumbnail->lexically_normal();
}

std::optional<WebRemoteThumbnail> webRemoteThumbnail(const AppState& state, const Files& files,
                                                     const PlaylistItem& item) {
    std::optional<std::filesystem::path> path = webRemoteThumbnailFileURL(state, files, item);
    if (!path)
        return std::nullopt;
    std::optional<std::string> bytes = readRegularFile(*path, webRemoteThumbnailMaxBytes);
    if (!bytes)
        return std::nullopt;
    // The returned views point at string literals, not into the bytes, so they remain valid when
    // the bytes are moved below.
    std::optional<std::string_view> type = webRemoteImageContentType(*bytes);
    if (!type)
        return std::nullopt;
    return WebRemoteThumbnail{std::move(*bytes), std::string(*type)};
}

std::optional<std::string_view> webRemoteImageContentType(std::string_view bytes) {
    if (bytes.starts_with(std::string_view("\x89PNG\r\n\x1A\n", 8)))
        return "image/png";
    if (bytes.starts_with("\xFF\xD8\xFF"))
        return "image/jpeg";
    // Bytes 4 to 7 hold the RIFF size and are not compared. The length is tested first because
    // substr throws when its start lies past the end.
    if (bytes.size() >= 12 && bytes.substr(0, 4) == "RIFF" && bytes.substr(8, 4) == "WEBP")
        return "image/webp";
    return heifFamilyType(bytes);
}

WebRemoteResponse webRemoteThumbnailResponse(const AppState& state, const Files& files,
                                             const std::string& itemId) {
    // handleWebRemoteRequest tests this as well; here it also holds for a direct call.
    if (!isWebRemoteReady(state))
        return WebRemoteResponse::error(409, "Screen is not activated");
    const ItemsById& items = state.itemsById.get();
    auto found = items.find(itemId);
    if (found != items.end()) {
        if (std::optional<WebRemoteThumbnail> thumbnail = webRemoteThumbnail(state, files, found->second))
            return WebRemoteResponse{200, std::move(thumbnail->contentType), std::move(thumbnail->bytes)};
    }
    return WebRemoteResponse::error(404, "Thumbnail not found");
}

}  // namespace tarvello

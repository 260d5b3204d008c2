/*
 * Finds an item's playing time by trying the item, its media record and the catalog's measurement
 * in turn. The total adds up these results. The debug reason walks the same sources to tell why
 * none served, so it only makes sense after a duration came back empty, and a change to the order
 * or the conditions has to be made in both.
 */
#include "remote/WebRemoteDurations.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <system_error>

#include "engine/AppState.h"
#include "model/MediaCacheFiles.h"
#include "remote/WebRemoteContent.h"

namespace tarvello {

namespace {
// Service values are 64-bit; absurd ones must neither overflow nor wrap.
std::int64_t saturatingAdd(std::int64_t a, std::int64_t b) {
    // An overflow gives the maximum whatever the signs. That fits because the summands are
    // durations of at least 1 s.
    std::int64_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum))
        return std::numeric_limits<std::int64_t>::max();
    return sum;
}
}  // namespace

std::optional<std::int64_t> webRemoteDurationSeconds(WebRemoteCatalog& catalog, const PlaylistItem& item,
                                                     const Media* media) {
    // The item's own duration is final: the in and out points do not shorten it.
    if (item.duration && *item.duration > 0)
        return *item.duration;
    if (media == nullptr || !media->isCacheable())
        return std::nullopt;
    const CacheableMedia& file = *media->cacheable();
    // Counted in milliseconds, the unit of the in and out points and of the measurement; only the
    // record's seconds need scaling.
    double base = 0;
    if (file.durationSeconds && *file.durationSeconds > 0) {
        base = static_cast<double>(*file.durationSeconds) * 1000.0;
    } else if (std::optional<double> measured = catalog.measuredDurationMilliseconds(file.fileId)) {
        base = *measured;
    } else {
        // This call still yields nothing; a later one can pick up the measured value.
        catalog.startWebRemoteDurationMeasurement(file);
        return std::nullopt;
    }
    if (item.outPoint)
        base = std::min(base, *item.outPoint >= 1 ? static_cast<double>(*item.outPoint) : 0.0);
    // A 90 s file with out point 60000 and in point 15500 gives min(90000, 60000) - 15500 = 44500,
    // and 44.5 s rounds to 45.
    double in = item.inPoint && *item.inPoint >= 1 ? static_cast<double>(*item.inPoint) : 0.0;
    double seconds = std::round((base - in) / 1000.0);
    // The upper bound keeps the conversion defined; no real file comes near it.
    if (!(seconds >= 1) || seconds >= 9.2e18)
        return std::nullopt;
    return static_cast<std::int64_t>(seconds);
}

std::optional<std::int64_t> webRemoteTotalDurationSeconds(const AppState& state, WebRemoteCatalog& catalog,
                                                          const std::vector<PlaylistItem>& items) {
    // Stays empty until a first duration is known. Items without one are skipped, so 30, unknown
    // and 45 add up to 75, less than the real playing time.
    std::optional<std::int64_t> total;
    for (const PlaylistItem& item : items) {
        std::optional<std::int64_t> seconds =
            webRemoteDurationSeconds(catalog, item, webRemoteMedia(state, item));
        if (seconds)
            total = saturatingAdd(total.value_or(0), *seconds);
    }
    return total;
}

std::optional<std::string> webRemoteDurationDebugReason(const WebRemoteCatalog& catalog,
                                                        const PlaylistItem& item, const Media* media) {
    if (media == nullptr || !media->isCacheable())
        return std::nullopt;
    const CacheableMedia& file = *media->cacheable();
    if (file.mediaType == MediaType::image || file.mediaType == MediaType::document)
        return std::nullopt;
    // A duration that is set can only be zero or negative here, since a positive one would have
    // been used.
    if (item.duration)
        return "Playlist duration is missing or zero";
    // By the same reasoning this value is negative; zero counts as absent and goes on to the file
    // checks.
    if (file.durationSeconds && *file.durationSeconds != 0)
        return "Media duration is invalid";
    CachePath path = mediaFileURL(catalog.files(), file.fileId, file.fileType);
    // With the error code, exists does not throw; a check that fails counts as a missing file.
    std::error_code error;
    if (!path || !std::filesystem::exists(*path, error))
        return "Media is not cached locally";
    if (!file.isCached)
        return "Media file exists but cache flag is false";
    // The length is known, so it was the in and out points or the rounding that left less than 1
    // s, or a value out of range.
    if (catalog.measuredDurationMilliseconds(file.fileId))
        return "Measured duration was invalid";
    return "Cached media duration is being measured or could not be read";
}

}  // namespace tarvello

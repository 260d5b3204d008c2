/*
 * Measures how long cached audio and video files last and keeps the results by file id. A request
 * is checked for kind, earlier start and presence on disk; a background task then races the probe
 * against a timer. A file whose measurement gave no usable duration is not tried again, since its
 * id stays marked as started.
 */
#include "remote/WebRemoteCatalog.h"

#include <cmath>
#include <system_error>
#include <utility>

#include "model/MediaCacheFiles.h"

namespace tarvello {

WebRemoteCatalog::WebRemoteCatalog(MainLoop& loop, const Files& files, MediaProbe& probe)
    : loop_(loop), files_(files), probe_(probe), measurements_(loop) {}

std::optional<double> WebRemoteCatalog::measuredDurationMilliseconds(const std::string& fileId) const {
    auto found = measuredDurations_.find(fileId);
    if (found == measuredDurations_.end())
        return std::nullopt;
    return found->second;
}

void WebRemoteCatalog::startWebRemoteDurationMeasurement(const CacheableMedia& media) {
    if (media.mediaType != MediaType::audio && media.mediaType != MediaType::video)
        return;
    if (measurementsStarted_.contains(media.fileId))
        return;
    CachePath file = mediaFileURL(files_, media.fileId, media.fileType);
    if (!file)
        return;
    // With an error code, a failing lookup does not throw and counts as absent.
    std::error_code error;
    if (!std::filesystem::exists(*file, error))
        return;
    // Marked only once the file is found, so an absent one can be tried later.
    measurementsStarted_.insert(media.fileId);
    measurements_.spawn(loadWebRemoteDuration(*file, media.fileId));
}

Task<void> WebRemoteCatalog::loadWebRemoteDuration(std::filesystem::path file, std::string fileId) {
    // Both live in this frame: whichever answers first resumes it, and leaving the frame cancels the other.
    MediaProbeCall call;
    WorkItem deadline;
    auto start = [&](std::function<void(std::optional<double>)> done) {
        deadline = loop_.postAfter(measurementTimeout, [done] { done(std::nullopt); });
        call = probe_.probeDuration(file, [done](Result<double> seconds) {
            done(seconds ? std::optional<double>(*seconds) : std::nullopt);
        });
    };
    std::optional<double> seconds = co_await awaitCallback<std::optional<double>>(std::move(start));
    // Written as a negation so that NaN is rejected along with zero and negative values.
    if (!seconds || !(*seconds > 0))
        co_return;
    double milliseconds = *seconds * 1000.0;
    // A huge finite number of seconds can overflow to infinity when multiplied.
    if (!std::isfinite(milliseconds))
        co_return;
    // Stored before the signal, so a listener can already read it: 2.5 s is kept as 2500.
    measuredDurations_[fileId] = milliseconds;
    catalogChanged_.emit();
}

}  // namespace tarvello

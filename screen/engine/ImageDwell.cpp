// The image dwell timer: how long a still image, a feed or a live stream stays before the next item. It is
// pause-aware (the time already shown survives a pause) and measured on the monotonic clock, so that a
// wall-clock step neither cuts an image short nor holds it.
#include <algorithm>
#include <limits>

#include "engine/AppStateParts.h"
#include "engine/PlayerItems.h"

namespace tarvello {

void AppState::endImageDwell(bool reset, bool timerSet) {
    mixTrace(std::string("image-timer-stop-request reset=") + (reset ? "true" : "false"));
    const double uptime = loop().uptime();
    if (timerSet) {
        playbackLine(loop(), "image timer stop item=" + imageDwell_.itemId().value_or("none") +
                                 " reset=" + (reset ? "true" : "false") +
                                 " elapsed=" + fixed3(imageDwell_.elapsed()) + " uptime=" + fixed3(uptime));
    }
    const double cap = itemDurationSeconds(imageDwell_.itemId()).value_or(std::numeric_limits<double>::max());
    imageDwell_.stop(uptime, cap, reset);
}

std::optional<double> AppState::itemDurationSeconds(const std::optional<std::string>& itemId) const {
    if (!itemId)
        return std::nullopt;
    auto found = itemsById.get().find(*itemId);
    if (found == itemsById.get().end() || !found->second.duration)
        return std::nullopt;
    return static_cast<double>(*found->second.duration);
}

void AppState::requestImageTimer(const PlaylistItem& item, bool forceAutoAdvance) {
    const PlaylistItem requested = item;  // the caller's record may be replaced by what follows
    if (dissolve_.imageAwaitingCrossfade() == requested.id) {
        // The dissolve's finish asks again once the image is fully visible.
        mixTrace("image-timer-request-blocked item=" + requested.id + " reason=visual-dissolve-pending");
        return;
    }
    mixTrace("image-timer-request item=" + requested.id +
             " forceAutoAdvance=" + (forceAutoAdvance ? "true" : "false"));
    stopImageTimer(imageDwell_.itemId() != requested.id);
    if (!requested.duration || (!forceAutoAdvance && requested.nextAction != NextAction::next))
        return;
    const std::int64_t duration = *requested.duration;
    const double remaining = std::max(0.01, static_cast<double>(duration) - imageDwell_.elapsed());
    playbackLine(loop(), "image timer start item=" + requested.id + " duration=" + fixed3(duration) +
                             " elapsed=" + fixed3(imageDwell_.elapsed()) + " remaining=" + fixed3(remaining) +
                             " uptime=" + fixed3(loop().uptime()));
    imageDwell_.start(requested.id, loop().uptime(),
                      loop().scheduleTimer(remaining, false, weakly([requested, duration](AppState& app) {
                                               app.imageTimerFired(requested, duration);
                                           })));
}

void AppState::stopImageTimer(bool reset) {
    endImageDwell(reset, imageDwell_.isRunning());
}

void AppState::resumeImageTimerIfNeeded() {
    if (imageDwell_.isRunning() || !imageDwell_.itemId())
        return;
    auto found = itemsById.get().find(*imageDwell_.itemId());
    if (found == itemsById.get().end())
        return;
    const PlaylistItem item = found->second;
    requestImageTimer(item, false);
}

void AppState::imageTimerFired(const PlaylistItem& item, std::int64_t duration) {
    const PlaylistItem fired = item;
    playbackLine(loop(), "image timer fired item=" + fired.id + " duration=" + fixed3(duration) +
                             " uptime=" + fixed3(loop().uptime()));
    mixTrace("image-timer-fired item=" + fired.id);
    // The full dwell, so that the stop line reports it.
    imageDwell_.ranOut(static_cast<double>(duration));
    endImageDwell(true, true);
    if (fired.mixTrack)
        mixTrackEnded(*fired.mixTrack, true);
    else
        nextItem({.wrap = true, .automatic = true});
}

}  // namespace tarvello

// The image dwell timer: how long a still image, a feed or a live stream stays before the next item. It is
// pause-aware (the time already shown survives a pause) and measured on the monotonic clock, so that a
// wall-clock step neither cuts an image short nor holds it.
#include <algorithm>
#include <limits>

#include "playback/PlayerItems.h"
#include "state/AppState.h"

namespace tarvello {
namespace {

// `timerSet`: a timer was started and not yet stopped (also when it has just fired).
void stopDwell(AppState& app, bool reset, bool timerSet) {
    app.mixTrace(std::string("image-timer-stop-request reset=") + (reset ? "true" : "false"));
    double uptime = app.loop().uptime();
    if (timerSet) {
        playbackLine(app.loop(), "image timer stop item=" + app.currentImageTimerItemId.value_or("none") +
                                     " reset=" + (reset ? "true" : "false") + " elapsed=" +
                                     fixed3(app.currentImageTimerElapsed) + " uptime=" + fixed3(uptime));
    }
    if (app.currentImageTimerStartedAt) {
        double run = std::max(0.0, uptime - *app.currentImageTimerStartedAt);
        double cap =
            app.itemDurationSeconds(app.currentImageTimerItemId).value_or(std::numeric_limits<double>::max());
        app.currentImageTimerElapsed = std::min(cap, app.currentImageTimerElapsed + run);
    }
    app.currentImageTimer.cancel();
    app.currentImageTimerStartedAt.reset();
    if (reset) {
        app.currentImageTimerItemId.reset();
        app.currentImageTimerElapsed = 0;
    }
}

}  // namespace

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
    stopImageTimer(currentImageTimerItemId != requested.id);
    if (!requested.duration || (!forceAutoAdvance && requested.nextAction != NextAction::next))
        return;
    currentImageTimerItemId = requested.id;
    currentImageTimerStartedAt = loop().uptime();
    const std::int64_t duration = *requested.duration;
    const double remaining = std::max(0.01, static_cast<double>(duration) - currentImageTimerElapsed);
    playbackLine(loop(), "image timer start item=" + requested.id + " duration=" + fixed3(duration) +
                             " elapsed=" + fixed3(currentImageTimerElapsed) +
                             " remaining=" + fixed3(remaining) + " uptime=" + fixed3(loop().uptime()));
    currentImageTimer = loop().scheduleTimer(remaining, false, weakly([requested, duration](AppState& app) {
                                                 app.imageTimerFired(requested, duration);
                                             }));
}

void AppState::stopImageTimer(bool reset) {
    stopDwell(*this, reset, currentImageTimer.isActive());
}

void AppState::resumeImageTimerIfNeeded() {
    if (currentImageTimer.isActive() || !currentImageTimerItemId)
        return;
    auto found = itemsById.get().find(*currentImageTimerItemId);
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
    currentImageTimerElapsed = static_cast<double>(duration);
    stopDwell(*this, true, true);
    if (fired.mixTrack)
        mixTrackEnded(*fired.mixTrack, true);
    else
        nextItem(true, false, true);
}

}  // namespace tarvello

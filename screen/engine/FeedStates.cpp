// Loading state of streams: the 20 s loading time-out and the start monitor of live streams.
#include "engine/AppStateParts.h"

namespace tarvello {

void AppState::setFeedState(const std::string& feedId, FeedState state) {
    const std::string id = feedId;  // the caller's text may live in the timer replaced below
    auto states = feedStateById.get();
    states[id] = state;
    feedStateById = std::move(states);
    feedTimeoutTimers.erase(id);
    if (state != FeedState::loading)
        return;
    feedTimeoutTimers[id] = loop().scheduleTimer(
        feedLoadingTimeout, false, weakly([id](AppState& app) {
            auto current = app.feedStateById.get().find(id);
            if (current != app.feedStateById.get().end() && current->second == FeedState::loading) {
                app.setFeedState(id, FeedState::error);
            }
        }));
}

void AppState::startHLSMonitor(const std::string& streamId, std::weak_ptr<Player> player) {
    const std::string id = streamId;
    setFeedState(id, FeedState::loading);
    hlsMonitorTimers.erase(id);
    hlsMonitorTimers[id] = loop().scheduleTimer(
        liveStreamPollInterval, true, weakly([id, player = std::move(player)](AppState& app) {
            const auto& media = app.selectedMedia.get();
            const StreamMedia* stream = media ? media->stream() : nullptr;
            if (stream == nullptr || stream->id != id) {
                // Another item is on screen: stop watching; a stream left loading turns to error at its
                // time-out.
                app.hlsMonitorTimers.erase(id);
                return;
            }
            auto watched = player.lock();
            if (watched && watched->timeControlStatus() == TimeControlStatus::playing) {
                app.setFeedState(id, FeedState::loaded);
                app.hlsMonitorTimers.erase(id);
            }
        }));
}

}  // namespace tarvello

// Placeholders of coordinator operations that the player wrapper and the image dwell call, until their
// own topics land (hard cut, mix playback, dissolves): each records its call like the other placeholders.
// Remove an operation from here when its real definition arrives.
#include "playback/PlayerItems.h"
#include "state/AppState.h"

namespace tarvello {

bool AppState::performHardCut() {
    placeholderCalls.push_back("performHardCut()");
    return false;
}

void AppState::mixTrackEnded(MixTrack track, bool automatic) {
    placeholderCalls.push_back(std::string("mixTrackEnded(") +
                               (track == MixTrack::audio ? "audio" : "visual") + ", " +
                               (automatic ? "true" : "false") + ")");
}

void AppState::dissolveBoundaryReached(const PlaylistItem& item) {
    placeholderCalls.push_back("dissolveBoundaryReached(" + item.id + ")");
}

const std::shared_ptr<AVPlayerState>& AppState::currentPlayerState() const {
    const auto& item = selectedItem.get();
    if (item && item->mixDriver == MixTrack::visual)
        return childPlayerState.get();
    return parentPlayerState.get();
}

void AppState::mixTrace(const std::string& text) {
    placeholderCalls.push_back("mixTrace(" + text + ")");
    playbackLine(loop(), "mix trace event=" + text + " selected=non-mix userPaused=" +
                             (userPaused.get() ? "true" : "false") + " uptime=" + fixed3(loop().uptime()));
}

}  // namespace tarvello

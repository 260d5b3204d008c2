// What one slot of the playback surface draws for its content: the leaf view chosen by the kind of
// content, and above it the loading indicator or a feed's error page. The choice is a pure function of the
// content, the feed states and the connection status; the component draws it and follows the feed states
// and the connection status.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "base/Signal.h"
#include "engine/AVPlayerState.h"
#include "engine/PlaybackSurfaceContent.h"
#include "model/ConnectionStatus.h"
#include "model/Media.h"
#include "presentation/ViewEnvironment.h"
#include "presentation/scene/Component.h"

namespace tarvello {

enum class SlotLeafView {
    splitPlayback,  // a split's regions
    audioGraphic,   // no media: the dancing audio graphic alone
    video,          // a video file or live stream on its player
    image,          // an image file or an image or web-page feed's picture
    audioOnly,      // an audio file
    invalidMedia,   // a document
};

enum class SlotOverlayView {
    none,
    activityIndicator,  // a feed still loading, or a file not yet in the cache while not offline
    feedError,          // the error page of the stream's type
};

struct SlotViewChoice {
    SlotLeafView leaf = SlotLeafView::audioGraphic;
    SlotOverlayView overlay = SlotOverlayView::none;
    bool operator==(const SlotViewChoice&) const = default;
};

SlotViewChoice choosePlaybackSurfaceView(const PlaybackSurfaceContent& content,
                                         const std::map<std::string, FeedState>& feedStateById,
                                         ConnectionStatus connectionStatus);

// A split in the slot advances the playlist when it plays and is still the selected item (two absent ids
// count as the same).
bool splitAdvancesPlaylist(const PlaybackSurfaceContent& content,
                           const std::optional<std::string>& selectedItemId, bool splitPlaybackEnabled);

class PlaybackSurface : public Component {
  public:
    explicit PlaybackSurface(const ViewEnvironment& env);

    void setContent(PlaybackSurfaceContent content) { content_ = std::move(content); }
    // The player state whose current player shows a video content that brings no player of its own.
    void setPlayerState(std::shared_ptr<AVPlayerState> state) { playerState_ = std::move(state); }
    // Whether a split in this slot plays (the slot is on screen or being dissolved in).
    void setSplitPlaybackEnabled(bool enabled) { splitPlaybackEnabled_ = enabled; }
    // The slot's readiness report: from a video, a picture or a split; the rest have nothing to wait for.
    void setOnReadyForDisplay(std::function<void()> onReady) { onReadyForDisplay_ = std::move(onReady); }

    std::vector<Node> body(BuildContext& ctx) override;

  private:
    const ViewEnvironment& env_;
    PlaybackSurfaceContent content_;
    std::shared_ptr<AVPlayerState> playerState_;
    bool splitPlaybackEnabled_ = false;
    std::function<void()> onReadyForDisplay_;
    Subscription feedStateChanges_;
    Subscription connectionChanges_;
};

}  // namespace tarvello

// The media player card on the output: black, the playback surface showing the screen's content, and the
// information overlay along the top while it is asked for, pinned or forced and there is something to
// show. Saves the application state when it comes on screen (then refreshes the overlay's pinning) and
// again when it leaves. Redraws on every change the application state or the connection status publish.
//
// The surface slot draws the current content on one per-slot surface, replaced at once by a new content;
// the two-slot surface with its cuts and dissolves takes this place.
#pragma once

#include "base/Signal.h"
#include "presentation/MediaPlayerScreenContent.h"
#include "presentation/ViewEnvironment.h"
#include "presentation/scene/Component.h"

namespace tarvello {

// The screen's inputs as the application state publishes them now. `currentVisualItem` is the storage the
// inputs point into; it must outlive them.
MediaPlayerScreenInputs mediaPlayerScreenInputs(const AppState& state,
                                                const std::optional<PlaylistItem>& currentVisualItem);

class MediaPlayerScreen : public Component {
  public:
    explicit MediaPlayerScreen(const ViewEnvironment& env);

    std::vector<Node> body(BuildContext& ctx) override;
    void onAppear() override;
    void onDisappear() override;

  private:
    const ViewEnvironment& env_;
    Subscription stateChanges_;
    Subscription connectionChanges_;
};

}  // namespace tarvello

// One slot of a split region's two-slot surface: the content's player in a video layer (cropped or
// letterboxed by the region's fit), or its still picture placed by the fit. The picture's file is read
// at every build, so a file that went away draws nothing and the region's black shows through.
#pragma once

#include <functional>
#include <memory>

#include "engine/PlaybackSurfaceContent.h"
#include "model/Playlist.h"
#include "presentation/PictureReadiness.h"
#include "presentation/ViewEnvironment.h"
#include "presentation/scene/Component.h"

namespace tarvello {

class SplitRegionSlot : public Component {
  public:
    explicit SplitRegionSlot(const ViewEnvironment& env) : env_(env) {}

    // `onReadyForDisplay` is told the player whose layer has its first frame; `onPictureReady` that the
    // still picture can be drawn (PictureReadiness.h).
    void setInputs(PlaybackSurfaceContent content, SplitFit fit,
                   std::function<void(const std::shared_ptr<Player>&)> onReadyForDisplay,
                   std::function<void()> onPictureReady);

    std::vector<Node> body(BuildContext& ctx) override;

  private:
    const ViewEnvironment& env_;
    PlaybackSurfaceContent content_;
    SplitFit fit_ = SplitFit::fill;
    std::function<void(const std::shared_ptr<Player>&)> onReadyForDisplay_;
    std::function<void()> onPictureReady_;
    PictureReadiness pictureReadiness_;
};

}  // namespace tarvello

// One still picture full frame: aspect fit, centred, black around it. The picture is the given address or,
// without one, the application state's current image address; the file is asked for again at every build
// (a feed refresh replaces the file under the same address). A missing address, a missing file or a file
// that is not a picture shows black, and the next build tries again. It tells when its picture can be drawn
// (PictureReadiness.h).
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "base/Signal.h"
#include "presentation/PictureReadiness.h"
#include "presentation/ViewEnvironment.h"
#include "presentation/scene/Component.h"

namespace tarvello {

class ImagePlayer : public Component {
  public:
    explicit ImagePlayer(const ViewEnvironment& env);

    void setImageURL(std::optional<std::string> url) { imageURL_ = std::move(url); }
    void setOnReadyForDisplay(std::function<void()> onReady) { onReadyForDisplay_ = std::move(onReady); }

    std::vector<Node> body(BuildContext& ctx) override;

  private:
    const ViewEnvironment& env_;
    std::optional<std::string> imageURL_;
    std::function<void()> onReadyForDisplay_;
    PictureReadiness readiness_;
    Subscription currentImageChanges_;
};

}  // namespace tarvello

// What a view that draws a still picture tells its owner: that the picture can be drawn, as a video layer
// tells that it has its first frame. It can once the picture's pixels are decoded, or when there is nothing
// to wait for (no address, no file, or a file that is no picture: the view draws black, as it would anyway).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/Guard.h"
#include "base/MainLoop.h"
#include "platform/ImageSource.h"

namespace tarvello {

class PictureReadiness {
  public:
    // Call on every build with the address drawn and the picture its file gave (none: no picture). The
    // report goes out on a later turn, once for each address, and not after the view has gone.
    void update(MainLoop& loop, const std::optional<std::string>& address,
                const std::shared_ptr<const DecodedImage>& picture, const std::function<void()>& onReady);

  private:
    bool reported_ = false;
    std::optional<std::string> reportedAddress_;
    Lifetime lifetime_;
};

}  // namespace tarvello

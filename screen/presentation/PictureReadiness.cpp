/*
 * Reports a picture as ready at most once in a row for the same address, posting the callback to
 * the main loop instead of calling it during the build.
 */
#include "presentation/PictureReadiness.h"

namespace tarvello {

void PictureReadiness::update(MainLoop& loop, const std::optional<std::string>& address,
                              const std::shared_ptr<const DecodedImage>& picture,
                              const std::function<void()>& onReady) {
    // A picture still without pixels records nothing, so a later build can report it; no picture
    // at all passes.
    if (!onReady || (picture && !picture->hasPixels()))
        return;
    // The flag is needed because an absent address equals the initial reportedAddress_.
    if (reported_ && reportedAddress_ == address)
        return;
    reported_ = true;
    reportedAddress_ = address;
    loop.post(guarded(lifetime_, onReady));
}

}  // namespace tarvello

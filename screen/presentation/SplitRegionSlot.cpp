/*
 * Builds at most one scene node from the inputs last stored: a player takes precedence, a picture
 * is tried only without one, and with neither the list is empty. setInputs merely keeps its
 * arguments, so it has to run before the slot is mounted for body to draw them.
 */
#include "presentation/SplitRegionSlot.h"

#include "base/Url.h"
#include "presentation/AVPlayerView.h"
#include "presentation/SplitPlaybackRegionView.h"
#include "presentation/scene/Scene.h"

namespace tarvello {

void SplitRegionSlot::setInputs(PlaybackSurfaceContent content, SplitFit fit,
                                std::function<void(const std::shared_ptr<Player>&)> onReadyForDisplay,
                                std::function<void()> onPictureReady) {
    content_ = std::move(content);
    fit_ = fit;
    onReadyForDisplay_ = std::move(onReadyForDisplay);
    onPictureReady_ = std::move(onPictureReady);
}

std::vector<Node> SplitRegionSlot::body(BuildContext& ctx) {
    const Rect bounds = ctx.bounds();
    if (const auto& player = content_.player) {
        auto& view = ctx.child<AVPlayerView>("layer", [&] { return std::make_unique<AVPlayerView>(env_); });
        // Held weakly so that the callback by itself does not keep the player alive; once the
        // player is gone it does nothing.
        std::weak_ptr<Player> weak = player;
        view.update(
            player,
            [onReady = onReadyForDisplay_, weak] {
                if (auto shown = weak.lock(); shown && onReady)
                    onReady(shown);
            },
            fit_ == SplitFit::fill ? VideoGravity::aspectFill : VideoGravity::aspectFit);
        return {ctx.mount(view, bounds)};
    }
    const auto path = content_.imageURL ? filePathOfUrl(*content_.imageURL) : std::nullopt;
    auto image = path ? ctx.services().images.image(*path) : nullptr;
    // Updated before the empty return, so a missing image is passed on too.
    pictureReadiness_.update(ctx.services().loop, content_.imageURL, image, onPictureReady_);
    if (!image)
        return {};
    const Rect rect = SplitPlaybackRegionView::imageRect(
        fit_, {static_cast<double>(image->width()), static_cast<double>(image->height())}, bounds.size());
    // The rect already has the picture's proportions, so stretching into it does not distort.
    return {Node{
        "image",
        ImageNode{
            .rect = rect, .mode = ContentMode::stretch, .path = path->string(), .image = std::move(image)}}};
}

}  // namespace tarvello
